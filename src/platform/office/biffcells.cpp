/*
 * Walks the records of one worksheet and turns them into cells. The caller draws records from
 * SheetRecords::next(), offers them to takeValueCell(), and can pass a formula's cached result to
 * takeFormulaResult(). finishSheet() comes last, as it needs to know how the walk ended.
 */
#include "biffcells_p.h"

#include "biffbook_p.h"

namespace office::biff {

using bytes::u16;
using bytes::u32;

// The depth starts at 1 for the sheet itself. An embedded BOF raises it and its EOF lowers it, so
// records in between are skipped; the sheet's own EOF brings it to 0 and stops the walk before
// another record is read.
bool SheetRecords::next(RecordView *r)
{
    while (m_depth > 0 && m_walker.next(r)) {
        if (isBof(r->id, m_oldBofs))
            ++m_depth;
        else if (r->id == Eof)
            --m_depth;
        else if (m_depth == 1)
            return true;
    }
    return false;
}

CellRecord takeValueCell(const RecordView &r, SheetCells &cells)
{
    const unsigned char *p = r.data;
    switch (r.id) {
    case Number:
        if (r.size < 14)
            return CellRecord::TooShort;
        cells.number(u16(p), u16(p + 2), u16(p + 4), bytes::f64(p + 6));
        return CellRecord::Taken;
    case Rk:
        if (r.size < 10)
            return CellRecord::TooShort;
        cells.number(u16(p), u16(p + 2), u16(p + 4), decodeRk(u32(p + 6)));
        return CellRecord::Taken;
    case MulRk: {
        if (r.size < 6)
            return CellRecord::TooShort;
        const uint32_t row = u16(p);
        const uint32_t first = u16(p + 2);
        // Besides the pairs of 6 bytes there are row, first column and last column, 6 in all: a
        // body of 18 bytes holds (18 - 6) / 6 = 2 cells. The last column isn't read.
        const int n = (r.size - 6) / 6;
        for (int i = 0; i < n; ++i)
            cells.number(row, first + uint32_t(i), u16(p + 4 + 6 * i), decodeRk(u32(p + 6 + 6 * i)));
        return CellRecord::Taken;
    }
    case BoolErr:
        if (r.size < 8)
            return CellRecord::TooShort;
        if (p[7])
            cells.error(u16(p), u16(p + 2), p[6]);
        else
            cells.boolean(u16(p), u16(p + 2), p[6] != 0);
        return CellRecord::Taken;
    default:
        return CellRecord::Other;
    }
}

bool takeFormulaResult(SheetCells &cells, uint32_t row, uint32_t col, uint16_t xf, const unsigned char *result)
{
    // With 0xFFFF on top the 8 bytes would be a NaN, so the mark can't clash with an ordinary
    // number. Byte 0 then gives the kind; for kinds other than 0, 1 and 2 no cell is added.
    if (u16(result + 6) != 0xFFFF)
        cells.number(row, col, xf, bytes::f64(result));
    else if (result[0] == 0)
        return true;
    else if (result[0] == 1)
        cells.boolean(row, col, result[2] != 0);
    else if (result[0] == 2)
        cells.error(row, col, result[2]);
    return false;
}

bool finishSheet(const SheetRecords &records, SheetCells &cells, const QString &sheetName, QString *error)
{
    if (records.truncated()) {
        *error = damaged(QStringLiteral("工作表“%1”被截断").arg(sheetName));
        return false;
    }
    cells.finish();
    return true;
}

} // namespace office::biff
