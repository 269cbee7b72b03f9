#include "recordsetbuilder.h"

#include <cmath>

namespace zkcommon {

namespace {

constexpr double kEndOfExcelDates = 2958466; // 10000-01-01 as an OLE date

} // namespace

RecordsetBuilder::RecordsetBuilder(const office::SheetRange &range, bool header)
    : m_range(range), m_header(header)
{
}

RecordsetBuilder::~RecordsetBuilder() = default;

data::Variant RecordsetBuilder::toVariant(const office::CellValue &value)
{
    switch (value.type) {
    case office::CellType::Empty:
        return data::Variant::null();
    case office::CellType::Number: {
        const double d = value.number;
        // No workbook holds NaN or infinity as a number; Excel shows such a cell as #NUM!.
        if (!std::isfinite(d))
            return data::Variant(QStringLiteral("#NUM!"));
        // 2^63 is exactly representable; everything below it in magnitude converts safely.
        if (std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return data::Variant(std::int64_t(d));
        return data::Variant(d);
    }
    case office::CellType::Text:
    case office::CellType::Error:
        return data::Variant(value.text);
    case office::CellType::Bool:
        return data::Variant(value.boolean);
    case office::CellType::Date:
        // Excel's dates end on 9999-12-31 and begin at day 0; outside them it shows no date
        // ("####"), and the cell's number is what it holds.
        if (!(value.number >= 0 && value.number < kEndOfExcelDates)) {
            office::CellValue number = value;
            number.type = office::CellType::Number;
            return toVariant(number);
        }
        return data::Variant::oleDate(value.number);
    }
    return data::Variant::null();
}

void RecordsetBuilder::cell(int row, int col, const office::CellValue &value)
{
    if (value.type == office::CellType::Empty || row < m_range.firstRow || row > m_range.lastRow
        || col < m_range.firstCol || col > m_range.lastCol)
        return;
    const auto r = std::size_t(row - m_range.firstRow);
    const int c = col - m_range.firstCol;
    if (m_rows.size() <= r)
        m_rows.resize(r + 1);
    auto &cells = m_rows[r];
    if (int(cells.size()) <= c)
        cells.resize(std::size_t(c) + 1, data::Variant::null());
    cells[std::size_t(c)] = toVariant(value);
    m_lastCol = std::max(m_lastCol, c);
}

std::unique_ptr<data::Recordset> RecordsetBuilder::take()
{
    const int columns = std::max(m_lastCol + 1, 1);
    std::vector<data::FieldDef> fields{std::size_t(columns)};
    for (int i = 0; i < columns; ++i) {
        fields[std::size_t(i)].name = QStringLiteral("F%1").arg(i + 1);
        fields[std::size_t(i)].type = data::FieldType::Variant;
    }
    std::size_t first = 0;
    if (m_header && !m_rows.empty()) {
        // Blank or repeated titles keep their F name, as the Excel provider does.
        const auto &titles = m_rows.front();
        for (std::size_t i = 0; i < titles.size(); ++i) {
            const QString title = titles[i].isNull() ? QString() : titles[i].toString();
            bool taken = title.isEmpty();
            for (std::size_t j = 0; j < i && !taken; ++j)
                taken = fields[j].name.compare(title, Qt::CaseInsensitive) == 0;
            if (!taken)
                fields[i].name = title;
        }
        first = 1;
    }
    auto recordset = std::make_unique<data::Recordset>(std::move(fields));
    recordset->reserve(int(m_rows.size() - std::min(first, m_rows.size())));
    for (std::size_t r = first; r < m_rows.size(); ++r)
        recordset->appendRow(std::move(m_rows[r]));
    m_rows.clear();
    m_lastCol = -1;
    recordset->moveFirst();
    return recordset;
}

} // namespace zkcommon
