#pragma once

// The cell stream that workbook readers (.xls here, .xlsx in the common library) feed.

#include <QString>

namespace office {

enum class CellType { Empty, Number, Text, Bool, Date, Error };

struct CellValue {
    CellType type = CellType::Empty;
    double number = 0;
    QString text;
    bool boolean = false;
};
// Date cells carry the OLE date in number (days since 1899-12-30, 1904 system already converted;
// a duration, shown in an elapsed-time format, its days counted from day 0);
// Error cells their text ("#N/A") in text.

struct SheetRange { // 0-based, inclusive
    int firstRow = 0;
    int lastRow = 65534;
    int firstCol = 0;
    int lastCol = 254;
};

class CellSink {
public:
    virtual ~CellSink() = default;
    // Called in row-major order for every non-empty cell inside the range.
    virtual void cell(int row, int col, const CellValue &value) = 0;
    // Before the cells, when the sheet declares its used area: the rows and columns of the
    // range it covers. A hint for reserving room, not a bound: files may say too much or little.
    virtual void expectSize(int rows, int columns) { (void)rows; (void)columns; }
};

} // namespace office
