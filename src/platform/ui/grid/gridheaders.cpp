/*
 * Paints the grid's column titles and its indicator column. Each header lets the base class draw
 * the section and then fills a small triangle over it in the button text colour. The sort marker
 * and the current record are read from the grid at each paint and not kept here, so a change shows
 * once the section is repainted. Saving the painter around the base call keeps its changes out of
 * the triangle's drawing.
 */
#include "ui/grid/gridheaders_p.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/grid/dbgrideh.h"

namespace ui {

namespace {

constexpr int kIndicatorWidth = 12;
constexpr int kMarkerSize = 7;

void fillTriangle(QPainter *painter, const QPolygonF &triangle, const QColor &color)
{
    QPainterPath path;
    path.addPolygon(triangle);
    path.closeSubpath();
    painter->fillPath(path, color);
}

} // namespace

TitleHeader::TitleHeader(TDBGridEh *grid) : QHeaderView(Qt::Horizontal, grid), m_grid(grid)
{
    // A header made on its own ignores clicks by default. Qt's own sort indicator stays off
    // because paintSection draws the marker.
    setSectionsClickable(true);
    setHighlightSections(false);
    setSortIndicatorShown(false);
    setDefaultAlignment(Qt::AlignCenter);
}

void TitleHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    const TColumnEh *column = m_grid->column(logicalIndex);
    if (!column || column->title().sortMarker() == TSortMarkerEh::None)
        return;
    // Gives a marker 7 wide and 4.5 high, 4 pixels in from the right. In a section 100 by 20 at
    // (0, 0), right() is 99 and the centre's y is 9, so it spans x 88 to 95 and y 6.25 to 10.75.
    const qreal right = rect.right() - 4;
    const qreal left = right - kMarkerSize;
    const qreal top = rect.center().y() - kMarkerSize / 4.0 - 1;
    const qreal bottom = top + kMarkerSize / 2.0 + 1;
    QPolygonF triangle;
    if (column->title().sortMarker() == TSortMarkerEh::Up)
        triangle << QPointF(left, bottom) << QPointF(right, bottom) << QPointF((left + right) / 2, top);
    else
        triangle << QPointF(left, top) << QPointF(right, top) << QPointF((left + right) / 2, bottom);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    fillTriangle(painter, triangle, palette().color(QPalette::ButtonText));
    painter->restore();
}

IndicatorHeader::IndicatorHeader(TDBGridEh *grid) : QHeaderView(Qt::Vertical, grid), m_grid(grid)
{
    setSectionsClickable(false);
    setHighlightSections(false);
    setSectionResizeMode(QHeaderView::Fixed);
    // Allows rows lower than the style's minimum section size.
    setMinimumSectionSize(1);
    setFixedWidth(kIndicatorWidth);
}

QSize IndicatorHeader::sizeHint() const
{
    // Agrees with the fixed width set in the constructor, since the table view uses the hint when
    // it makes room for this header.
    return QSize(kIndicatorWidth, QHeaderView::sizeHint().height());
}

void IndicatorHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    const QModelIndex current = m_grid->currentIndex();
    if (!current.isValid() || current.row() != logicalIndex)
        return;
    // The half moves the point to the middle of its pixel: in a section 12 by 20 at (0, 0) the
    // centre (5, 9) becomes (5.5, 9.5), and the arrow spans x 3.5 to 7.5.
    const qreal cx = rect.center().x() + 0.5;
    const qreal cy = rect.center().y() + 0.5;
    QPolygonF arrow;
    arrow << QPointF(cx - 2, cy - 4) << QPointF(cx + 2, cy) << QPointF(cx - 2, cy + 4);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    fillTriangle(painter, arrow, palette().color(QPalette::ButtonText));
    painter->restore();
}

} // namespace ui
