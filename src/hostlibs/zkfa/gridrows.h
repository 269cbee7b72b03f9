#pragma once

// What a data grid shows, row by row, for the report actions: the visible columns and, for
// each row, each cell's value and displayed text. Private to the service library.

#include <functional>
#include <vector>

#include <QColor>
#include <QString>

#include "data/variant.h"
#include "ui/grid/columneh.h"

namespace ui {
class TDBGridEh;
}

namespace zkfa::report {

struct Column
{
    ui::TColumnEh *column;
    QString title;
    int width;
    ui::TColumnAlignment alignment;
};

enum class CellKind { Text, Number, Date };

struct Cell
{
    CellKind kind = CellKind::Text;
    QString text;            // the displayed text (pick-list text for key columns)
    double number = 0;       // numbers, and dates as OLE dates
    bool hasTime = false;
    QColor fontColor;        // valid when the grid's handlers colour the cell's text (rows under the filter)
};

std::vector<Column> visibleColumns(const ui::TDBGridEh &grid);

// Every row under the data set's filter (underFilter) or every row of its recordset, in the
// data set's sort order. Never moves the data set. Returns the number of rows visited.
int forEachRow(const ui::TDBGridEh &grid, const std::vector<Column> &columns, bool underFilter,
               const std::function<void(const std::vector<Cell> &)> &visit);

} // namespace zkfa::report
