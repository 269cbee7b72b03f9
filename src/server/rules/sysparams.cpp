/*
 * Reads and writes system parameters, enciphering those whose mode is 1 or 2. The mode is kept by
 * code and the value by fund and code, so reading a value takes both lookups before it is known
 * whether to decipher.
 */
#include "sysparams.h"

#include "cipher/zkPwd.h"

#include "store.h"

namespace divrin::server {

int encryptMode(Store &store, const QString &code)
{
    for (const auto &entry : store.encryptModes()) {
        if (entry.first.compare(code, Qt::CaseInsensitive) == 0)
            return entry.second;
    }
    return 0;
}

std::optional<QString> plainParam(Store &store, int fundId, const QString &code, const QString &cipherKey)
{
    std::optional<QString> stored = store.param(fundId, code);
    // Fund 0 holds the default for a fund without a value of its own.
    if (!stored && fundId != 0)
        stored = store.param(0, code);
    if (!stored)
        return std::nullopt;
    const int mode = encryptMode(store, code);
    if (mode != 1 && mode != 2)
        return stored;
    if (cipherKey.isEmpty())
        return std::nullopt;
    QString plain;
    if (!DecryptText(*stored, plain, cipherKey))
        return std::nullopt;
    return plain;
}

QString storeParam(Store &store, int fundId, const QString &code, const QString &plain, int mode,
                   const QString &cipherKey)
{
    // Both key checks come before the first write, so a refusal leaves the old mode and value in
    // place.
    if (mode == 1 || mode == 2) {
        if (cipherKey.isEmpty())
            return QStringLiteral("没有配置参数密钥ParamCipherKey，不能保存加密参数");
        if (!IsDeploymentKey(cipherKey))
            return QStringLiteral("参数密钥ParamCipherKey须为16位大写十六进制数字（服务器不接受此密钥），不能保存加密参数");
        store.setEncryptMode(code, mode);
        store.setParam(fundId, code, EncryptText(plain, cipherKey));
        return {};
    }
    store.setEncryptMode(code, mode);
    store.setParam(fundId, code, plain);
    return {};
}

bool reviewRequired(Store &store, const QString &cipherKey)
{
    // Tested separately because plainParam gives nothing both for a missing parameter and for an
    // undecipherable one. Missing means off; past this point, nothing means unreadable and counts
    // as on.
    if (!store.param(0, QString::fromLatin1(kReviewParam)))
        return false;
    const std::optional<QString> value = plainParam(store, 0, QString::fromLatin1(kReviewParam), cipherKey);
    return !value || *value == u"1";
}

} // namespace divrin::server
