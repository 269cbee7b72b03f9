#pragma once

// What the BIFF readers share: how each XF shows a number, and the cells of one worksheet as
// the records give them, handed on to a sink in row-major order.

#include <cstdint>
#include <map>
#include <vector>

#include <QByteArrayView>
#include <QString>

#include "workbookcells.h"

namespace office::biff {

enum class NumberKind : uint8_t { Plain, Date, Duration };

class NumberFormatTable
{
public:
    void addFormat(uint16_t index, const QString &text);
    void addXf(uint16_t format) { m_xfFormats.push_back(format); }
    // builtIns: whether a format index without a FORMAT record means Excel's built-in format of
    // that number (BIFF5 on; before it, formats are numbered as their records come).
    std::vector<NumberKind> xfKinds(bool builtIns) const;
    // By format number instead, for Excel 2.0 files, whose cells name their format directly.
    std::vector<NumberKind> formatKinds(int count) const;
    bool hasXfs() const { return !m_xfFormats.empty(); }

private:
    std::map<uint16_t, NumberKind> m_formats;
    std::vector<uint16_t> m_xfFormats;
};

// "#DIV/0!" and the other error values by their BIFF code.
QString errorText(uint8_t code);

// A first walk over a worksheet's records, from its BOF: whether its cells come in row-major
// order, each once, in a sheet that ends (then they can go to the sink as they are read,
// holding none), and the used area its DIMENSIONS record declares. oldBofs: BOF records of
// BIFF2-4 open substreams too.
struct SheetScan {
    bool inOrder = true;
    int firstRow = -1, lastRow = -1, firstCol = -1, lastCol = -1; // from DIMENSIONS, inclusive
};
SheetScan scanSheet(QByteArrayView stream, qsizetype offset, bool oldBofs);

class SheetCells
{
public:
    // With scan.inOrder each cell goes to the sink at once; otherwise they are gathered and go
    // sorted in finish(). shared: the shared strings that sharedText() indexes.
    SheetCells(const SheetRange &range, const std::vector<NumberKind> &xfKinds, bool date1904,
               const std::vector<QString> &shared, CellSink &sink, const SheetScan &scan);

    bool inRange(uint32_t row, uint32_t col) const
    {
        // A MULRK run may count its columns past 65535, where the cell key would wrap.
        return col <= 0xFFFF && int(row) >= m_range.firstRow && int(row) <= m_range.lastRow
               && int(col) >= m_range.firstCol && int(col) <= m_range.lastCol;
    }
    // Each of these drops a cell outside the range; empty texts are empty cells.
    void number(uint32_t row, uint32_t col, uint16_t xf, double value);
    void text(uint32_t row, uint32_t col, const QString &text);
    // An index the caller has checked against the shared strings.
    void sharedText(uint32_t row, uint32_t col, uint32_t index, bool empty);
    void boolean(uint32_t row, uint32_t col, bool value);
    void error(uint32_t row, uint32_t col, uint8_t code);

    // The gathered cells in row-major order; of two records for one cell the later wins.
    void finish();

private:
    // Texts stay indexes until the cell is handed on.
    struct Found {
        uint32_t key; // row << 16 | column: the sort order of the sink
        CellType type;
        bool ownText; // index into texts, else into the shared strings
        uint32_t index;
        double number;
    };
    static uint32_t key(uint32_t row, uint32_t col) { return row << 16 | col; }
    void add(uint32_t row, uint32_t col, CellType type, double number, const QString *text);

    SheetRange m_range;
    const std::vector<NumberKind> &m_kinds;
    bool m_date1904;
    const std::vector<QString> &m_shared;
    CellSink &m_sink;
    bool m_direct;
    CellValue m_value; // the one handed on, reused
    std::vector<Found> m_cells;
    std::vector<QString> m_texts;
};

} // namespace office::biff
