#pragma once

// A read-only data grid over a recordset, for the review windows (returned changes, history).

#include <initializer_list>
#include <memory>

#include <QStringList>

#include "data/dataset.h"
#include "data/recordset.h"
#include "ui/grid/dbgrideh.h"

class QLabel;

namespace review {

struct GridColumn
{
    const char *field;
    const char *title;
    int width;
    QStringList keys = {};    // a value list: keys shown as the texts of the same position
    QStringList texts = {};
};

// A bold label: the first line of a list window.
QLabel *titleLabel(QWidget *parent, const QString &text);

// The layout of a list window: the widgets above, the grid taking the room, the buttons at the
// foot on the right.
void layOutListWindow(QWidget *window, std::initializer_list<QWidget *> above, QWidget *grid,
                      std::initializer_list<QWidget *> buttons);

// The grid, its data source and data set as children of parent, opened on rows.
ui::TDBGridEh *makeGrid(QWidget *parent, std::shared_ptr<data::Recordset> rows,
                        std::initializer_list<GridColumn> columns);

} // namespace review
