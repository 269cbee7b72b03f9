#pragma once

// The size the host window opens at: its designed size, reduced to what the screen's available
// area holds (scaled screens, small laptops), the window frame allowed for.

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace fundhost {

// The designed size bounded by the available area less the frame, never below 1×1.
QSize fittedSize(QSize designed, const QRect &available, const QMargins &frame);

// Sizes a window not yet shown to fittedSize on its screen; a reduced one goes to the top left
// of the available area.
void fitToScreen(QWidget &window, QSize designed);

} // namespace fundhost
