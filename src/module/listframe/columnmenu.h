#pragma once

// The column menu of the list frame's grid: items found or made by "a|b|c" paths on a popup
// menu, each with one click handler at a time, and the 显示 submenu with a checkable item a
// column that shows or hides it (never the last shown column).

#include <functional>

#include <QHash>
#include <QMetaObject>
#include <QString>

class QAction;
class QMenu;
class QObject;
namespace ui { class TDBGridEh; }

class ColumnMenu
{
public:
    // Click handlers are connected in context (they go with it).
    explicit ColumnMenu(QObject *context) : m_context(context) {}

    // The item at the path, made on the way when create; the handler replaces the item's last.
    QAction *findItem(QMenu *menu, const QString &path, bool create, std::function<void(QAction *)> clickHandler);
    // Before the menu shows: 显示 and its separator shown, an item a column of grid, checked
    // when the column is visible; a click runs onClick.
    void fill(QMenu *menu, const ui::TDBGridEh &grid, std::function<void(QAction *)> onClick);
    // Hides 显示 and the separator before it.
    void hide(QMenu *menu);
    // A column item clicked (Qt has toggled its mark): shows or hides the column of the grid
    // the menu popped up over, unless it is the last one shown.
    static void click(QAction *item, ui::TDBGridEh *grid);

private:
    QObject *m_context;
    QHash<QAction *, QMetaObject::Connection> m_handlers;
};
