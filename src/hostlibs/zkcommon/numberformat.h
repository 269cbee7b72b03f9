#pragma once

#include <QString>

namespace zkcommon {

// Whether a cell with this number format shows its number as a date or a time.
// formatCode is the workbook's own code for the id, empty when it only names a built-in one.
bool isDateFormat(int numFmtId, const QString &formatCode);

} // namespace zkcommon
