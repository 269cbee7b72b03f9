/*
 * Draws the application's shared command icons in code and serves them by index. Each table entry
 * pairs a shape with a colour; draw() turns it into an icon, and standard() adds the icons in
 * table order, so an entry's position is the index callers pass to Icon(). Inserting or reordering
 * entries therefore changes the pictures callers get. Icons are only ever appended, so an index
 * returned by Add() stays good.
 */
#include "ui/imagelist.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace ui {

namespace {

// Each shape needs its case in draw(); without one the icon would come out fully transparent.
enum class Glyph { Plus, Minus, Cross, Pen, Eye, Arrow, Lens, Door, Printer, Sheet, Tick, Undo, Box, Dot };

struct Picture
{
    Glyph glyph;
    QColor color;
};

// Index-addressed command images; the indexes that the frames use are commented.
const Picture kPictures[] = {
    {Glyph::Printer, QColor(70, 70, 90)},      // 0 print
    {Glyph::Box, QColor(90, 120, 170)},
    {Glyph::Plus, QColor(40, 140, 60)},        // 2 new
    {Glyph::Pen, QColor(40, 90, 170)},         // 3 edit
    {Glyph::Cross, QColor(190, 40, 40)},       // 4 delete
    {Glyph::Minus, QColor(150, 80, 40)},
    {Glyph::Undo, QColor(200, 120, 20)},       // 6 undo
    {Glyph::Dot, QColor(120, 120, 120)},
    {Glyph::Box, QColor(120, 90, 160)},
    {Glyph::Dot, QColor(60, 150, 150)},
    {Glyph::Box, QColor(150, 150, 60)},
    {Glyph::Arrow, QColor(30, 130, 180)},      // 11 refresh
    {Glyph::Door, QColor(120, 70, 50)},        // 12 close
    {Glyph::Sheet, QColor(30, 120, 70)},       // 13 import
    {Glyph::Dot, QColor(160, 60, 120)},
    {Glyph::Box, QColor(60, 60, 160)},
    {Glyph::Dot, QColor(100, 140, 40)},
    {Glyph::Box, QColor(170, 100, 60)},
    {Glyph::Dot, QColor(80, 80, 80)},
    {Glyph::Eye, QColor(40, 100, 150)},        // 19 view
    {Glyph::Box, QColor(110, 110, 140)},
    {Glyph::Lens, QColor(60, 60, 60)},         // 21 find
    {Glyph::Sheet, QColor(20, 110, 50)},       // 22 export to Excel
    {Glyph::Dot, QColor(150, 40, 90)},
    {Glyph::Box, QColor(40, 150, 120)},
    {Glyph::Tick, QColor(30, 140, 50)},        // 25 verify
    {Glyph::Box, QColor(90, 90, 150)},         // 26 select mode
    {Glyph::Dot, QColor(160, 120, 40)},
    {Glyph::Box, QColor(120, 40, 40)},
    {Glyph::Undo, QColor(160, 40, 40)},        // 29 cancel verification
    {Glyph::Dot, QColor(40, 40, 160)},
    {Glyph::Box, QColor(100, 100, 100)},
};

QIcon draw(const Picture &picture, QSize size)
{
    QPixmap pixmap(size);
    // A new pixmap has undefined contents, so it is cleared before the strokes go on.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Shapes are laid out on a 16 by 16 square and stretched to the size asked for. The pen scales
    // as well: at 32 by 32 its width of 2 becomes 4 pixels. A size that is not square distorts the
    // shape.
    p.scale(size.width() / 16.0, size.height() / 16.0);
    QPen pen(picture.color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    switch (picture.glyph) {
    case Glyph::Plus:
        p.drawLine(QPointF(8, 2), QPointF(8, 14));
        p.drawLine(QPointF(2, 8), QPointF(14, 8));
        break;
    case Glyph::Minus:
        p.drawLine(QPointF(2, 8), QPointF(14, 8));
        break;
    case Glyph::Cross:
        p.drawLine(QPointF(3, 3), QPointF(13, 13));
        p.drawLine(QPointF(13, 3), QPointF(3, 13));
        break;
    case Glyph::Pen:
        p.drawLine(QPointF(3, 13), QPointF(12, 4));
        p.drawLine(QPointF(2, 14), QPointF(4, 14));
        break;
    case Glyph::Eye:
        p.drawEllipse(QRectF(2, 5, 12, 6));
        // Set only after the outline, which stays hollow; the filled pupil is centred on (8, 8)
        // like the outline.
        p.setBrush(picture.color);
        p.drawEllipse(QRectF(6.5, 6.5, 3, 3));
        break;
    case Glyph::Arrow:
        // Angles are in sixteenths of a degree, counter-clockwise from three o'clock. The arc runs
        // from 30 to 310 degrees, leaving an 80 degree gap at the right beside the arrowhead.
        p.drawArc(QRectF(3, 3, 10, 10), 30 * 16, 280 * 16);
        p.drawLine(QPointF(12, 3), QPointF(12, 6.5));
        p.drawLine(QPointF(12, 6.5), QPointF(8.5, 6.5));
        break;
    case Glyph::Lens:
        p.drawEllipse(QRectF(2, 2, 8, 8));
        p.drawLine(QPointF(9, 9), QPointF(14, 14));
        break;
    case Glyph::Door:
        p.drawRect(QRectF(4, 2, 8, 12));
        // The pen's width and round cap make this single point a visible dot.
        p.drawPoint(QPointF(10, 8));
        break;
    case Glyph::Printer:
        p.drawRect(QRectF(2, 6, 12, 6));
        p.drawRect(QRectF(5, 2, 6, 4));
        p.drawLine(QPointF(5, 14), QPointF(11, 14));
        break;
    case Glyph::Sheet:
        p.drawRect(QRectF(2, 2, 12, 12));
        p.drawLine(QPointF(2, 6), QPointF(14, 6));
        p.drawLine(QPointF(2, 10), QPointF(14, 10));
        p.drawLine(QPointF(7, 2), QPointF(7, 14));
        break;
    case Glyph::Tick:
        p.drawLine(QPointF(2, 8), QPointF(6, 12));
        p.drawLine(QPointF(6, 12), QPointF(14, 3));
        break;
    case Glyph::Undo:
        // A negative span runs clockwise: from the top, at (8.5, 4), through 240 degrees to the
        // lower left. The first line below ends at that same top point, joining the arrowhead to
        // the arc.
        p.drawArc(QRectF(4, 4, 9, 9), 90 * 16, -240 * 16);
        p.drawLine(QPointF(3, 4), QPointF(8.5, 4));
        p.drawLine(QPointF(3, 4), QPointF(5, 7));
        break;
    case Glyph::Box:
        p.drawRoundedRect(QRectF(2, 2, 12, 12), 2, 2);
        break;
    case Glyph::Dot:
        p.setBrush(picture.color);
        p.drawEllipse(QRectF(4, 4, 8, 8));
        break;
    }
    return QIcon(pixmap);
}

} // namespace

ImageList::ImageList(QSize size, QObject *parent) : QObject(parent), m_size(size) {}

ImageList *ImageList::standard()
{
    // Built once, on the first call, which must come after the GUI application exists because
    // pixmaps need it. The list has no parent and is not deleted here, so the pointer can be kept.
    static ImageList *list = [] {
        auto *images = new ImageList;
        for (const Picture &picture : kPictures)
            images->Add(draw(picture, images->Size()));
        return images;
    }();
    return list;
}

int ImageList::Add(const QIcon &icon)
{
    // The icon is stored as given, not scaled to m_size. On the standard list, whose table fills 0
    // to 31, the first icon added by a caller gets index 32 and is seen by all users of that list.
    m_icons.append(icon);
    return int(m_icons.size()) - 1;
}

QIcon ImageList::Icon(int index) const
{
    // The range test comes first because QList::at requires a valid index; -1 can thus stand for
    // no picture.
    return index >= 0 && index < m_icons.size() ? m_icons.at(index) : QIcon();
}

} // namespace ui
