#pragma once

#include <memory>
#include <vector>

#include "data/recordset.h"
#include "office/workbookcells.h"

namespace zkcommon {

// Turns the cell stream of either workbook reader into the recordset the callers rely on:
// one record a row from the range's first row to the last row that holds a value, fields
// F1..Fn by position from the range's first column to the last column used, every field
// variant-typed so that each cell keeps its own type, an empty cell Null.
class RecordsetBuilder final : public office::CellSink
{
public:
    // header: the first row names the fields (its texts) instead of being a record.
    RecordsetBuilder(const office::SheetRange &range, bool header);
    ~RecordsetBuilder() override;

    void cell(int row, int col, const office::CellValue &value) override;
    void expectSize(int rows, int columns) override;
    std::unique_ptr<data::Recordset> take();

    // A cell as a value: whole numbers within 64 bits as integers (4, not 4.0), other numbers
    // as floats, dates as OLE dates, error cells as their text.
    static data::Variant toVariant(const office::CellValue &value);

private:
    office::SheetRange m_range;
    bool m_header;
    // The values by column (from the range's first column), each as long as its last value:
    // the recordset takes them as they are, so no row is copied and no row vector grows.
    std::vector<data::VariantValues> m_columns;
    std::vector<data::Variant> m_titles;
    std::size_t m_records = 0;      // one past the last record holding a value
    std::size_t m_reserve = 0;      // rows to reserve in a new column

};

} // namespace zkcommon
