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

void RecordsetBuilder::expectSize(int rows, int columns)
{
    // A declared size only reserves room, and never more than a sheet of 65,536 rows by 32
    // columns: a small file that claims the whole grid costs nothing.
    constexpr std::size_t kMostCells = std::size_t(1) << 21;
    if (rows <= 0 || columns <= 0)
        return;
    const std::size_t records = std::size_t(rows) - (m_header ? 1 : 0);
    m_reserve = std::min(records, kMostCells / std::size_t(columns));
    for (auto &column : m_columns)
        column.reserve(m_reserve);
}

void RecordsetBuilder::cell(int row, int col, const office::CellValue &value)
{
    if (value.type == office::CellType::Empty || row < m_range.firstRow || row > m_range.lastRow
        || col < m_range.firstCol || col > m_range.lastCol)
        return;
    const auto c = std::size_t(col - m_range.firstCol);
    if (m_header && row == m_range.firstRow) {
        if (m_titles.size() <= c)
            m_titles.resize(c + 1, data::Variant::null());
        m_titles[c] = toVariant(value);
        return;
    }
    const auto r = std::size_t(row - m_range.firstRow - (m_header ? 1 : 0));
    if (m_columns.size() <= c) {
        const std::size_t old = m_columns.size();
        m_columns.resize(c + 1);
        for (std::size_t i = old; i <= c; ++i)
            m_columns[i].reserve(m_reserve);
    }
    auto &column = m_columns[c];
    if (column.size() > r) {
        // The same cell again: the later value wins.
        column.set(r, toVariant(value));
    } else {
        if (column.size() < r)
            column.resize(r);
        column.push_back(toVariant(value));
    }
    m_records = std::max(m_records, r + 1);
}

std::unique_ptr<data::Recordset> RecordsetBuilder::take()
{
    const std::size_t columns = std::max<std::size_t>({m_columns.size(), m_titles.size(), 1});
    std::vector<data::FieldDef> fields{columns};
    for (std::size_t i = 0; i < columns; ++i) {
        fields[i].name = QStringLiteral("F%1").arg(i + 1);
        fields[i].type = data::FieldType::Variant;
    }
    // Blank or repeated titles keep their F name, as the Excel provider does.
    for (std::size_t i = 0; i < m_titles.size(); ++i) {
        const QString title = m_titles[i].isNull() ? QString() : m_titles[i].toString();
        bool taken = title.isEmpty();
        for (std::size_t j = 0; j < i && !taken; ++j)
            taken = fields[j].name.compare(title, Qt::CaseInsensitive) == 0;
        if (!taken)
            fields[i].name = title;
    }
    m_columns.resize(columns);
    for (auto &column : m_columns)
        column.resize(m_records);
    auto recordset = data::Recordset::fromVariantColumns(std::move(fields), std::move(m_columns));
    m_columns.clear();
    m_titles.clear();
    m_records = 0;
    return recordset;
}

} // namespace zkcommon
