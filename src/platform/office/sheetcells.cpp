/*
 * Turns decoded cell records into typed values for a sink, limited to the range asked for.
 * NumberFormatTable reduces each XF to plain number, date or duration, and SheetCells uses that
 * kind to convert a cell's number. scanSheet() runs ahead of the reading to learn whether the
 * cells stand in strictly rising order. If they do, SheetCells passes each one on at once;
 * otherwise it gathers them, and they reach the sink only when finish() is called after the last
 * one.
 */
#include "sheetcells_p.h"

#include <algorithm>

#include "biffrecords_p.h"
#include "numberformats.h"
#include "serialdates.h"

namespace office::biff {

void NumberFormatTable::addFormat(uint16_t index, const QString &text)
{
    // Durations are tested first because isDateFormatText() accepts them too: "[h]:mm" passes both
    // tests and must become Duration.
    m_formats[index] = isDurationFormatText(text) ? NumberKind::Duration
                       : isDateFormatText(text)   ? NumberKind::Date
                                                  : NumberKind::Plain;
}

// The result is indexed by XF number, in the order of the addXf() calls. A format text from the
// file wins over the built-in meaning of its number. With builtIns false, number 14 without a text
// is Plain, not a date.
std::vector<NumberKind> NumberFormatTable::xfKinds(bool builtIns) const
{
    std::vector<NumberKind> kinds;
    kinds.reserve(m_xfFormats.size());
    for (uint16_t f : m_xfFormats) {
        const auto it = m_formats.find(f);
        if (it != m_formats.end())
            kinds.push_back(it->second);
        else if (builtIns && isBuiltinDurationFormat(f))
            kinds.push_back(NumberKind::Duration);
        else if (builtIns && isBuiltinDateFormat(f))
            kinds.push_back(NumberKind::Date);
        else
            kinds.push_back(NumberKind::Plain);
    }
    return kinds;
}

// For cells that name a format directly: the result is indexed by format number, and numbers
// without a text stay Plain.
std::vector<NumberKind> NumberFormatTable::formatKinds(int count) const
{
    std::vector<NumberKind> kinds(size_t(count), NumberKind::Plain);
    for (const auto &[index, kind] : m_formats)
        if (index < count)
            kinds[index] = kind;
    return kinds;
}

QString errorText(uint8_t code)
{
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    case 0x2A: return QStringLiteral("#N/A");
    case 0x2B: return QStringLiteral("#GETTING_DATA");
    // An unknown code stays visible in decimal: 0x2C gives "#ERR44".
    default: return QStringLiteral("#ERR%1").arg(code);
    }
}

// The offset must be that of the sheet's BOF; reading it puts the walk at depth 1. Substreams
// nested in the sheet raise the depth, and their records are passed over until their own EOF.
SheetScan scanSheet(QByteArrayView stream, qsizetype offset, bool oldBofs)
{
    // The records a cell can come from, in any BIFF version; a record that turns out to hold
    // none (an empty text) only makes the check stricter.
    const auto isCell = [](uint16_t id) {
        switch (id) {
        case 0x0002: case 0x0003: case 0x0004: case 0x0005: case 0x0006: case 0x00D6: case 0x00FD:
        case 0x0203: case 0x0204: case 0x0205: case 0x0206: case 0x027E: case 0x0406:
            return true;
        default:
            return false;
        }
    };
    SheetScan scan;
    RecordWalker walker(stream, offset);
    RecordView r;
    if (!walker.next(&r))
        return scan;
    int64_t last = -1;
    int depth = 1;
    while (depth > 0 && walker.next(&r)) {
        if (isBof(r.id, oldBofs)) {
            ++depth;
        } else if (r.id == Eof) {
            --depth;
        } else if (depth != 1 || r.size < 4) {
            continue;
        } else if (isCell(r.id) || r.id == MulRk) {
            const uint32_t row = bytes::u16(r.data), col = bytes::u16(r.data + 2);
            uint32_t lastCol = col;
            if (r.id == MulRk)
                lastCol = std::min<uint32_t>(0xFFFF, col + uint32_t(std::max(0, (r.size - 6) / 6)) - 1);
            // Row and column form one number, so row 2, column 3 is 131075. An equal key counts as
            // out of order too, because only the gathered way can drop a duplicate. Starting from
            // -1 lets row 0, column 0 pass.
            if (int64_t(row << 16 | col) <= last) {
                scan.inOrder = false;
                break;
            }
            last = int64_t(row << 16 | std::max(col, lastCol));
        } else if (r.id == Dimensions && r.size >= 14) { // BIFF8: 32-bit rows
            // The record's last row and column are one past the end, hence the -1. The row is
            // capped at 1048576 before it becomes an int.
            scan.firstRow = int(bytes::u32(r.data));
            scan.lastRow = int(std::min<uint32_t>(bytes::u32(r.data + 4), 1u << 20)) - 1;
            scan.firstCol = bytes::u16(r.data + 8);
            scan.lastCol = bytes::u16(r.data + 10) - 1;
        } else if ((r.id == Dimensions || r.id == 0x0000) && r.size >= 8) {
            scan.firstRow = bytes::u16(r.data);
            scan.lastRow = bytes::u16(r.data + 2) - 1;
            scan.firstCol = bytes::u16(r.data + 4);
            scan.lastCol = bytes::u16(r.data + 6) - 1;
        }
    }
    // A sheet cut short is refused; gathered, none of its cells reach the sink before that.
    if (depth > 0)
        scan.inOrder = false;
    return scan;
}

SheetCells::SheetCells(const SheetRange &range, const std::vector<NumberKind> &xfKinds, bool date1904,
                       const std::vector<QString> &shared, CellSink &sink, const SheetScan &scan)
    : m_range(range), m_kinds(xfKinds), m_date1904(date1904), m_shared(shared), m_sink(sink),
      m_direct(scan.inOrder)
{
    // The size hint is the overlap of the sheet's stated extent and the range: rows 0 to 99
    // against 10 to 19 give 10. Without an overlap no hint is given.
    const int rows = std::min(scan.lastRow, range.lastRow) - std::max(scan.firstRow, range.firstRow) + 1;
    const int cols = std::min(scan.lastCol, range.lastCol) - std::max(scan.firstCol, range.firstCol) + 1;
    if (scan.firstRow >= 0 && rows > 0 && cols > 0)
        sink.expectSize(rows, cols);
}

// The callers have checked the range already. text is null for cells without one.
void SheetCells::add(uint32_t row, uint32_t col, CellType type, double number, const QString *text)
{
    if (!m_direct) {
        if (text) {
            // The index is taken before the text is appended, so it is the text's place in
            // m_texts; the true marks it as not being a shared string.
            m_cells.push_back({key(row, col), type, true, uint32_t(m_texts.size()), number});
            m_texts.push_back(*text);
        } else {
            m_cells.push_back({key(row, col), type, false, 0, number});
        }
        return;
    }
    // m_value is reused from cell to cell, so each field is set anew, or a number would carry the
    // text of the cell before it.
    m_value.type = type;
    m_value.number = type == CellType::Bool ? 0 : number;
    m_value.boolean = type == CellType::Bool && number != 0;
    if (text)
        m_value.text = *text;
    else
        m_value.text.clear();
    m_sink.cell(int(row), int(col), m_value);
}

void SheetCells::number(uint32_t row, uint32_t col, uint16_t xf, double value)
{
    if (!inRange(row, col))
        return;
    // An XF number beyond the table counts as Plain, so the cell keeps its number.
    switch (xf < m_kinds.size() ? m_kinds[xf] : NumberKind::Plain) {
    case NumberKind::Plain:
        add(row, col, CellType::Number, value, nullptr);
        break;
    case NumberKind::Date:
        // Serial 45 becomes 46 in the 1900 system and 1507 in the 1904 one.
        add(row, col, CellType::Date, excelSerialToOleDate(value, m_date1904), nullptr);
        break;
    case NumberKind::Duration: // a length of time, counted from the OLE dates' day 0
        // The date system does not matter here: 1.5 under "[h]:mm" stays 1.5, which is 36 hours.
        add(row, col, CellType::Date, value, nullptr);
        break;
    }
}

void SheetCells::text(uint32_t row, uint32_t col, const QString &text)
{
    if (inRange(row, col) && !text.isEmpty())
        add(row, col, CellType::Text, 0, &text);
}

// The index must lie within the shared strings. When gathering, only the index is kept and
// finish() looks the text up.
void SheetCells::sharedText(uint32_t row, uint32_t col, uint32_t index, bool empty)
{
    if (!inRange(row, col) || empty)
        return;
    if (m_direct)
        add(row, col, CellType::Text, 0, &m_shared[index]);
    else
        m_cells.push_back({key(row, col), CellType::Text, false, index, 0});
}

void SheetCells::boolean(uint32_t row, uint32_t col, bool value)
{
    if (inRange(row, col))
        add(row, col, CellType::Bool, double(value), nullptr);
}

void SheetCells::error(uint32_t row, uint32_t col, uint8_t code)
{
    if (!inRange(row, col))
        return;
    const QString text = errorText(code);
    add(row, col, CellType::Error, 0, &text);
}

void SheetCells::finish()
{
    if (m_direct)
        return;
    // Writers keep cells in row order, but nothing forces them to.
    const auto byKey = [](const Found &a, const Found &b) { return a.key < b.key; };
    std::stable_sort(m_cells.begin(), m_cells.end(), byKey);
    CellValue &value = m_value;
    for (size_t i = 0; i < m_cells.size(); ++i) {
        // The stable sort keeps records of the same cell in stream order, and all but the last are
        // skipped: of two values for one cell, the later one reaches the sink.
        const Found &c = m_cells[i];
        if (i + 1 < m_cells.size() && m_cells[i + 1].key == c.key)
            continue;
        value.type = c.type;
        value.number = 0;
        value.boolean = false;
        value.text.clear();
        switch (c.type) {
        case CellType::Text:
        case CellType::Error:
            value.text = c.ownText ? m_texts[c.index] : m_shared[c.index];
            break;
        case CellType::Bool:
            value.boolean = c.number != 0;
            break;
        default:
            value.number = c.number;
            break;
        }
        // Undoes the key: 131075 is row 2, column 3, both counted from 0.
        m_sink.cell(int(c.key >> 16), int(c.key & 0xFFFF), value);
    }
    m_cells.clear();
    m_texts.clear();
}

} // namespace office::biff
