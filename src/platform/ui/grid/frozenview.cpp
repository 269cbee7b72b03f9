/*
 * Shows the grid's first columns in a second table view that shares the grid's model and selection
 * model, so a record made current in one view is current in the other. Presses and double clicks
 * get the base class's handling first and then go to a callback; a context menu goes to its
 * callback instead of the base class when one is set. A press also hands keyboard focus to the
 * grid.
 */
#include "ui/grid/frozenview_p.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMouseEvent>

#include "ui/grid/celldelegate_p.h"
#include "ui/grid/dbgrideh.h"
#include "ui/grid/gridheaders_p.h"

namespace ui {

FrozenView::FrozenView(TDBGridEh *grid) : QTableView(grid), m_grid(grid), m_titles(new TitleHeader(grid))
{
    setHorizontalHeader(m_titles);
    setModel(grid->gridModel());
    // Must follow setModel, which gives the view a fresh selection model of its own and would undo
    // the sharing.
    setSelectionModel(grid->selectionModel());
    setItemDelegate(new CellDelegate(grid));
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(grid->verticalScrollMode());
    setSelectionMode(QAbstractItemView::NoSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Keeps the style's minimum height from making a record taller here than in the grid, whose
    // IndicatorHeader has the same limit.
    verticalHeader()->setMinimumSectionSize(1);
    m_titles->setStretchLastSection(false);
}

void FrozenView::mousePressEvent(QMouseEvent *event)
{
    QTableView::mousePressEvent(event);   // makes the clicked record current
    m_grid->setFocus(Qt::MouseFocusReason);
    if (pressed)
        pressed(event);
}

void FrozenView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTableView::mouseDoubleClickEvent(event);
    if (doubleClicked)
        doubleClicked(event);
}

void FrozenView::contextMenuEvent(QContextMenuEvent *event)
{
    if (contextMenu)
        contextMenu(event);
    else
        QTableView::contextMenuEvent(event);
}

// The current row is highlighted across its whole width.
void FrozenView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // The old row must lose the highlight and the new one gain it. Either index is invalid when
    // there was, or now is, no current record.
    for (const QModelIndex &index : {previous, current}) {
        if (index.isValid())
            viewport()->update(QRect(0, rowViewportPosition(index.row()), viewport()->width(),
                                     rowHeight(index.row())));
    }
}

} // namespace ui
