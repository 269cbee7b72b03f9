/*
 * Turns the text of one XML attribute into a typed cell of a column. storeValue picks the parser
 * by the column's type, checks the result and writes it at the row's index; text goes through
 * appendUtf8 into a buffer the column's rows share. A value that does not fit leaves through
 * badValue and fail as a ReadError naming the row and field.
 */
#include "adoxml_p.h"

#include <limits>
#include <optional>

#include "numerictext.h"

namespace data::adoxml {

// Callers rely on this not returning: storeValue dereferences its parsed value right after the
// check that calls badValue.
void fail(const QString &message)
{
    throw ReadError{message};
}

namespace {

// UTF-8 to UTF-16 straight into the column's buffer; bad sequences become U+FFFD.
void appendUtf8(std::vector<char16_t> &out, std::string_view text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *const end = p + text.size();
    while (p < end) {
        const unsigned c = *p;
        if (c < 0x80) {
            out.push_back(char16_t(c));
            ++p;
            continue;
        }
        unsigned cp = 0;
        int extra = 0;
        // The lead byte tells how many continuation bytes follow, and each adds six bits: E4 B8 AD
        // gives 4, then 0x138, then 0x4E2D.
        if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; extra = 3; }
        else { out.push_back(u'\xFFFD'); ++p; continue; }
        int i = 1;
        for (; i <= extra; ++i) {
            if (p + i >= end || (p[i] & 0xC0) != 0x80)
                break;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // Besides broken sequences this refuses surrogates, values past U+10FFFF and overlong
        // forms, such as C0 80 for zero.
        if (i <= extra || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)
            || (extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000)) {
            out.push_back(u'\xFFFD');
            // The byte that broke the sequence is not skipped but read afresh: E4 B8 41 gives one
            // U+FFFD and then "A".
            p += i;   // skip what was read of the bad sequence
            continue;
        }
        p += extra + 1;
        if (cp >= 0x10000) {
            // Characters above U+FFFF need a surrogate pair: U+1F600 leaves 0xF600, which gives
            // D83D and DE00.
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
}

// Plain decimal digits with an optional minus, as the server writes its integers; anything
// else takes the general parser.
std::optional<std::int64_t> parseInteger(std::string_view sv)
{
    const bool negative = !sv.empty() && sv.front() == '-';
    const std::string_view digits = negative ? sv.substr(1) : sv;
    // Eighteen digits cannot overflow 64 bits, so the loop needs no check; longer texts and a lone
    // minus go to the general parser.
    if (digits.empty() || digits.size() > 18)
        return numtext::parseInt64(sv);
    std::int64_t v = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return numtext::parseInt64(sv);
        v = v * 10 + (c - '0');
    }
    return negative ? -v : v;
}

[[noreturn]] void badValue(int row, const FieldDef &f, std::string_view value, const char *what)
{
    // The three texts go in with one arg call, so a "%1" inside the value is not taken for a
    // placeholder. The value is cut to 64 characters to keep the message short.
    fail(QStringLiteral("第 %1 行字段“%2”：“%3”不是%4")
             .arg(row)
             .arg(f.name, QString::fromUtf8(value.data(), qsizetype(value.size())).left(64), QString::fromUtf8(what)));
}

} // namespace

// The column must already have room for the row, as the per-row arrays are indexed and not grown
// here.
void storeValue(detail::Column &col, const FieldDef &f, int row, int rowNumber, std::string_view sv)
{
    const auto r = std::size_t(row);
    switch (col.type) {
    case FieldType::Integer: {
        const auto v = parseInteger(sv);
        if (!v || *v < std::numeric_limits<std::int32_t>::min() || *v > std::numeric_limits<std::int32_t>::max())
            badValue(rowNumber, f, sv, "整数");
        col.ints[r] = *v;
        break;
    }
    case FieldType::BigInt: {
        const auto v = parseInteger(sv);
        if (!v)
            badValue(rowNumber, f, sv, "整数");
        col.ints[r] = *v;
        break;
    }
    case FieldType::Decimal: {
        const auto v = numtext::parseDecimal(sv, col.scale);
        if (!v)
            badValue(rowNumber, f, sv, "范围内的数值");
        col.ints[r] = *v;
        break;
    }
    case FieldType::Boolean:
        // The comparison is exact, so "TRUE" is refused; -1 is accepted as true.
        if (sv == "True" || sv == "true" || sv == "1" || sv == "-1")
            col.ints[r] = 1;
        else if (sv == "False" || sv == "false" || sv == "0")
            col.ints[r] = 0;
        else
            badValue(rowNumber, f, sv, "布尔值");
        break;
    case FieldType::Float: {
        const auto v = numtext::parseDouble(sv);
        if (!v)
            badValue(rowNumber, f, sv, "数字");
        col.reals[r] = *v;
        break;
    }
    case FieldType::Date:
    case FieldType::DateTime: {
        const auto v = numtext::parseIsoDateTime(sv);
        if (!v)
            badValue(rowNumber, f, sv, "日期");
        col.reals[r] = *v;
        break;
    }
    case FieldType::Variant:
        col.variants.set(r, Variant(QString::fromUtf8(sv.data(), qsizetype(sv.size()))));
        break;
    case FieldType::Text: {
        // The offset is taken before appending: with 3 units in the buffer, "ab" gets start 3 and
        // length 2. The size check keeps both within 32 bits.
        const std::size_t at = col.chars.size();
        appendUtf8(col.chars, sv);
        if (col.chars.size() > std::numeric_limits<std::uint32_t>::max())
            fail(QStringLiteral("字段“%1”：文本过多").arg(f.name));
        col.start[r] = std::uint32_t(at);
        col.length[r] = std::uint32_t(col.chars.size() - at);
        break;
    }
    }
    // Reached only after a value was stored, as failures throw earlier; an empty text therefore
    // counts as a value and not as Null.
    col.nulls[r] = 0;
}

} // namespace data::adoxml
