/*
 * Turns a mouse drag into a fixed width for another widget. The press records the pointer position
 * and starting width, and each move computes the width afresh from those two, so rounding and
 * clamping do not build up over a drag.
 */
#include "shell/splitter.h"

#include <algorithm>

#include <QMouseEvent>

TSplitter::TSplitter(QWidget *resized, QWidget *parent) : QWidget(parent), m_resized(resized)
{
    setFixedWidth(4);
    setCursor(Qt::SplitHCursor);
}

void TSplitter::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_resized)
        return;
    m_pressX = int(event->globalPosition().x());
    m_startWidth = m_resized->width();
}

void TSplitter::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressX < 0 || !m_resized)
        return;
    // Leave the client area at least as wide as the smallest tree.
    const int room = parentWidget() ? parentWidget()->width() - width() - kMinSize : m_startWidth;
    const int wanted = m_startWidth + int(event->globalPosition().x()) - m_pressX;
    // Starting at 185, a drag 50 to the right gives 235, and one 200 to the left gives -15, raised
    // to 30. The inner max keeps the upper bound from falling below the lower, which std::clamp
    // requires.
    m_resized->setFixedWidth(std::clamp(wanted, kMinSize, std::max(kMinSize, room)));
}

void TSplitter::mouseReleaseEvent(QMouseEvent *)
{
    m_pressX = -1;
}
