/*
 * Writes one field of a record as tagged text, straight onto the end of the caller's string.
 * appendField chooses the tag from the value's type and leaves the digits, the escaping or the
 * date to a helper. It adds no separator or line end; the caller does that.
 */
#include "recordformat.h"

#include <charconv>
#include <cmath>

#include <QString>

namespace xlsdump {

namespace {

// Written by hand rather than through QString::number and QDate::toString: a dump of a large
// sheet spends its time here.

void appendInteger(std::string &out, long long value, int width = 0)
{
    // 24 bytes hold the longest 64-bit value, sign included. Zeros are put before the digits up to
    // the width: 7 with width 2 gives 07.
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    for (auto n = r.ptr - buffer; n < width; ++n)
        out.push_back('0');
    out.append(buffer, r.ptr);
}

void appendShortest(std::string &out, double value)
{
    char buffer[64];
    // Without a precision, to_chars gives the fewest digits that read back as the same double.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, r.ptr);
}

void appendEscapedText(std::string &out, const QString &text)
{
    const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
    const char16_t *end = p + text.size();
    for (; p < end; ++p) {
        char32_t c = *p;
        if (c < 0x80) {
            switch (c) {
            case u'\t': out += "\\t"; break;
            case u'\n': out += "\\n"; break;
            case u'\r': out += "\\r"; break;
            default: out.push_back(char(c)); break;
            }
            continue;
        }
        // A valid pair joins into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600. The extra step of p skips the second half.
        if (c >= 0xD800 && c < 0xDC00 && p + 1 < end && p[1] >= 0xDC00 && p[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;   // a lone surrogate, as QString::toUtf8 writes it
        }
        // The branches write the lead byte and the middle bytes; the last six bits are common to
        // all lengths and follow below.
        if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        }
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

// Proleptic Gregorian year, month and day of a day count from 1970-01-01 (H. Hinnant's
// civil_from_days).
void civilFromDays(long long z, long long &year, int &month, int &day)
{
    // Years are counted from 1 March, so a leap day falls at a year's end. Day 0 becomes 719468:
    // era 4, doe 135080, yoe 369, doy 306, mp 10. That is 1 January of 369 + 1600 + 1 = 1970.
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

// OLE date to the nearest second; a time of day of zero prints the date alone.
void appendDate(std::string &out, double ole)
{
    // 1 January 0001 to 31 December 9999.
    if (!(ole >= -693593.0 && ole < 2958466.0)) {
        // The negated range test also brings NaN here, before any conversion to an integer.
        appendShortest(out, ole);
        return;
    }
    double days = std::floor(ole);
    long seconds = std::lround((ole - days) * 86400.0);
    // Rounding can reach a full day: 1.9999999 gives 86400 seconds and becomes day 2 at midnight.
    if (seconds >= 86400) {
        days += 1;
        seconds = 0;
    }
    long long year = 0;
    int month = 0;
    int day = 0;
    // 25569 is the OLE day number of 1970-01-01. For 45292.75 the day is 19723 and the seconds
    // 64800, printed as 2024-01-01T18:00:00.
    civilFromDays((long long)days - 25569, year, month, day);
    appendInteger(out, year, 4);
    out.push_back('-');
    appendInteger(out, month, 2);
    out.push_back('-');
    appendInteger(out, day, 2);
    if (seconds == 0)
        return;
    out.push_back('T');
    appendInteger(out, seconds / 3600, 2);
    out.push_back(':');
    appendInteger(out, seconds / 60 % 60, 2);
    out.push_back(':');
    appendInteger(out, seconds % 60, 2);
}

} // namespace

void appendField(std::string &out, const data::Variant &value)
{
    switch (value.type()) {
    case data::VarType::Empty:
    case data::VarType::Null:
        out += "null:";
        return;
    case data::VarType::Int:
        out += "num:";
        appendInteger(out, value.toInt64());
        return;
    case data::VarType::Float:
        out += "num:";
        appendShortest(out, value.toDouble());
        return;
    case data::VarType::Decimal:
        out += "num:";
        out += value.toString().toStdString();
        return;
    case data::VarType::Text:
        out += "text:";
        appendEscapedText(out, value.toString());
        return;
    case data::VarType::Date:
        out += "date:";
        appendDate(out, value.toOleDate());
        return;
    case data::VarType::Bool:
        out += value.toBool() ? "bool:true" : "bool:false";
        return;
    case data::VarType::Array:
        break;
    }
    // Arrays leave the switch and are written as escaped text.
    out += "text:";
    appendEscapedText(out, value.toString());
}

} // namespace xlsdump
