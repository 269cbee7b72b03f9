/*
 * Builds the rowsets that answer requests and the JSON that audit rows keep. Setting lists share
 * the fifteen columns of settingFields(), filled through a Recordset by appendSetting() or written
 * to an AdoXmlWriter by writeSetting(). Other rowsets start from newRowset(), and rowsetXml()
 * turns a Recordset into XML text. auditJson() writes a record's versions in the form
 * parseAuditJson() reads back.
 */
#include "rowsets.h"

#include <charconv>

#include "data/adoxml.h"

namespace divrin::server {

using data::FieldType;
using data::Variant;

namespace {

data::FieldDef field(const char *name, FieldType type, int size = 0)
{
    data::FieldDef f;
    f.name = QString::fromLatin1(name);
    f.type = type;
    f.size = size;
    return f;
}

// The OLE date of a wall-clock time, without the time-zone look-ups of QDateTime.
Variant oleDateTime(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return Variant::null();
    static const qint64 epoch = QDate(1899, 12, 30).toJulianDay();
    // Whole days since 1899-12-30, with the time as the fraction: 1900-01-01 12:00 gives 2 +
    // 43200000 / 86400000 = 2.5.
    const double days = double(dateTime.date().toJulianDay() - epoch);
    return Variant::oleDate(days + dateTime.time().msecsSinceStartOfDay() / 86400000.0);
}

Variant orNull(const QString &text)
{
    return text.isEmpty() ? Variant::null() : Variant(text);
}

void appendJsonText(QString &out, const QString &text)
{
    out += u'"';
    for (QChar c : text) {
        if (c == u'"' || c == u'\\') {
            out += u'\\';
            out += c;
        } else if (c.unicode() < 0x20) {
            out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QChar(u'0'));
        } else {
            out += c;
        }
    }
    out += u'"';
}

void appendNumber(QString &out, std::int64_t value)
{
    // The longest value, the lowest negative one, takes 20 characters, so to_chars() cannot run
    // out of room.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(QLatin1StringView(buf, qsizetype(r.ptr - buf)));
}

void appendDigits(char *at, int value, int width)
{
    // Fills from the right with leading zeros: 7 in width 2 gives 07. Digits beyond the width are
    // dropped, 12345 in width 4 giving 2345, so the range has to be checked beforehand.
    for (int i = width - 1; i >= 0; --i, value /= 10)
        at[i] = char('0' + value % 10);
}

// yyyy-MM-dd, and THH:mm:ss after it when a time is given; the years 0 to 9999.
void appendIsoDate(QString &out, const QDate &date, const QTime *time)
{
    char buf[19];
    appendDigits(buf, date.year(), 4);
    buf[4] = '-';
    appendDigits(buf + 5, date.month(), 2);
    buf[7] = '-';
    appendDigits(buf + 8, date.day(), 2);
    qsizetype n = 10;
    if (time) {
        buf[10] = 'T';
        appendDigits(buf + 11, time->hour(), 2);
        buf[13] = ':';
        appendDigits(buf + 14, time->minute(), 2);
        buf[16] = ':';
        appendDigits(buf + 17, time->second(), 2);
        n = 19;
    }
    out += u'"';
    out.append(QLatin1StringView(buf, n));
    out += u'"';
}

// Keeps appendDigits() to years that fit four digits without a sign; other dates go through Qt's
// toString().
bool plainYear(const QDate &date)
{
    return date.isValid() && date.year() >= 0 && date.year() <= 9999;
}

// Written by hand, numbers and dates included: an import writes one for every item, and
// QString::arg or a JSON document model costs more than the row itself.
void appendVersionJson(QString &out, const SettingVersion &v)
{
    // The member names and value forms are a stored format: versionOf() reads them, and
    // deepProblems() compares a fresh text with stored ones, so a change here would make older
    // audit rows differ.
    out += u"{\"l_xgbz\":";
    appendNumber(out, v.kind);
    out += u",\"l_ztbh\":";
    appendNumber(out, v.ztbh);
    out += u",\"l_zqnm\":";
    appendNumber(out, v.zqnm);
    out += u",\"l_sfzt\":";
    appendNumber(out, v.sfzt);
    out += u",\"l_ztms\":";
    // 0 means no value here, as in writeSetting() and appendSetting(), which give no number for it
    // either.
    if (v.ztms)
        appendNumber(out, v.ztms);
    else
        out += u"null";
    out += u",\"d_date\":";
    if (plainYear(v.date))
        appendIsoDate(out, v.date, nullptr);
    else if (v.date.isValid())
        appendJsonText(out, v.date.toString(Qt::ISODate));
    else
        out += u"null";
    out += u",\"vc_maker\":";
    appendJsonText(out, v.maker);
    out += u",\"vc_fhr\":";
    appendJsonText(out, v.fhr);
    out += u",\"d_sjc\":";
    // Whole seconds only, while writeSetting() also sends the milliseconds.
    if (v.sjc.isValid() && plainYear(v.sjc.date())) {
        const QTime time = v.sjc.time();
        appendIsoDate(out, v.sjc.date(), &time);
    } else {
        // An invalid time formats as an empty string, so d_sjc is then "" where d_date would be
        // null.
        appendJsonText(out, v.sjc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    }
    out += u'}';
}

} // namespace

std::vector<data::FieldDef> settingFields()
{
    return {field("l_bh", FieldType::Integer), field("l_ztbh", FieldType::Integer), field("l_zqnm", FieldType::Integer),
            field("vc_zqdm", FieldType::Text, 32), field("vc_zqjc", FieldType::Text, 100),
            field("l_zqlb", FieldType::Integer), field("l_sclb", FieldType::Integer), field("l_sfzt", FieldType::Integer),
            field("l_ztms", FieldType::Integer), field("d_date", FieldType::Date), field("l_xgbz", FieldType::Integer),
            field("vc_maker", FieldType::Text, 20), field("vc_fhr", FieldType::Text, 20),
            field("d_sjc", FieldType::DateTime), field("l_bbh", FieldType::Integer)};
}

std::unique_ptr<data::Recordset> newSettingRowset()
{
    return std::make_unique<data::Recordset>(settingFields());
}

void writeSetting(data::AdoXmlWriter &out, const SettingRow &row)
{
    // The numbers below are positions in settingFields(), so a column added or moved there must be
    // changed here and in appendSetting() too. A column without a value is skipped, where
    // appendSetting() stores a null.
    const SettingVersion &v = row.v;
    out.beginRow();
    out.integer(0, v.bh);
    out.integer(1, v.ztbh);
    out.integer(2, v.zqnm);
    out.text(3, row.zqdm);
    out.text(4, row.zqjc);
    out.integer(5, row.zqlb);
    out.integer(6, row.sclb);
    out.integer(7, v.sfzt);
    if (v.ztms)
        out.integer(8, v.ztms);
    if (v.date.isValid())
        out.date(9, v.date.year(), v.date.month(), v.date.day());
    out.integer(10, v.kind);
    if (!v.maker.isEmpty())
        out.text(11, v.maker);
    if (!v.fhr.isEmpty())
        out.text(12, v.fhr);
    if (v.sjc.isValid()) {
        const QDate d = v.sjc.date();
        const QTime t = v.sjc.time();
        out.dateTime(13, d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
    }
    out.integer(14, v.bbh);
    out.endRow();
}

void appendSetting(data::Recordset &rowset, const SettingRow &row)
{
    const SettingVersion &v = row.v;
    rowset.appendRow({Variant(std::int64_t(v.bh)), Variant(v.ztbh), Variant(std::int64_t(v.zqnm)), Variant(row.zqdm),
                      Variant(row.zqjc), Variant(row.zqlb), Variant(row.sclb), Variant(v.sfzt),
                      v.ztms ? Variant(v.ztms) : Variant::null(),
                      v.date.isValid() ? Variant::fromDate(v.date) : Variant::null(), Variant(v.kind),
                      orNull(v.maker), orNull(v.fhr),
                      oleDateTime(v.sjc), Variant(std::int64_t(v.bbh))});
}

std::unique_ptr<data::Recordset> newRowset(std::initializer_list<std::pair<const char *, FieldType>> fields)
{
    std::vector<data::FieldDef> defs;
    // Text columns get size 255 and the others 0, the size field() uses when none is given.
    for (const auto &f : fields)
        defs.push_back(field(f.first, f.second, f.second == FieldType::Text ? 255 : 0));
    return std::make_unique<data::Recordset>(std::move(defs));
}

QByteArray rowsetXml(const data::Recordset &rowset)
{
    QByteArray xml = data::AdoXml::write(rowset);
    // Drops the XML declaration and the line breaks after it, so the result begins with the
    // content. A declaration without its end mark is left in place.
    if (xml.startsWith("<?xml")) {
        const qsizetype end = xml.indexOf("?>");
        if (end >= 0) {
            qsizetype from = end + 2;
            while (from < xml.size() && (xml[from] == '\n' || xml[from] == '\r'))
                ++from;
            xml.remove(0, from);
        }
    }
    return xml;
}

QString auditJson(const SettingRecord &record)
{
    // An empty text, not an empty object, stands for a record without versions; parseAuditJson()
    // and deepProblems() both rely on this.
    if (!record.exists())
        return {};
    QString out = QStringLiteral("{");
    if (record.committed) {
        out += QStringLiteral("\"committed\":");
        appendVersionJson(out, *record.committed);
    }
    if (record.pending) {
        // A record with only a pending version must not begin with a comma, which would make the
        // text invalid JSON.
        if (record.committed)
            out += u',';
        out += QStringLiteral("\"pending\":");
        appendVersionJson(out, *record.pending);
    }
    out += u'}';
    return out;
}

} // namespace divrin::server
