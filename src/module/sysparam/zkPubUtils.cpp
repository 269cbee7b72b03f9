#include "zkPubUtils.h"

#include "sysparam_p.h"

#include "data/recordset.h"
#include "moduleapi/zkcommonprocs.h"
#include "zkfa/adodata.h"
#include "zkfa/bussinessmethod.h"
#include "zkfa/grants.h"
#include "zklib/msgbox.h"

namespace {

bool isBookDictionary(const QString &dictName)
{
    return dictName == QStringLiteral("用户账套") || dictName == QStringLiteral("基金账套")
        || dictName == QStringLiteral("管理账套");
}

// A deciphered value is a short text of printable characters; what a missing or wrong key
// gives is the ciphertext itself or bytes without meaning.
bool isDecipheredText(const QString &cipher, const QString &plain, bool switchValue)
{
    if (plain == cipher)
        return false;
    if (switchValue) {
        if (plain.isEmpty())
            return false;
        for (const QChar c : plain)
            if (c.unicode() < 0x20 || c.unicode() > 0x7E)
                return false;
        return true;
    }
    for (const QChar c : plain)
        if (c.unicode() < 0x20 || c == QChar::ReplacementCharacter || c.isNonCharacter() || c.isSurrogate())
            return false;
    return true;
}

} // namespace

int FillDictionary(const QString &dictName, QStringList *values, QStringList *texts)
{
    return FillDictionaryEx(dictName, values, texts, std::nullopt);
}

int FillDictionaryEx(const QString &dictName, QStringList *values, QStringList *texts,
                     std::optional<bool> showValue)
{
    const auto fill = GetLibProcAddressAs<TFillDictionaryToItems>(QString::fromLatin1(kZkCommonLibrary),
                                                                   QStringLiteral("FillDictionaryToItems"));
    if (!fill)
        return 0;
    const QByteArray name = dictName.toUtf8();
    const int count = fill(name.constData(), values, texts);
    if (count > 0 && showValue.value_or(isBookDictionary(dictName)) && values && texts) {
        // A procedure that reports more entries than it filled must not take us out of bounds.
        const qsizetype n = std::min<qsizetype>({qsizetype(count), values->size(), texts->size()});
        for (qsizetype i = 0; i < n; ++i)
            (*texts)[i] = (*values)[i] + QLatin1Char('_') + (*texts)[i];
    }
    return count;
}

QString GetSysParam(int fundId, const QString &code, const QString &defaultValue)
{
    QString value;
    GetSysParamEx(fundId, code, defaultValue, value);
    return value;
}

namespace {

// GetSysParamEx, telling whether a value the server sent enciphered could not be deciphered.
// With switchValue, only a text of printable ASCII counts as deciphered: a wrong key gives bytes
// that read as anything else.
int readSysParam(int fundId, const QString &code, const QString &defaultValue, QString &value, bool *undeciphered,
                 bool switchValue = false)
{
    if (undeciphered)
        *undeciphered = false;
    value = defaultValue;
    // The code and the default go into attributes: escaped, so that a quote cannot change
    // the request. Plain codes and defaults give the text unchanged.
    const QString parameters = QStringLiteral("<Param FundID=\"%1\" Param=\"%2\" Default=\"%3\" Desc=\"\"/>")
                                   .arg(fundId)
                                   .arg(code.toUpper().toHtmlEscaped(), defaultValue.toHtmlEscaped());
    data::Variant reply;
    QString error;
    const int result = BussinessMethod(QStringLiteral("Get_Account_SysParam"), parameters, reply, error);
    if (result < 0) {
        if (!error.isEmpty())
            zkMsgBox(error, QStringLiteral("获取参数"), zk::MbIconWarning);
        return result;
    }

    bool fromServer = false;
    if (const std::shared_ptr<data::Recordset> rs = XmlToRecordSet(reply); rs && rs->recordCount() > 0
                                                                            && rs->fieldCount() > 0) {
        rs->moveFirst();
        value = TpsADOData::GetFieldValue(*rs, 0).toString();
        fromServer = true;
    }

    // Only a value the server sent is enciphered; the caller's default is plain text.
    if (LoadEncryptModes(code) && fromServer) {
        const QStringList &modes = EncryptModes();
        const QString prefix = code + QLatin1Char('=');
        for (const QString &line : modes) {
            if (line.startsWith(prefix, Qt::CaseInsensitive)) {
                bool ok = false;
                const int mode = line.mid(prefix.size()).trimmed().toInt(&ok);
                const QString plain = DecryptParamValue(value, ok ? mode : 0);
                if (undeciphered && ok && (mode == 1 || mode == 2))
                    *undeciphered = !isDecipheredText(value, plain, switchValue);
                value = plain;
                break;
            }
        }
    }
    return result;
}

} // namespace

int GetSysParamEx(int fundId, const QString &code, const QString &defaultValue, QString &value)
{
    return readSysParam(fundId, code, defaultValue, value, nullptr);
}

bool ReviewSwitchOn()
{
    const QString code = QStringLiteral("FHSZ_HLZTZPLSZSFFH");
    QString value;
    bool undeciphered = false;
    readSysParam(0, code, QStringLiteral("0"), value, &undeciphered, true);
    if (!undeciphered)
        return value == QLatin1String("1");
    if (firstUndecipheredSwitch()) {
        zkMsgBox(QStringLiteral("系统参数%1无法解密，请检查部署密钥（主机配置文件 Security/ParamCipherKey）。"
                                "在此之前按需要复核处理。")
                     .arg(code),
                 QStringLiteral("获取参数"), zk::MbIconWarning);
    }
    return true;
}

bool ReadExcelToRecordset(const QString &query, const QString &fileName, bool flag,
                          std::shared_ptr<data::Recordset> &recordset, QString &error)
{
    recordset.reset();
    error.clear();
    const auto read = GetLibProcAddressAs<TReadExcelFile>(QString::fromLatin1(kZkCommonLibrary),
                                                           QStringLiteral("ReadExcelFile"));
    if (!read)
        return false;
    const QByteArray queryText = query.toUtf8();
    const QByteArray file = fileName.toUtf8();
    return read(queryText.constData(), file.constData(), flag ? 1 : 0, &recordset, &error) == 1;
}
