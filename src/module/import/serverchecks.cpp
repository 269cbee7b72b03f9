/*
 * Answers the row checks in three ways: with one business-method call per question, from a memory
 * laid over another ServerChecks, or from the reply to a single batched call. A single question
 * becomes a Param text, goes out in narrow form where it has to, and is answered by the first
 * record of the reply. The batched way depends on order: fetch must have succeeded before the
 * checks are asked, because they look in the two maps it fills and do not call the server
 * themselves.
 */
#include "import/serverchecks.h"

#include "data/ansicodepage.h"
#include "data/recordset.h"
#include "import/importitems.h"
#include "zkfa/bussinessmethod.h"

namespace zkimport {

namespace {

bool isAscii(const QString &text)
{
    // One unit from 0x80 up settles it. Surrogate halves lie far above that, so characters outside
    // the basic plane are caught as well; empty text passes.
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

// A failed call, a reply without records and a count of 0 all come out as false, so the result
// alone does not tell a failure from a refusal.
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
    // Both values go into one arg() call, which fills the two places in a single pass; chained
    // calls would take a "%2" inside the code for a placeholder.
    const QString parameters = QStringLiteral("<Param zqdm=\"%1\" zqlb=\"%2\"/>")
                                   .arg(escapeXmlAttribute(zqdm), escapeXmlAttribute(zqlb));
    if (callNarrow(QStringLiteral("Divrin_CheckZqdm"), parameters, data, m_error) < 0)
        return false;
    const auto records = XmlToRecordSet(data);
    if (!records || records->recordCount() < 1)
        return false;
    records->moveFirst();
    // Reached on success alone: after a false the caller's zqnm is as it was.
    zqnm = records->value(QStringLiteral("l_zqnm")).toString();
    return true;
}

bool CachedServerChecks::CheckZtbhExists(const QString &ztbh)
{
    const auto it = m_exists.find(ztbh);
    if (it != m_exists.end())
        return it->second;
    // The right side of the assignment is evaluated first, so the entry appears once the answer is
    // there. In the other order a throwing check would leave a false behind as if it had been
    // answered.
    return m_exists[ztbh] = m_real.CheckZtbhExists(ztbh);
}

bool CachedServerChecks::CheckZtbhRight(const QString &ztbh)
{
    const auto it = m_right.find(ztbh);
    if (it != m_right.end())
        return it->second;
    return m_right[ztbh] = m_real.CheckZtbhRight(ztbh);
}

bool CachedServerChecks::CheckZqdm(const QString &zqdm, const QString &zqlb, QString &zqnm)
{
    const auto key = std::make_pair(zqdm, zqlb);
    auto it = m_zqdm.find(key);
    if (it == m_zqdm.end()) {
        QString code;
        const bool ok = m_real.CheckZqdm(zqdm, zqlb, code);
        // A refusal is stored like an acceptance, so a bad code repeated on many rows still costs
        // one call.
        it = m_zqdm.emplace(key, std::make_pair(ok, code)).first;
    }
    if (it->second.first)
        zqnm = it->second.second;
    return it->second.first;
}

bool PrefetchedServerChecks::fetch(const std::vector<QString> &books,
                                   const std::vector<std::pair<QString, QString>> &securities, QString &error)
{
    // Old answers go first: after a fetch that fails, the checks answer false instead of repeating
    // an earlier workbook's results.
    m_books.clear();
    m_securities.clear();
    QString items;
    for (const QString &ztbh : books)
        items += QStringLiteral("<Item ztbh=\"%1\"/>").arg(escapeXmlAttribute(ztbh));
    for (const auto &[zqdm, zqlb] : securities)
        items += QStringLiteral("<Item zqdm=\"%1\" zqlb=\"%2\"/>").arg(escapeXmlAttribute(zqdm), escapeXmlAttribute(zqlb));
    data::Variant data;
    if (BussinessMethod(QStringLiteral("Divrin_CheckImport"), importParameterText(items), data, error) < 0)
        return false;
    const auto records = zkfa::readRowset(data, &error, {"l_exists", "l_right", "l_zqnm"});
    // Replies are matched to questions by position alone, so the count must agree exactly. With 2
    // books and 3 securities, records 0 and 1 answer the books and 2 to 4 the securities; one
    // record missing would shift the later answers onto the wrong keys.
    if (!records || records->recordCount() != int(books.size() + securities.size())) {
        if (error.isEmpty())
            error = QStringLiteral("应用服务器返回的检查结果与所问不符");
        return false;
    }
    records->moveFirst();
    for (const QString &ztbh : books) {
        // The pair holds existence first and rights second, the order in which the two checks
        // below read it.
        m_books[ztbh] = {records->value(0).toInt() > 0, records->value(1).toInt() > 0};
        records->moveNext();
    }
    // Goes on from the record after the last book; there must be no moveFirst between the two
    // loops.
    for (const auto &key : securities) {
        const data::Variant zqnm = records->value(2);
        m_securities[key] = zqnm.isNullOrEmpty() ? QString() : zqnm.toString();
        records->moveNext();
    }
    return true;
}

bool PrefetchedServerChecks::CheckZtbhExists(const QString &ztbh)
{
    const auto it = m_books.find(ztbh);
    return it != m_books.end() && it->second.first;
}

bool PrefetchedServerChecks::CheckZtbhRight(const QString &ztbh)
{
    const auto it = m_books.find(ztbh);
    return it != m_books.end() && it->second.second;
}

bool PrefetchedServerChecks::CheckZqdm(const QString &zqdm, const QString &zqlb, QString &zqnm)
{
    const auto it = m_securities.find({zqdm, zqlb});
    if (it == m_securities.end() || it->second.isEmpty())
        return false;
    zqnm = it->second;
    return true;
}

} // namespace zkimport
