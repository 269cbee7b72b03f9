#pragma once

#include <functional>

#include <QTableView>

namespace ui {

class TDBGridEh;
class TitleHeader;

// The frozen columns: a second view over the grid's model and selection, laid over the left of
// the grid so that its columns stay put while the grid scrolls sideways. It keeps no focus of its
// own; its clicks and menus go to the grid through the callbacks.
class FrozenView final : public QTableView
{
    Q_OBJECT
public:
    explicit FrozenView(TDBGridEh *grid);

    TitleHeader *titles() const { return m_titles; }

    std::function<void(QMouseEvent *)> pressed;
    std::function<void(QMouseEvent *)> doubleClicked;
    std::function<void(QContextMenuEvent *)> contextMenu;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    TDBGridEh *m_grid;
    TitleHeader *m_titles;
};

} // namespace ui
