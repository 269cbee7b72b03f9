#pragma once

#include <optional>

#include <QString>

#include "office/workbookcells.h"

namespace zkcommon {

// What "select * from [SHEET$RANGE]" asks for. An empty sheet means the first sheet; a
// missing range means the whole sheet (within the format's limits, applied by the reader).
struct WorkbookQuery
{
    QString sheet;
    office::SheetRange range;
    bool wholeSheet = false;
};

// Parses the query; nullopt with *error set (Chinese, for the operator) when it is not of
// that form or its range cannot be read.
std::optional<WorkbookQuery> parseWorkbookQuery(const QString &query, QString *error);

// The largest row and column index (0-based) a sheet can have: .xlsx 1048576 × 16384.
constexpr int kMaxXlsxRow = 1048575;
constexpr int kMaxXlsxCol = 16383;

} // namespace zkcommon
