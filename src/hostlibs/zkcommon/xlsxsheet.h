#pragma once

#include <vector>

#include <QString>

#include "numberformat.h"
#include "office/workbookcells.h"
#include "xmlscanner.h"

namespace zkcommon {

class TextBudget;
class ZipArchive;

struct XlsxSheetContext
{
    const std::vector<QString> &sharedStrings;
    const std::vector<NumberShown> &styles;
    bool date1904 = false;
    TextBudget &budget;
};

// Streams one worksheet part and hands the cells inside the range to the sink in row-major
// order, telling it first the size the sheet declares. Reading stops at the first row past the range, so the rest of a large sheet is never
// decompressed.
bool readXlsxSheet(ZipArchive &archive, const QString &part, const office::SheetRange &range,
                   const XlsxSheetContext &context, office::CellSink &sink, QString *error,
                   XmlReading reading = XmlReading::Scanner);

// Excel's serial day number in the workbook's date system as an OLE date.
double excelSerialToOleDate(double serial, bool date1904);

} // namespace zkcommon
