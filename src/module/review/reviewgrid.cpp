/*
 * Supplies the shared parts of the list windows: a bold title, a grid bound to a recordset and the
 * arrangement around them. A window first creates its title, grid and buttons, then passes them to
 * the layout function, which only places widgets that exist already. The objects made here belong
 * to the Qt parent they are given, so callers delete nothing.
 */
#include "review/reviewgrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/grid/datasource.h"
#include "ui/screen.h"

namespace review {

QLabel *titleLabel(QWidget *parent, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("lblTitle"));
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

void layOutListWindow(QWidget *window, std::initializer_list<QWidget *> above, QWidget *grid,
                      std::initializer_list<QWidget *> buttons)
{
    // Constructing the layout on the window installs it there, so the window must not have a
    // layout yet.
    auto *layout = new QVBoxLayout(window);
    for (QWidget *w : above)
        layout->addWidget(w);
    layout->addWidget(grid, 1);
    auto *foot = new QHBoxLayout;
    // The stretch comes before the buttons and takes the spare width, which pushes them to the
    // right.
    foot->addStretch(1);
    for (QWidget *b : buttons)
        foot->addWidget(b);
    layout->addLayout(foot);
}

ui::TDBGridEh *makeGrid(QWidget *parent, std::shared_ptr<data::Recordset> rows,
                        std::initializer_list<GridColumn> columns)
{
    // Data set and source are parented like the grid, so they last as long as the window that
    // shows them.
    auto *dataSet = new data::DataSet(parent);
    dataSet->setRecordset(std::move(rows));
    auto *source = new ui::TDataSource(parent);
    source->setDataSet(dataSet);
    auto *grid = new ui::TDBGridEh(parent);
    grid->setObjectName(QStringLiteral("DBGridEh1"));
    grid->setOptions(ui::dgTitles | ui::dgColumnResize | ui::dgColLines | ui::dgRowLines | ui::dgRowSelect
                     | ui::dgAlwaysShowSelection);
    grid->setDefaultRowHeight(ui::scaleFrom96(18));
    for (const GridColumn &c : columns) {
        ui::TColumnEh *column = grid->addColumn();
        column->setFieldName(QString::fromLatin1(c.field));
        column->title().setCaption(QString::fromUtf8(c.title));
        column->setWidth(ui::scaleFrom96(c.width));
        // Keys and texts pair up by position and must be equally long. A column without keys shows
        // the field's own value.
        if (!c.keys.isEmpty()) {
            column->setKeyList(c.keys);
            column->setPickList(c.texts);
        }
    }
    grid->setDataSource(source);
    return grid;
}

} // namespace review
