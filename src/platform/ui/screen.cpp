/*
 * Gives the pixels per inch that sizes are scaled by, and scales with 64-bit arithmetic so that a
 * large size times the density does not overflow.
 */
#include "ui/screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace ui {

namespace {
int g_override = 0;
}

int screenPixelsPerInch()
{
    if (g_override > 0)
        return g_override;
    if (QGuiApplication::instance())
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            return qRound(screen->logicalDotsPerInch());
    return 96;
}

void setPixelsPerInchOverride(int ppi)
{
    g_override = ppi > 0 ? ppi : 0;
}

int scaleFrom96(int pixels)
{
    return int(qint64(pixels) * screenPixelsPerInch() / 96);
}

} // namespace ui
