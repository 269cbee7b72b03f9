/*
 * Compares, searches and hashes UTF-16 text one code unit at a time, with fold() as the single
 * rule for letter case. Folding maps one unit to one unit, so a text keeps its length, which
 * equal() and the searches rely on.
 */
#include "textfold.h"

#include <QChar>

namespace data::textfold {

char16_t fold(char16_t c)
{
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    // Half of a surrogate pair is no character by itself, so letters outside the basic plane keep
    // their case.
    if (QChar::isSurrogate(c))
        return c;
    return char16_t(QChar::toCaseFolded(char32_t(c)));
}

int compare(std::u16string_view a, std::u16string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] == b[i])
            continue;
        const char16_t x = fold(a[i]);
        const char16_t y = fold(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // With a common prefix the shorter text comes first: "ab" before "abc".
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

bool equal(std::u16string_view a, std::u16string_view b, bool caseInsensitive)
{
    if (a.size() != b.size())
        return false;
    return caseInsensitive ? compare(a, b) == 0 : a == b;
}

namespace {

bool matchesAt(std::u16string_view text, std::size_t at, std::u16string_view needle)
{
    for (std::size_t i = 0; i < needle.size(); ++i)
        if (fold(text[at + i]) != needle[i])
            return false;
    return true;
}

} // namespace

bool startsWith(std::u16string_view text, std::u16string_view needle)
{
    return text.size() >= needle.size() && matchesAt(text, 0, needle);
}

bool endsWith(std::u16string_view text, std::u16string_view needle)
{
    return text.size() >= needle.size() && matchesAt(text, text.size() - needle.size(), needle);
}

bool contains(std::u16string_view text, std::u16string_view needle)
{
    if (needle.empty())
        return true;
    if (text.size() < needle.size())
        return false;
    const char16_t first = needle[0];
    // The size test above keeps this unsigned subtraction from wrapping. For "ab" in "cab" it is
    // 1, the last possible start.
    const std::size_t last = text.size() - needle.size();
    for (std::size_t i = 0; i <= last; ++i)
        if (fold(text[i]) == first && matchesAt(text, i, needle))
            return true;
    return false;
}

std::u16string folded(std::u16string_view text)
{
    std::u16string out(text);
    for (char16_t &c : out)
        c = fold(c);
    return out;
}

// Texts that equal() accepts hash alike only when both calls use the same caseInsensitive flag.
std::size_t hash(std::u16string_view text, bool caseInsensitive)
{
    // FNV-1a over the (folded) code units.
    std::size_t h = 1469598103934665603ULL;
    for (char16_t c : text) {
        h ^= caseInsensitive ? fold(c) : c;
        h *= 1099511628211ULL;
    }
    return h;
}

} // namespace data::textfold
