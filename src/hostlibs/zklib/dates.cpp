/*
 * Turns variants and texts into OLE day numbers, and such numbers back into fixed-format text.
 * Numeric variants are range-checked here, while text variants pass through zkStrToDateTime to a
 * single parser. That parser reports failure as nullopt, which becomes the caller's default, 0 in
 * the case of a variant.
 */
#include "zklib/dates.h"

#include <cmath>
#include <optional>

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

#include "data/formatsettings.h"

namespace {

// Years the OLE date can hold and an eight-digit text can show.
bool representable(TDateTime date)
{
    // Both bounds are exclusive: 2958465 is 31 December 9999, so 2958465.75 passes and 2958466
    // does not.
    return std::isfinite(date) && date > -657435.0 && date < 2958466.0;
}

std::optional<TDateTime> parseDate(const QString &text)
{
    static const QRegularExpression eightDigits(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    static const QRegularExpression separated(QStringLiteral(
        "^(\\d{4})[-/.](\\d{1,2})[-/.](\\d{1,2})(?:[ T](\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?$"));
    QRegularExpressionMatch m = eightDigits.match(text);
    if (!m.hasMatch())
        m = separated.match(text);
    if (m.hasMatch()) {
        const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        // A text of the right shape that names no real day, such as 20240230, fails here and is
        // not tried against the short date format.
        if (!date.isValid())
            return std::nullopt;
        QTime time(0, 0);
        if (m.lastCapturedIndex() >= 5 && !m.captured(4).isEmpty()) {
            // Without seconds captured(6) is empty and toInt gives 0, so "2024-3-5 9:07" reads as
            // 09:07:00.
            time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
            if (!time.isValid())
                return std::nullopt;
        }
        return data::toOleDate(QDateTime(date, time));
    }
    const QDate local = QDate::fromString(text, data::FormatSettings::shortDateFormat());
    if (local.isValid())
        return data::toOleDate(local);
    return std::nullopt;
}

} // namespace

TDateTime zkStrToDateTime(const QString &text, TDateTime defaultDate)
{
    return parseDate(text.trimmed()).value_or(defaultDate);
}

TDateTime zkVarToDateTime(const data::Variant &value)
{
    switch (value.type()) {
    case data::VarType::Date:
    case data::VarType::Int:
    case data::VarType::Float:
    case data::VarType::Decimal: {
        bool ok = false;
        const double days = value.type() == data::VarType::Date ? value.toOleDate() : value.toDouble(&ok);
        if (value.type() != data::VarType::Date && !ok)
            return 0;
        return representable(days) ? days : 0;
    }
    case data::VarType::Text:
        return zkStrToDateTime(value.toString(), 0);
    default:
        return 0;
    }
}

QString zkDateToStr(TDateTime date)
{
    // A value that is no date shows as the zero date, which every caller reads as "no date".
    if (!representable(date))
        date = 0;
    return data::fromOleDate(date).date().toString(QStringLiteral("yyyyMMdd"));
}

// Whole days are dropped: 45292.75 gives "18:00:00". A value out of range gives midnight.
QString zkTimeToStr(TDateTime time)
{
    if (!representable(time))
        time = 0;
    return data::fromOleDate(time).time().toString(QStringLiteral("hh:mm:ss"));
}
