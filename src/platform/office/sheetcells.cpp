#include "sheetcells_p.h"

#include <algorithm>

#include "numberformats.h"
#include "serialdates.h"

namespace office::biff {

void NumberFormatTable::addFormat(uint16_t index, const QString &text)
{
    m_formats[index] = isDurationFormatText(text) ? NumberKind::Duration
                       : isDateFormatText(text)   ? NumberKind::Date
                                                  : NumberKind::Plain;
}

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
    default: return QStringLiteral("#ERR%1").arg(code);
    }
}

void SheetCells::number(uint32_t row, uint32_t col, uint16_t xf, double value)
{
    if (!inRange(row, col))
        return;
    const NumberKind kind = xf < m_kinds.size() ? m_kinds[xf] : NumberKind::Plain;
    switch (kind) {
    case NumberKind::Plain:
        m_cells.push_back({key(row, col), CellType::Number, false, 0, value});
        break;
    case NumberKind::Date:
        m_cells.push_back({key(row, col), CellType::Date, false, 0, excelSerialToOleDate(value, m_date1904)});
        break;
    case NumberKind::Duration: // a length of time, counted from the OLE dates' day 0
        m_cells.push_back({key(row, col), CellType::Date, false, 0, value});
        break;
    }
}

void SheetCells::text(uint32_t row, uint32_t col, const QString &text)
{
    if (!inRange(row, col) || text.isEmpty())
        return;
    m_cells.push_back({key(row, col), CellType::Text, true, uint32_t(m_texts.size()), 0});
    m_texts.push_back(text);
}

void SheetCells::sharedText(uint32_t row, uint32_t col, uint32_t index, bool empty)
{
    if (inRange(row, col) && !empty)
        m_cells.push_back({key(row, col), CellType::Text, false, index, 0});
}

void SheetCells::boolean(uint32_t row, uint32_t col, bool value)
{
    if (inRange(row, col))
        m_cells.push_back({key(row, col), CellType::Bool, false, 0, double(value)});
}

void SheetCells::error(uint32_t row, uint32_t col, uint8_t code)
{
    if (!inRange(row, col))
        return;
    m_cells.push_back({key(row, col), CellType::Error, true, uint32_t(m_texts.size()), 0});
    m_texts.push_back(errorText(code));
}

void SheetCells::handTo(CellSink &sink, const std::vector<QString> &shared)
{
    // Writers keep cells in row order, but nothing forces them to.
    const auto byKey = [](const Found &a, const Found &b) { return a.key < b.key; };
    if (!std::is_sorted(m_cells.begin(), m_cells.end(), byKey))
        std::stable_sort(m_cells.begin(), m_cells.end(), byKey);
    CellValue value;
    for (size_t i = 0; i < m_cells.size(); ++i) {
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
            value.text = c.ownText ? m_texts[c.index] : shared[c.index];
            break;
        case CellType::Bool:
            value.boolean = c.number != 0;
            break;
        default:
            value.number = c.number;
            break;
        }
        sink.cell(int(c.key >> 16), int(c.key & 0xFFFF), value);
    }
}

} // namespace office::biff
