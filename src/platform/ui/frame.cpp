/*
 * Identifies frames, passes host messages on as a signal and finds the form around a widget.
 */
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

namespace {
constexpr const char *kFormMark = "zkForm";
}

void markAsForm(QWidget *form)
{
    form->setProperty(kFormMark, true);
}

QWidget *parentForm(const QWidget *widget)
{
    // The search starts at the parent, so a marked form is never its own answer. The mark is
    // tested before isWindow(), and a widget without a parent gives null.
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (w->property(kFormMark).toBool())
            return w;
        if (w->isWindow())
            return w;
    }
    return nullptr;
}

void TFrame::SetZOrder(bool topMost)
{
    if (topMost)
        raise();
    else
        lower();
}

} // namespace ui
