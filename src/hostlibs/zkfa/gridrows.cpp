/*
 * Turns a grid's rows into typed cells for a report. visibleColumns() gives the column list;
 * forEachRow() walks the rows with it, builds each cell through makeCell() and hands the row to a
 * visitor. The rows come either from the dataset, with the texts and colours of the grid's
 * handlers, or from a clone of its recordset, with the columns' display texts.
 */
#include "zkfa/gridrows.h"

#include <cmath>

#include "data/dataerror.h"
#include "data/dataset.h"
#include "ui/grid/dbgrideh.h"

namespace zkfa::report {

namespace {

// The text is set whatever the value is; a number or date is added only where the value converts,
// so the text remains the fallback.
Cell makeCell(const ui::TColumnEh &column, const data::Variant &value, const QString &text)
{
    Cell cell;
    cell.text = text;
    // Key columns show texts; a check box column shows its value as text.
    if (!column.keyList().isEmpty() || column.checkboxes())
        return cell;
    switch (value.type()) {
    case data::VarType::Int:
    case data::VarType::Float:
    case data::VarType::Decimal: {
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (ok && std::isfinite(number)) {
            cell.kind = CellKind::Number;
            cell.number = number;
        }
        break;
    }
    case data::VarType::Date: {
        const double days = value.toOleDate();
        // Before 1 March 1900 Excel's day numbers differ from OLE dates: keep the text.
        if (days >= 61) {
            cell.kind = CellKind::Date;
            cell.number = days;
            // The fraction of an OLE date is the time of day: 61 is 1 March 1900 without a time,
            // 61.5 is noon on that day.
            cell.hasTime = days != std::floor(days);
        }
        break;
    }
    default:
        break;
    }
    return cell;
}

} // namespace

// The entries point at the grid's own columns, so use them only while those exist.
std::vector<Column> visibleColumns(const ui::TDBGridEh &grid)
{
    std::vector<Column> columns;
    for (ui::TColumnEh *column : grid.visibleColumns())
        columns.push_back({column, column->title().caption(), column->width(), column->alignment()});
    return columns;
}

// Returns the number of rows visited, 0 without an active dataset. One cell vector is refilled for
// each row, so a visitor must copy what it keeps.
int forEachRow(const ui::TDBGridEh &grid, const std::vector<Column> &columns, bool underFilter,
               const std::function<void(const std::vector<Cell> &)> &visit)
{
    data::DataSet *dataSet = grid.dataSet();
    if (!dataSet || !dataSet->active())
        return 0;
    std::vector<Cell> cells(columns.size());
    int rows = 0;
    const std::shared_ptr<data::Recordset> source = dataSet->recordset();
    // Without a recordset to clone, the dataset is walked even when all rows were asked for.
    if (underFilter || !source) {
        // The grid's handlers give each cell its text colour, as when it is drawn.
        const QColor plain = grid.palette().color(QPalette::Text);
        for (int recNo = 1; recNo <= dataSet->recordCount(); ++recNo) {
            for (std::size_t c = 0; c < columns.size(); ++c) {
                ui::TColumnEh &column = *columns[c].column;
                const data::Variant value =
                    column.hasField() ? dataSet->valueAt(recNo, column.fieldIndex()) : data::Variant::null();
                const ui::GridCellParams params = grid.cellParams(&column, recNo, 0);
                cells[c] = makeCell(column, value, params.text);
                if (params.fontColor.isValid() && params.fontColor != plain)
                    cells[c].fontColor = params.fontColor;
            }
            visit(cells);
            ++rows;
        }
        return rows;
    }
    // All rows: a copy of the recordset without the filter, in the same order.
    std::unique_ptr<data::Recordset> copy = source->clone();
    try {
        copy->setSort(dataSet->sort());
    } catch (const data::DataError &) {
        // An order the copy cannot take leaves arrival order.
    }
    // Fields are looked up by name once, in the copy; a negative index makes that column Null in
    // each row.
    std::vector<int> fields;
    for (const Column &column : columns)
        fields.push_back(copy->fieldIndex(column.column->fieldName()));
    for (copy->moveFirst(); !copy->eof(); copy->moveNext()) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const ui::TColumnEh &column = *columns[c].column;
            const data::Variant value = fields[c] >= 0 ? copy->value(fields[c]) : data::Variant::null();
            cells[c] = makeCell(column, value, column.displayText(value));
        }
        visit(cells);
        ++rows;
    }
    return rows;
}

} // namespace zkfa::report
