/*
 * Paints the cells of the grid. For each cell the grid supplies colours, font, text and check
 * state; the delegate fills the background, draws a check box or the text, and then lets the
 * grid's onDrawColumnCell handler paint on top. All of it runs inside a fault latch, so an
 * exception does not reach Qt's painting code.
 */
#include "ui/grid/celldelegate_p.h"

#include <QPainter>

#include "ui/grid/dbgrideh.h"

namespace ui {

namespace {

constexpr int kBox = 13;
constexpr int kInset = 2;

// Half the cell less 6, 13 further; the whole extent when the cell is narrower than the box.
std::pair<int, int> centred(int start, int extent)
{
    if (extent < kBox)
        return {start, extent};
    // Start 100 and extent 40 give 100 + 20 - 6 = 114, with 13 pixels from there. At extent 13 the
    // offset is 6 - 6 = 0, so the box does not begin before the cell.
    return {start + extent / 2 - 6, kBox};
}

int qtAlignment(TColumnAlignment alignment)
{
    switch (alignment) {
    case TColumnAlignment::Right: return Qt::AlignRight;
    case TColumnAlignment::Center: return Qt::AlignHCenter;
    case TColumnAlignment::Left: break;
    }
    return Qt::AlignLeft;
}

} // namespace

QRect checkBoxRect(const QRect &cell)
{
    const auto [x, w] = centred(cell.left(), cell.width());
    const auto [y, h] = centred(cell.top(), cell.height());
    return QRect(x, y, w, h);
}

void drawCellText(QPainter *painter, const QRect &cell, const QString &text, int alignment,
                  bool wordWrap)
{
    // The insets hold sideways; vertically the text may use the whole cell, because a CJK face
    // at 12 pixels is taller than the row less both insets and its descenders ("_") would be cut.
    const QRect inner = wordWrap ? cell.adjusted(kInset, kInset, -kInset, 0)
                                 : cell.adjusted(kInset, 0, -kInset, 0);
    // The alignment passed in is only the horizontal part; the vertical part is chosen here, top
    // for wrapped text and centred for a single line.
    const int flags = wordWrap ? (alignment | Qt::AlignTop | Qt::TextWordWrap)
                               : (alignment | Qt::AlignVCenter | Qt::TextSingleLine);
    painter->drawText(inner, flags, text);
}

CellDelegate::CellDelegate(TDBGridEh *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

void CellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                         const QModelIndex &index) const
{
    // The painter is saved only after the last step that may fail, so it stays balanced.
    m_faults.run(QString(), [&] { paintCell(painter, option, index); });
}

void CellDelegate::paintCell(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    TColumnEh *column = m_grid->column(index.column());
    // An index without a column paints nothing, not even a background.
    if (!column)
        return;
    const QModelIndex current = m_grid->currentIndex();
    GridDrawState state = 0;
    if (current.isValid() && current.row() == index.row()) {
        // With dghRowHighlight every cell of the current row counts as selected, otherwise only
        // the current cell. The focus flag belongs to the current cell alone in both cases.
        if ((m_grid->optionsEh() & dghRowHighlight) || current.column() == index.column())
            state |= gdSelected;
        if (current.column() == index.column() && m_grid->hasFocus())
            state |= gdFocused;
    }
    // cellParams() takes rows counted from 1, so model row 0 is passed as 1. It is called before
    // the painter is touched.
    const GridCellParams params = m_grid->cellParams(column, index.row() + 1, state);

    painter->save();
    painter->fillRect(option.rect, params.background);
    if (column->checkboxes()) {
        paintButtonControlEh(painter, checkBoxRect(option.rect), params.background, false, true,
                             m_grid->flat(), true, params.checkState);
    } else {
        painter->setFont(params.font);
        painter->setPen(params.fontColor);
        drawCellText(painter, option.rect, params.text, qtAlignment(column->alignment()),
                     column->wordWrap());
    }
    painter->restore();

    if (m_grid->onDrawColumnCell) {
        painter->save();
        // The handler starts with the cell's own font, text colour and background brush, so it can
        // draw in the cell's style without setting them.
        painter->setFont(params.font);
        painter->setPen(params.fontColor);
        painter->setBrush(params.background);
        m_grid->onDrawColumnCell(GridDrawCellInfo{painter, option.rect, index.column(), column, params});
        painter->restore();
    }
}

void paintButtonControlEh(QPainter *painter, const QRect &rect, const QColor &background,
                          bool pressed, bool active, bool flat, bool enabled, Qt::CheckState state)
{
    painter->save();
    const QColor frame = enabled ? QColor(0x1c, 0x1c, 0x1c) : QColor(0xa0, 0xa0, 0xa0);
    QColor face = pressed ? background.darker(115) : QColor(Qt::white);
    // Disabled wins over pressed: the face takes the plain background.
    if (!enabled)
        face = background;
    // A one-pixel outline reaches one pixel further right and down than its rectangle. A 13 by 13
    // cell box is therefore cut to 12 by 12, and the frame covers exactly 13 by 13.
    const QRect box = rect.adjusted(0, 0, -1, -1);
    painter->fillRect(box, face);
    painter->setPen(QPen(frame, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(box);
    // A grey line inside the top and left edges makes the box look sunken; flat or inactive boxes
    // go without it.
    if (!flat && active) {
        painter->setPen(QColor(0x80, 0x80, 0x80));
        painter->drawLine(box.left() + 1, box.top() + 1, box.right() - 1, box.top() + 1);
        painter->drawLine(box.left() + 1, box.top() + 1, box.left() + 1, box.bottom() - 1);
    }
    // A disabled box shows no tick, even when its state is checked. A partly checked one gets the
    // same tick in grey.
    if (enabled && state != Qt::Unchecked) {
        const QColor mark = state == Qt::Checked ? QColor(Qt::black) : QColor(0x80, 0x80, 0x80);
        // Switched on only now, so that the straight frame lines above are drawn without
        // smoothing.
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(mark, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // For a 12 by 12 box at 0,0 this leaves 7 by 7 from 2.5,2.5. The tick then runs from 2.5,6
        // down to 5.16,9.5 and up to 9.5,2.5.
        const QRectF r = QRectF(box).adjusted(2.5, 2.5, -2.5, -2.5);
        QPolygonF tick;
        tick << QPointF(r.left(), r.center().y()) << QPointF(r.left() + r.width() * 0.38, r.bottom())
             << QPointF(r.right(), r.top());
        painter->drawPolyline(tick);
    }
    painter->restore();
}

} // namespace ui
