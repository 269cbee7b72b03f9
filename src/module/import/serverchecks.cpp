#include "import/serverchecks.h"

#include "data/ansicodepage.h"
#include "data/recordset.h"
#include "import/importitems.h"
#include "zkfa/bussinessmethod.h"

namespace zkimport {

namespace {

bool isAscii(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// The narrow parameter form, as the checks send it. The code page keeps ASCII as it is, so a
// text of ASCII alone (most rows) skips the round trip through it: three calls a row add up.
int callNarrow(const QString &method, const QString &parameters, data::Variant &data, QString &error)
{
    if (isAscii(parameters))
        return BussinessMethod(method, parameters, data, error);
    return BussinessMethod(method, data::AnsiCodePage::fromUnicode(parameters), data, error);
}

} // namespace

bool BusinessServerChecks::countAboveZero(const QString &method, const QString &ztbh)
{
    m_error.clear();
    data::Variant data;
    const QString parameters =
        QStringLiteral("<Param ztbh=\"%1\"/>").arg(escapeXmlAttribute(ztbh));
    if (callNarrow(method, parameters, data, m_error) < 0)
        return false;
    const auto records = XmlToRecordSet(data);
    if (!records || records->recordCount() < 1)
        return false;
    records->moveFirst();
    return records->value(QStringLiteral("z_l_counts")).toInt() > 0;
}

bool BusinessServerChecks::CheckZtbhExists(const QString &ztbh)
{
    return countAboveZero(QStringLiteral("ZtbhIsNull"), ztbh);
}

bool BusinessServerChecks::CheckZtbhRight(const QString &ztbh)
{
    return countAboveZero(QStringLiteral("ZtbhIsRight"), ztbh);
}

bool BusinessServerChecks::CheckZqdm(const QString &zqdm, const QString &zqlb, QString &zqnm)
{
    m_error.clear();
    data::Variant data;
    const QString parameters = QStringLiteral("<Param zqdm=\"%1\" zqlb=\"%2\"/>")
                                   .arg(escapeXmlAttribute(zqdm), escapeXmlAttribute(zqlb));
    if (callNarrow(QStringLiteral("Divrin_CheckZqdm"), parameters, data, m_error) < 0)
        return false;
    const auto records = XmlToRecordSet(data);
    if (!records || records->recordCount() < 1)
        return false;
    records->moveFirst();
    zqnm = records->value(QStringLiteral("l_zqnm")).toString();
    return true;
}

} // namespace zkimport
