#pragma once

// The host's message box, at global scope like the host library's routines.
// Flags are those of the Windows message box: buttons (0 OK, 1 OK/Cancel, 3 Yes/No/Cancel,
// 4 Yes/No), icon (16 stop, 32 question, 48 exclamation, 64 information) and default button
// (256 the second). Result: 1 OK, 2 Cancel, 6 Yes, 7 No. An empty caption shows the host's
// default caption.

#include <QList>
#include <QString>

class QWidget;

int zkMsgBox(const QString &text, const QString &caption = {}, int flags = 0);
int zkMsgBox(QWidget *owner, const QString &text, const QString &caption = {}, int flags = 0);

namespace zk {

// The caption shown for an empty one.
QString defaultMsgBoxCaption();
void setDefaultMsgBoxCaption(const QString &caption);

// What the flags ask for: the buttons as their results in order (e.g. {1, 2} for OK/Cancel),
// the icon (0, 16, 32, 48, 64), the result of the default button, and the result that Esc
// and the close box give (0 when the box cannot be dismissed that way).
struct MsgBoxStyle
{
    QList<int> buttons;
    int icon = 0;
    int defaultButton = 1;
    int escapeResult = 0;
};
MsgBoxStyle decodeMsgBoxFlags(int flags);

} // namespace zk
