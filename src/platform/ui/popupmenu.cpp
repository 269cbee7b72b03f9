#include "ui/popupmenu.h"

#include <QFont>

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
    if (m_default == item)
        return;
    if (m_default) {
        QFont font = m_default->font();
        font.setBold(false);
        m_default->setFont(font);
    }
    m_default = item;
    if (item) {
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
        setDefaultAction(item);
    } else {
        setDefaultAction(nullptr);
    }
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

void TPopupMenu::showEvent(QShowEvent *event)
{
    // The menu shows the actions' current state, not the state of the last idle run.
    for (QAction *item : actions())
        if (auto *action = qobject_cast<TAction *>(item))
            action->Update();
    QMenu::showEvent(event);
}

} // namespace ui
