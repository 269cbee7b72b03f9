#pragma once

// A popup menu with a default item (drawn bold, run by DoDefault, e.g. on a double click).
// Before it pops up, the update handlers of its actions run, so its items are current.

#include <QMenu>

namespace ui {

class TAction;

class TPopupMenu : public QMenu
{
    Q_OBJECT
public:
    explicit TPopupMenu(QWidget *parent = nullptr);

    QAction *AddItem(QAction *action);         // appends an item showing the action
    QAction *AddSeparator(bool visible = true);
    QAction *DefaultItem() const { return m_default; }
    void SetDefaultItem(QAction *item);
    // Triggers the default item when it is visible and enabled; false otherwise.
    bool DoDefault();

protected:
    void initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const override;
    void showEvent(QShowEvent *event) override;

private:
    QAction *m_default = nullptr;
};

} // namespace ui
