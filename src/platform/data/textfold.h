#pragma once

// Letter-case folding on UTF-16 code units, for filters, sorts and locate. Internal.

#include <cstddef>
#include <string_view>

namespace data::textfold {

char16_t fold(char16_t c);
// -1, 0, 1 without regard to letter case.
int compare(std::u16string_view a, std::u16string_view b);
bool equal(std::u16string_view a, std::u16string_view b, bool caseInsensitive);
// needle must already be folded.
bool startsWith(std::u16string_view text, std::u16string_view foldedNeedle);
bool endsWith(std::u16string_view text, std::u16string_view foldedNeedle);
bool contains(std::u16string_view text, std::u16string_view foldedNeedle);
std::u16string folded(std::u16string_view text);
std::size_t hash(std::u16string_view text, bool caseInsensitive);

} // namespace data::textfold
