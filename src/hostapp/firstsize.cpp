#include "firstsize.h"

#include <QScreen>
#include <QWidget>

namespace fundhost {

namespace {

// A window not yet shown has no frame to ask for; a title bar and borders of common window
// managers take about this much.
constexpr QMargins kFrameAllowance(8, 32, 8, 8);

} // namespace

QSize fittedSize(QSize designed, const QRect &available, const QMargins &frame)
{
    const QSize room = (available - frame).size();
    return designed.boundedTo(room).expandedTo(QSize(1, 1));
}

void fitToScreen(QWidget &window, QSize designed)
{
    const QScreen *screen = window.screen();
    if (!screen) {
        window.resize(designed);
        return;
    }
    const QRect available = screen->availableGeometry();
    const QSize size = fittedSize(designed, available, kFrameAllowance);
    window.resize(size);
    // Reduced, it takes the whole area, which the window manager might not give it by itself;
    // otherwise the window manager places it as always.
    if (size != designed)
        window.move(available.topLeft() + QPoint(kFrameAllowance.left(), kFrameAllowance.top()));
}

} // namespace fundhost
