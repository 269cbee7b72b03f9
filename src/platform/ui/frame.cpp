#include "ui/frame.h"

namespace ui {

TFrame::TFrame(QWidget *parent) : QWidget(parent) {}

bool TFrame::IsFrame(const QObject *object)
{
    return qobject_cast<const TFrame *>(object) != nullptr;
}

void TFrame::HostMessage(int message, qintptr wParam, qintptr lParam)
{
    emit hostMessage(message, wParam, lParam);
}

void TFrame::SetZOrder(bool topMost)
{
    if (topMost)
        raise();
    else
        lower();
}

} // namespace ui
