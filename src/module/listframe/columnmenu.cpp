/*
 * Finds or builds menu items by caption path and uses them for a submenu that shows and hides grid
 * columns. Before the menu opens, fill refreshes one item a column and stores the column's index
 * in it; a click reads that index back to find the column. Items stay in the menu between
 * openings, and hide only makes them invisible, so the next fill finds them again.
 */
#include "columnmenu.h"

#include <QAction>
#include <QMenu>

#include "ui/grid/columneh.h"
#include "ui/grid/dbgrideh.h"
#include "zklib/utils.h"

namespace {

// Both the visible caption and the path segment by which fill and hide find the submenu.
const QString kShowItem = QStringLiteral("显示");

// Sub-item of a menu level by caption.
QAction *childItem(const QList<QAction *> &items, const QString &caption)
{
    for (QAction *item : items) {
        if (!item->isSeparator() && item->text() == caption)
            return item;
    }
    return nullptr;
}

} // namespace

QAction *ColumnMenu::findItem(QMenu *menu, const QString &path, bool create,
                              std::function<void(QAction *)> clickHandler)
{
    if (!menu)
        return nullptr;
    QMenu *level = menu;
    QAction *item = nullptr;
    for (const QString &segment : StrToArray(path.trimmed(), "|")) {
        // An empty segment, as in "a||b", names no item, so the search ends without a result.
        if (segment.isEmpty())
            return nullptr;
        if (item) {
            // The item reached so far becomes a submenu to hold the next segment.
            level = item->menu();
            if (!level) {
                if (!create)
                    return nullptr;
                // Owned by the top menu, as setMenu does not take ownership.
                level = new QMenu(menu);
                item->setMenu(level);
            }
        }
        QAction *next = childItem(level->actions(), segment);
        if (!next) {
            if (!create)
                return nullptr;
            next = new QAction(segment, menu);
            level->addAction(next);
        }
        item = next;
    }
    if (!item)
        return nullptr;
    // Drops the item's earlier handler first, so repeated fills do not make one click run several
    // times. A null clickHandler therefore leaves the item with none. For an item not in the
    // table, take gives an empty connection, and disconnecting that does nothing.
    QObject::disconnect(m_handlers.take(item));
    if (clickHandler)
        m_handlers.insert(item, QObject::connect(item, &QAction::triggered, m_context,
                                                 [item, clickHandler] { clickHandler(item); }));
    return item;
}

void ColumnMenu::fill(QMenu *menu, const ui::TDBGridEh &grid, std::function<void(QAction *)> onClick)
{
    QAction *show = findItem(menu, kShowItem, true, nullptr);
    show->setVisible(true);
    const QList<QAction *> items = menu->actions();
    const int at = int(items.indexOf(show));
    // A separator is needed only when something stands above 显示; one already there is shown again,
    // so they do not pile up.
    if (at > 0) {
        if (items[at - 1]->isSeparator()) {
            items[at - 1]->setVisible(true);
        } else {
            auto *separator = new QAction(menu);
            separator->setSeparator(true);
            menu->insertAction(show, separator);
        }
    }
    for (int i = 0; i < grid.columnCount(); ++i) {
        const ui::TColumnEh *column = grid.column(i);
        QAction *item = findItem(menu, kShowItem + "|" + column->title().caption(), true, onClick);
        // Index and mark are written on every fill, since an item from an earlier fill may hold
        // old ones.
        item->setData(i);
        item->setCheckable(true);
        item->setChecked(column->visible());
    }
}

void ColumnMenu::hide(QMenu *menu)
{
    if (QAction *show = findItem(menu, kShowItem, false, nullptr)) {
        const QList<QAction *> items = menu->actions();
        const int at = int(items.indexOf(show));
        if (at > 0 && items[at - 1]->isSeparator())
            items[at - 1]->setVisible(false);
        show->setVisible(false);
    }
}

void ColumnMenu::click(QAction *item, ui::TDBGridEh *grid)
{
    bool ok = false;
    const int tag = item->data().toInt(&ok);
    // Ignores items without an index and columns removed since the last fill.
    if (!ok || tag < 0 || !grid || tag >= grid->columnCount())
        return;
    // Qt has toggled the mark already; what counts is the mark the operator clicked on.
    const bool hadMark = !item->isChecked();
    ui::TColumnEh *column = grid->column(tag);
    if (hadMark) {
        bool otherVisible = false;
        for (int i = 0; i < grid->columnCount(); ++i)
            otherVisible = otherVisible || (i != tag && grid->column(i)->visible());
        if (!otherVisible) {
            // With only this column visible, the mark is put back and the column stays. setChecked
            // does not emit triggered, so the handler is not run again.
            item->setChecked(true);
            return;
        }
    }
    column->setVisible(!hadMark);
}
