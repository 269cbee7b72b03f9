/*
 * Converts between text, doubles, OLE day counts and decimals held as a 64-bit integer with a
 * scale, where 12.5 at scale 2 is 1250. The parsers take the whole text or nothing: they return an
 * empty optional or false on bad syntax or overflow instead of throwing. Text is read byte by byte
 * or with std::from_chars, so the locale plays no part. The date functions count days from
 * 1899-12-30 and pass through a calendar whose years begin in March.
 */
#include "numerictext.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "variant.h"

namespace data::numtext {

namespace {

// 10^18 is the largest power of ten that fits in 64 signed bits. The table is indexed without a
// check, so exponents and scale differences must lie between 0 and 18.
constexpr std::int64_t kPow10[] = {1,
                                   10,
                                   100,
                                   1000,
                                   10000,
                                   100000,
                                   1000000,
                                   10000000,
                                   100000000,
                                   1000000000,
                                   10000000000,
                                   100000000000,
                                   1000000000000,
                                   10000000000000,
                                   100000000000000,
                                   1000000000000000,
                                   10000000000000000,
                                   100000000000000000,
                                   1000000000000000000};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Days from 1899-12-30 to the given civil date (proleptic Gregorian).
std::int64_t daysFromCivil(int y, unsigned m, unsigned d)
{
    // January and February count as the end of the previous year, which puts the leap day last.
    // For 1899-12-30 the era is 4, the year of era 299 and the day of year 304, and the sum comes
    // out as 0.
    y -= m <= 2;
    // Shifts negative years so that the division rounds down; January of year 0 becomes year -1
    // and must fall in era -1.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // With March as month 0, (153 * m + 2) / 5 gives the days before each month: 0, 31, 61 and so
    // on.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return std::int64_t(era) * 146097 + std::int64_t(doe) - 719468 + 25569;
}

// The civil date of a day count from 1899-12-30.
void civilFromDays(std::int64_t days, int *y, int *m, int *d)
{
    // Undoes the steps of daysFromCivil in reverse order, so the constants in both must stay the
    // same.
    const std::int64_t z = days - 25569 + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = int(doy - (153 * mp + 2) / 5 + 1);
    *m = int(mp < 10 ? mp + 3 : mp - 9);
    *y = int(std::int64_t(yoe) + era * 400 + (*m <= 2));
}

// Reads exactly the given number of digits and leaves the rest in s. On failure neither s nor the
// value changes.
bool readFixed(std::string_view &s, int digits, int *value)
{
    if (s.size() < std::size_t(digits))
        return false;
    int v = 0;
    for (int i = 0; i < digits; ++i) {
        if (!isDigit(s[i]))
            return false;
        v = v * 10 + (s[i] - '0');
    }
    *value = v;
    s.remove_prefix(digits);
    return true;
}

bool expect(std::string_view &s, char c)
{
    if (s.empty() || s.front() != c)
        return false;
    s.remove_prefix(1);
    return true;
}

} // namespace

std::int64_t pow10(int exponent) { return kPow10[exponent]; }

std::optional<std::int64_t> parseInt64(std::string_view text)
{
    // std::from_chars accepts a minus sign but not a plus.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || (text.size() == 1 && text.front() == '-'))
        return std::nullopt;
    std::int64_t v = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Stopping before the end means trailing characters, so "12x" is refused rather than read as
    // 12.
    if (ec != std::errc() || ptr != text.data() + text.size())
        return std::nullopt;
    return v;
}

// Takes the scale from the text itself: "1.50" gives 150 with scale 2, and "5." gives 5 with scale
// 0. The outputs are written only on success.
bool parseDecimalNatural(std::string_view text, std::int64_t *unscaled, int *scale)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::int64_t v = 0;
    int digits = 0;
    int fraction = -1;
    for (char c : text) {
        if (c == '.') {
            if (fraction >= 0)
                return false;
            fraction = 0;
            continue;
        }
        if (!isDigit(c))
            return false;
        // Tests before multiplying, since signed overflow is undefined. The magnitude is built as
        // a positive number, so the text of INT64_MIN is refused too.
        if (v > (std::numeric_limits<std::int64_t>::max() - (c - '0')) / 10)
            return false;
        v = v * 10 + (c - '0');
        ++digits;
        if (fraction >= 0 && ++fraction > kMaxScale)
            return false;
    }
    if (digits == 0)
        return false;
    *unscaled = negative ? -v : v;
    *scale = fraction < 0 ? 0 : fraction;
    return true;
}

// Fits the text to a fixed scale, rounding halves away from zero. At scale 2, "1.005" keeps 100
// and rounds up to 101, "-1.005" gives -101, and "1.0049" stays 100.
std::optional<std::int64_t> parseDecimal(std::string_view text, int scale)
{
    // Fast path: digits with at most `scale` fraction digits.
    bool negative = false;
    std::string_view s = text;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    std::int64_t v = 0;
    int digits = 0;
    int fraction = -1;
    bool roundUp = false;
    bool dropped = false;
    for (char c : s) {
        if (c == '.') {
            if (fraction >= 0)
                return std::nullopt;
            fraction = 0;
            continue;
        }
        if (!isDigit(c))
            return std::nullopt;
        ++digits;
        // Before the point fraction is -1, so whole digits are not dropped even at scale 0.
        if (fraction >= scale) {
            // Digits beyond the field's scale: the first decides the rounding.
            if (!dropped)
                roundUp = c >= '5';
            dropped = true;
            continue;
        }
        if (v > (std::numeric_limits<std::int64_t>::max() - (c - '0')) / 10)
            return std::nullopt;
        v = v * 10 + (c - '0');
        if (fraction >= 0)
            ++fraction;
    }
    if (digits == 0)
        return std::nullopt;
    const int have = fraction < 0 ? 0 : fraction;
    // Pads missing fraction digits with zeros: "1.5" at scale 2 goes from 15 to 150.
    for (int i = have; i < scale; ++i) {
        if (v > std::numeric_limits<std::int64_t>::max() / 10)
            return std::nullopt;
        v *= 10;
    }
    // Rounds the magnitude before the sign is applied. A carry needs no special care: "9.99" at
    // scale 1 goes from 99 to 100, which is 10.0.
    if (roundUp) {
        if (v == std::numeric_limits<std::int64_t>::max())
            return std::nullopt;
        ++v;
    }
    return negative ? -v : v;
}

std::optional<double> parseDouble(std::string_view text)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    double v = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // std::from_chars also reads "inf" and "nan", which the finite test turns away.
    if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QString formatDouble(double value)
{
    // Also catches -0.0, which would otherwise print with a sign.
    if (value == 0)
        return QStringLiteral("0");
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 prints as 0.3.
    return QString::number(value, 'g', 15);
}

void appendDecimal(std::string &out, std::int64_t unscaled, int scale)
{
    char digits[24];
    // Work with the magnitude as unsigned so that INT64_MIN prints correctly.
    std::uint64_t mag = unscaled < 0 ? std::uint64_t(0) - std::uint64_t(unscaled) : std::uint64_t(unscaled);
    int n = 0;
    do {
        digits[n++] = char('0' + mag % 10);
        mag /= 10;
    } while (mag != 0);
    // Digits are stored lowest first, so zeros added here lead the number and leave at least one
    // before the point: 5 at scale 2 becomes 0.05.
    while (n <= scale)
        digits[n++] = '0';
    if (unscaled < 0)
        out.push_back('-');
    for (int i = n - 1; i >= scale; --i)
        out.push_back(digits[i]);
    if (scale > 0) {
        out.push_back('.');
        for (int i = scale - 1; i >= 0; --i)
            out.push_back(digits[i]);
    }
}

QString formatDecimal(std::int64_t unscaled, int scale)
{
    std::string s;
    appendDecimal(s, unscaled, scale);
    // Trims only behind a point: 1250 at scale 3 becomes "1.25" and 2000 becomes "2", while 100 at
    // scale 0 keeps its zeros.
    if (scale > 0) {
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.')
            s.pop_back();
    }
    if (s == "-0")
        s = "0";
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

bool rescale(std::int64_t unscaled, int from, int to, std::int64_t *result)
{
    if (from == to) {
        *result = unscaled;
        return true;
    }
    if (to > from) {
        // The product can pass 64 bits, so it is formed in 128 and then range-checked.
        const __int128 v = __int128(unscaled) * kPow10[to - from];
        if (v > std::numeric_limits<std::int64_t>::max() || v < std::numeric_limits<std::int64_t>::min())
            return false;
        *result = std::int64_t(v);
        return true;
    }
    const std::int64_t div = kPow10[from - to];
    std::int64_t q = unscaled / div;
    const std::int64_t r = unscaled % div;
    // Rounds halves away from zero: from scale 2 to 1, 125 leaves remainder 5 and gives 13, and
    // -125 gives -13.
    if (r >= (div + 1) / 2 && r > 0)
        ++q;
    else if (-r >= (div + 1) / 2 && r < 0)
        --q;
    *result = q;
    return true;
}

bool roundToInt64(double value, std::int64_t *result)
{
    // The upper bound is 2^63, which no longer fits and is excluded; -2^63 fits and is allowed.
    if (!std::isfinite(value) || value >= 9223372036854775808.0 || value < -9223372036854775808.0)
        return false;
    *result = static_cast<std::int64_t>(std::nearbyint(value));   // default mode: half to even
    return true;
}

CivilTime civilFromOle(double days)
{
    // The fraction counts forward from midnight even for negative days: -1.25 is 06:00 on
    // 1899-12-29.
    const double whole = std::trunc(days);
    auto ms = std::int64_t(std::llround(std::fabs(days - whole) * 86400000.0));
    auto day = std::int64_t(whole);
    // Rounding to milliseconds can reach a full 24 hours, which becomes midnight of the next day.
    if (ms >= 86400000) {
        ++day;
        ms = 0;
    }
    CivilTime t{};
    civilFromDays(day, &t.year, &t.month, &t.day);
    t.hour = int(ms / 3600000);
    t.minute = int(ms / 60000 % 60);
    t.second = int(ms / 1000 % 60);
    t.msec = int(ms % 1000);
    return t;
}

std::optional<double> parseIsoDateTime(std::string_view s)
{
    int y = 0, mo = 0, d = 0;
    if (!readFixed(s, 4, &y) || !expect(s, '-') || !readFixed(s, 2, &mo) || !expect(s, '-')
        || !readFixed(s, 2, &d))
        return std::nullopt;
    // Must come before the table look-up below, which uses the month as an index.
    if (mo < 1 || mo > 12 || d < 1 || d > 31)
        return std::nullopt;
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (d > kDays[mo - 1] || (mo == 2 && d == 29 && !leap))
        return std::nullopt;
    double days = double(daysFromCivil(y, unsigned(mo), unsigned(d)));
    if (s.empty())
        return days;
    if (s.front() != 'T' && s.front() != ' ')
        return std::nullopt;
    s.remove_prefix(1);
    int h = 0, mi = 0, sec = 0;
    if (!readFixed(s, 2, &h) || !expect(s, ':') || !readFixed(s, 2, &mi))
        return std::nullopt;
    if (!s.empty() && s.front() == ':' && (s.remove_prefix(1), !readFixed(s, 2, &sec)))
        return std::nullopt;
    int ms = 0;
    if (!s.empty() && s.front() == '.') {
        s.remove_prefix(1);
        int scale = 100;
        bool any = false;
        // Digits after the third add nothing, because scale has reached 0: ".5" gives 500 and
        // ".1239" gives 123.
        while (!s.empty() && isDigit(s.front())) {
            ms += (s.front() - '0') * scale;
            scale /= 10;
            s.remove_prefix(1);
            any = true;
        }
        if (!any)
            return std::nullopt;
    }
    // Anything left over, such as a zone suffix, fails the whole text.
    if (!s.empty() || h > 23 || mi > 59 || sec > 59)
        return std::nullopt;
    // 06:00 is 0.25, so day -1 becomes -1.25, the form civilFromOle reads back.
    const double fraction = (h * 3600000.0 + mi * 60000.0 + sec * 1000.0 + ms) / 86400000.0;
    // OLE dates before the base day keep the time as a positive fraction.
    return days < 0 ? days - fraction : days + fraction;
}

} // namespace data::numtext
