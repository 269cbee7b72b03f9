#pragma once

// The walk over one worksheet's records and the cell records that BIFF3 to BIFF8 lay out alike.

#include <cstdint>

#include <QString>

#include "biffrecords_p.h"
#include "sheetcells_p.h"

namespace office::biff {

// The records of a worksheet substream after its BOF, leaving out those of the chart
// substreams embedded in it (each its own BOF ... EOF); ends at the sheet's EOF.
class SheetRecords
{
public:
    // oldBofs: BIFF2-4 BOF records open substreams too.
    SheetRecords(RecordWalker &walker, bool oldBofs) : m_walker(walker), m_oldBofs(oldBofs) {}

    bool next(RecordView *r);
    // The sheet's EOF was reached.
    bool ended() const { return m_depth == 0; }
    // The stream ends inside the sheet, in the middle of a record.
    bool truncated() const { return !ended() && m_walker.truncated(); }

private:
    RecordWalker &m_walker;
    bool m_oldBofs;
    int m_depth = 1;
};

// The STRING record follows its formula, with at most ARRAY, SHRFMLA or TABLE between.
inline bool keepsPendingString(uint16_t id)
{
    return id == String || id == Array || id == ShrFmla || id == Table;
}

enum class CellRecord { Other, Taken, TooShort };

// A NUMBER, RK, MULRK or BOOLERR record into the cells; Other for any other record.
CellRecord takeValueCell(const RecordView &r, SheetCells &cells);

// A formula's cached result, the 8 bytes at `result`, into the cells; true when it is a text,
// which the STRING record after the formula holds.
bool takeFormulaResult(SheetCells &cells, uint32_t row, uint32_t col, uint16_t xf, const unsigned char *result);

// After the walk: the cells to the sink, or false with the error when the stream ended
// inside the sheet.
bool finishSheet(const SheetRecords &records, SheetCells &cells, const QString &sheetName, QString *error);

} // namespace office::biff
