#pragma once

// A frame: a widget that marks a reusable part of a window, so that a window can find the
// frames among its children and relay host messages to them.

#include <QWidget>

namespace ui {

class TFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TFrame(QWidget *parent = nullptr);

    static bool IsFrame(const QObject *object);

    // A message of the host (e.g. 1594), sent synchronously. The default emits hostMessage.
    virtual void HostMessage(int message, qintptr wParam, qintptr lParam);
    // Brings the frame to the front (true) or to the back; the default raises or lowers it.
    virtual void SetZOrder(bool topMost);

Q_SIGNALS:
    void hostMessage(int message, qintptr wParam, qintptr lParam);
};

// A form embedded by a host (a module's main window in a workspace tab) is no window of its
// own: it is marked, so that the frames inside it find the form that contains them.
void markAsForm(QWidget *form);
// The form that contains the widget: the nearest marked ancestor, else the widget's window.
QWidget *parentForm(const QWidget *widget);

} // namespace ui
