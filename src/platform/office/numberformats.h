#pragma once

// Whether a cell's number format shows a date or time: that is how a workbook marks date cells.

#include <QString>

#include "office_global.h"

namespace office {

// Built-in formats by index, as the BIFF8 format tables define them (the CJK ones included).
ZKOFFICE_EXPORT bool isBuiltinDateFormat(int index);
// A format text shows a date when a date or time token stands outside quotes, escapes and
// bracketed sections ([Red], [$-804]); elapsed-time sections such as [h] count as time.
ZKOFFICE_EXPORT bool isDateFormatText(const QString &format);

// Elapsed-time formats ([h]:mm, [mm]:ss, built-in 46) show a length of time: their days are kept
// as counted, with no calendar around them.
ZKOFFICE_EXPORT bool isBuiltinDurationFormat(int index);
ZKOFFICE_EXPORT bool isDurationFormatText(const QString &format);

} // namespace office
