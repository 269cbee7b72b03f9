// System parameters as the module reads them: the value, enciphered as its mode says, and the
// list of encryption modes.
#include "cipher/zkPwd.h"

#include "methods.h"
#include "paramdoc.h"
#include "rowsets.h"
#include "settingrules.h"
#include "sysparams.h"

namespace divrin::server {

using data::FieldType;
using data::Variant;

// No row when the parameter is missing: the module then keeps its default.
CallResult getAccountSysParam(CallContext &ctx, const ParamDoc &doc)
{
    const QString fundText = doc.root.text("FundID");
    const auto fundId = parseId(fundText.isEmpty() ? QStringLiteral("0") : fundText);
    if (!fundId || *fundId > 2147483647)
        return CallResult::fail(QStringLiteral("基金编号“%1”格式错误").arg(shownValue(fundText)));
    const QString code = doc.root.text("Param");
    if (code.isEmpty())
        return CallResult::fail(QStringLiteral("缺少参数代码Param"));

    auto rowset = newRowset({{"vc_csz", FieldType::Text}});
    std::optional<QString> stored = ctx.store.param(int(*fundId), code);
    if (!stored && *fundId != 0)
        stored = ctx.store.param(0, code);
    if (stored) {
        QString sent = *stored;
        // Mode 2 values are kept under the deployment key, as they are sent; mode 1 values are
        // sent under the operator's own key.
        if (encryptMode(ctx.store, code) == 1) {
            QString plain;
            if (ctx.options.paramCipherKey.isEmpty() || !DecryptText(*stored, plain, ctx.options.paramCipherKey))
                return CallResult::fail(QStringLiteral("参数%1无法解密，请检查服务器的参数密钥").arg(shownValue(code)));
            sent = EncryptText(plain, ctx.userText());
        }
        rowset->appendRow({Variant(sent)});
    }
    return CallResult::ok(rowset->recordCount(), rowsetXml(*rowset));
}

CallResult getSysParamEncrypt(CallContext &ctx, const ParamDoc &)
{
    auto rowset = newRowset({{"vc_csdm", FieldType::Text}, {"l_jmfs", FieldType::Integer}});
    for (const auto &[code, mode] : ctx.store.encryptModes())
        rowset->appendRow({Variant(code), Variant(mode)});
    return CallResult::ok(rowset->recordCount(), rowsetXml(*rowset));
}

} // namespace divrin::server
