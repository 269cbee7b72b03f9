#pragma once

#include <QStyledItemDelegate>

#include "ui/faultbarrier.h"

namespace ui {

class TDBGridEh;

// Paints one data cell: asks the grid for the cell parameters of the drawn record, draws the
// background, the text or the check box, then hands the cell to OnDrawColumnCell.
class CellDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit CellDelegate(TDBGridEh *grid);
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

private:
    void paintCell(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;

    TDBGridEh *m_grid;
    mutable FaultLatch m_faults;
};

} // namespace ui
