#pragma once

#include <cstdint>

#include <QString>

namespace zkcommon {

// How a cell with this number format shows its number: plain, as a date or a time of day, or
// as elapsed time ([h]:mm and the like: a length of time, its days kept, no calendar).
enum class NumberShown : std::uint8_t { Number, Date, Duration };

// formatCode is the workbook's own code for the id, empty when it only names a built-in one.
NumberShown numberShownBy(int numFmtId, const QString &formatCode);

} // namespace zkcommon
