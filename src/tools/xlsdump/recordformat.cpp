/*
 * Turns one variant into a "type:value" text. formatField chooses the prefix by the variant's type
 * and hands floats, texts and dates to the helpers, which fix the spelling of each value. Tabs and
 * line breaks are escaped because the dump uses them to separate fields and records.
 */
#include "recordformat.h"

#include <charconv>
#include <cmath>

#include <QDate>
#include <QTime>

namespace xlsdump {

namespace {

QString shortestNumber(double value)
{
    // Without a format argument std::to_chars gives the fewest digits that read back as the same
    // double, whatever the locale.
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, r.ptr - buffer);
}

QString escapedText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'\t': out += QStringLiteral("\\t"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        default: out += c; break;
        }
    }
    return out;
}

// OLE date to the nearest second; a time of day of zero prints the date alone.
QString dateText(double ole)
{
    double days = std::floor(ole);
    // Counts from the floored day: 1.5 gives day 1 and 43200 seconds, printed as
    // 1899-12-31T12:00:00.
    long seconds = std::lround((ole - days) * 86400.0);
    // Rounding can reach 86400 in the last half second of a day; that is midnight of the next day,
    // which prints without a time.
    if (seconds >= 86400) {
        days += 1;
        seconds = 0;
    }
    const QDate date = QDate(1899, 12, 30).addDays(qint64(days));
    const QString day = date.toString(QStringLiteral("yyyy-MM-dd"));
    if (seconds == 0)
        return day;
    return day + u'T' + QTime(0, 0).addSecs(int(seconds)).toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

QString formatField(const data::Variant &value)
{
    switch (value.type()) {
    case data::VarType::Empty:
    case data::VarType::Null:
        return QStringLiteral("null:");
    case data::VarType::Int:
        return QStringLiteral("num:") + QString::number(value.toInt64());
    case data::VarType::Float:
        return QStringLiteral("num:") + shortestNumber(value.toDouble());
    case data::VarType::Decimal:
        return QStringLiteral("num:") + value.toString();
    case data::VarType::Text:
        return QStringLiteral("text:") + escapedText(value.toString());
    case data::VarType::Date:
        return QStringLiteral("date:") + dateText(value.toOleDate());
    case data::VarType::Bool:
        return value.toBool() ? QStringLiteral("bool:true") : QStringLiteral("bool:false");
    case data::VarType::Array:
        // Leaves the switch for the text form below.
        break;
    }
    return QStringLiteral("text:") + escapedText(value.toString());
}

} // namespace xlsdump
