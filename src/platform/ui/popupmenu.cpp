#include "ui/popupmenu.h"

#include <QStyleOptionMenuItem>

#include "ui/action.h"

namespace ui {

TPopupMenu::TPopupMenu(QWidget *parent) : QMenu(parent) {}

QAction *TPopupMenu::AddItem(QAction *action)
{
    addAction(action);
    return action;
}

QAction *TPopupMenu::AddSeparator(bool visible)
{
    QAction *separator = addSeparator();
    separator->setVisible(visible);
    return separator;
}

void TPopupMenu::SetDefaultItem(QAction *item)
{
    // Only the menu draws its default item bold (initStyleOption); the action's own font stays
    // as it is, since tool buttons that show the same action would take the bold from it.
    m_default = item;
    setDefaultAction(item);
}

bool TPopupMenu::DoDefault()
{
    if (!m_default || !actions().contains(m_default))
        return false;
    if (auto *action = qobject_cast<TAction *>(m_default))
        action->Update();
    if (!m_default->isVisible() || !m_default->isEnabled())
        return false;
    m_default->trigger();
    return true;
}

void TPopupMenu::initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const
{
    QMenu::initStyleOption(option, action);
    if (action && action == m_default)
        option->font.setBold(true);
}

void TPopupMenu::showEvent(QShowEvent *event)
{
    // The menu shows the actions' current state, not the state of the last idle run.
    for (QAction *item : actions())
        if (auto *action = qobject_cast<TAction *>(item))
            action->Update();
    QMenu::showEvent(event);
}

} // namespace ui
