#pragma once

// Number and date texts shared by the variant, the recordset and the XML reader. Internal.

#include <cstdint>
#include <optional>
#include <string_view>

#include <QString>

namespace data::numtext {

constexpr int kMaxScale = 18;
std::int64_t pow10(int exponent);   // 0..18

// Optional sign and digits only, no blanks.
std::optional<std::int64_t> parseInt64(std::string_view text);
// Plain decimal ("-12.340"); the result is scaled to `scale` digits, rounding half away from
// zero. Empty optional on bad syntax or overflow.
std::optional<std::int64_t> parseDecimal(std::string_view text, int scale);
// As parseDecimal, keeping the text's own scale (trailing zeros included).
bool parseDecimalNatural(std::string_view text, std::int64_t *unscaled, int *scale);
std::optional<double> parseDouble(std::string_view text);

// Shortest form with up to 15 significant digits ("0.1", "4", "1e+20").
QString formatDouble(double value);
// Exact, trailing zeros after the point removed.
QString formatDecimal(std::int64_t unscaled, int scale);
// Exact with all `scale` digits (for the XML writer).
void appendDecimal(std::string &out, std::int64_t unscaled, int scale);

// Rescales a decimal; rounds half away from zero when digits are dropped. False on overflow.
bool rescale(std::int64_t unscaled, int from, int to, std::int64_t *result);
// Rounding half to even of a double into int64; false when out of range or not finite.
bool roundToInt64(double value, std::int64_t *result);

struct CivilTime
{
    int year, month, day, hour, minute, second, msec;
};
// An OLE date split into its calendar parts, without time zones (fast, for writers).
CivilTime civilFromOle(double days);

// "2019-01-01", "2019-01-01T10:20:30[.fff]", also with a blank for the T. OLE days.
std::optional<double> parseIsoDateTime(std::string_view text);

} // namespace data::numtext
