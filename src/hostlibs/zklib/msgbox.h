#pragma once

// The host's message box, at global scope like the host library's routines. Flags and result
// are those of the Windows message box (zk::MsgBoxFlag, zk::MsgBoxResult). An empty caption
// shows the host's default caption.

#include <QList>
#include <QString>

#include "zklib/msgboxflags.h"

class QWidget;

int zkMsgBox(const QString &text, const QString &caption = {}, int flags = zk::MbOk);
int zkMsgBox(QWidget *owner, const QString &text, const QString &caption = {}, int flags = zk::MbOk);

namespace zk {

// The host's main window when it is shown: what a box or dialog without an owner stands on.
QWidget *visibleMainWindow();

// The caption shown for an empty one.
QString defaultMsgBoxCaption();
void setDefaultMsgBoxCaption(const QString &caption);

// What the flags ask for: the buttons as their results in order (e.g. {IdOk, IdCancel}), the
// icon (0 or one of the MbIcon flags), the result of the default button, and the result that Esc
// and the close box give (0 when the box cannot be dismissed that way).
struct MsgBoxStyle
{
    QList<int> buttons;
    int icon = 0;
    int defaultButton = IdOk;
    int escapeResult = 0;
};
MsgBoxStyle decodeMsgBoxFlags(int flags);

} // namespace zk
