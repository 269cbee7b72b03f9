#include "zklib/msgbox.h"

#include <QApplication>
#include <QHash>
#include <QMessageBox>
#include <QPushButton>

#include "ui/faultbarrier.h"
#include "zklib/interactionhook.h"

namespace zk {

namespace {

QString &defaultCaption()
{
    static QString caption = QStringLiteral("系统提示");
    return caption;
}

QString buttonText(int result)
{
    switch (result) {
    case 1: return QStringLiteral("确定");
    case 2: return QStringLiteral("取消");
    case 3: return QStringLiteral("中止");
    case 4: return QStringLiteral("重试");
    case 5: return QStringLiteral("忽略");
    case 6: return QStringLiteral("是");
    case 7: return QStringLiteral("否");
    }
    return {};
}

QMessageBox::ButtonRole buttonRole(int result)
{
    switch (result) {
    case 1: case 6: return QMessageBox::AcceptRole;
    case 7: return QMessageBox::NoRole;
    case 2: case 3: return QMessageBox::RejectRole;
    }
    return QMessageBox::ActionRole;
}

QMessageBox::Icon boxIcon(int icon)
{
    switch (icon) {
    case 16: return QMessageBox::Critical;
    case 32: return QMessageBox::Question;
    case 48: return QMessageBox::Warning;
    case 64: return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

// A fault that the platform's barrier stopped ends its action with a warning box, like a
// failure the action reports itself. Installed as the library is loaded, so that every host
// and test that shows boxes through this library shows faults the same way.
[[maybe_unused]] const bool faultReporterInstalled = [] {
    ui::setFaultReporter([](const QString &caption, const QString &text) { zkMsgBox(text, caption, 48); });
    return true;
}();

} // namespace

QString defaultMsgBoxCaption()
{
    return defaultCaption();
}

void setDefaultMsgBoxCaption(const QString &caption)
{
    defaultCaption() = caption;
}

MsgBoxStyle decodeMsgBoxFlags(int flags)
{
    MsgBoxStyle style;
    switch (flags & 0x0F) {
    case 1: style.buttons = {1, 2}; break;        // OK, Cancel
    case 2: style.buttons = {3, 4, 5}; break;     // Abort, Retry, Ignore
    case 3: style.buttons = {6, 7, 2}; break;     // Yes, No, Cancel
    case 4: style.buttons = {6, 7}; break;        // Yes, No
    case 5: style.buttons = {4, 2}; break;        // Retry, Cancel
    default: style.buttons = {1}; break;          // OK
    }
    const int icon = flags & 0xF0;
    style.icon = (icon == 16 || icon == 32 || icon == 48 || icon == 64) ? icon : 0;
    const int defaultIndex = (flags & 0xF00) >> 8;
    style.defaultButton = style.buttons.value(defaultIndex, style.buttons.first());
    // As on Windows: Esc cancels when there is a Cancel button; a lone OK box gives OK.
    if (style.buttons.contains(2))
        style.escapeResult = 2;
    else if (style.buttons == QList<int>{1})
        style.escapeResult = 1;
    return style;
}

} // namespace zk

int zkMsgBox(const QString &text, const QString &caption, int flags)
{
    return zkMsgBox(QApplication::activeWindow(), text, caption, flags);
}

int zkMsgBox(QWidget *owner, const QString &text, const QString &caption, int flags)
{
    // The hook sees the caption as the caller gave it, so tests can check an empty one.
    if (zk::InteractionHook *hook = zk::interactionHook())
        return hook->messageBox(text, caption, flags);

    const zk::MsgBoxStyle style = zk::decodeMsgBoxFlags(flags);
    QMessageBox box(owner);
    box.setWindowTitle(caption.isEmpty() ? zk::defaultMsgBoxCaption() : caption);
    box.setText(text);
    box.setIcon(zk::boxIcon(style.icon));
    QHash<QAbstractButton *, int> results;
    for (int result : style.buttons) {
        QPushButton *button = box.addButton(zk::buttonText(result), zk::buttonRole(result));
        results.insert(button, result);
        if (result == style.defaultButton)
            box.setDefaultButton(button);
        if (result == style.escapeResult)
            box.setEscapeButton(button);
    }
    box.exec();
    const int result = results.value(box.clickedButton(), 0);
    return result ? result : style.escapeResult;
}
