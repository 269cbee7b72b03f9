#include "zklib/msgbox.h"

#include <QApplication>
#include <QHash>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>

#include "ui/faultbarrier.h"
#include "ui/form.h"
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
    case IdOk: return QStringLiteral("确定");
    case IdCancel: return QStringLiteral("取消");
    case IdAbort: return QStringLiteral("中止");
    case IdRetry: return QStringLiteral("重试");
    case IdIgnore: return QStringLiteral("忽略");
    case IdYes: return QStringLiteral("是");
    case IdNo: return QStringLiteral("否");
    }
    return {};
}

QMessageBox::ButtonRole buttonRole(int result)
{
    switch (result) {
    case IdOk: case IdYes: return QMessageBox::AcceptRole;
    case IdNo: return QMessageBox::NoRole;
    case IdCancel: case IdAbort: return QMessageBox::RejectRole;
    }
    return QMessageBox::ActionRole;
}

QMessageBox::Icon boxIcon(int icon)
{
    switch (icon) {
    case MbIconStop: return QMessageBox::Critical;
    case MbIconQuestion: return QMessageBox::Question;
    case MbIconWarning: return QMessageBox::Warning;
    case MbIconInformation: return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

// A fault that the platform's barrier stopped ends its action with a warning box, like a
// failure the action reports itself. Installed as the library is loaded, so that every host
// and test that shows boxes through this library shows faults the same way.
[[maybe_unused]] const bool faultReporterInstalled = [] {
    ui::setFaultReporter([](const QString &caption, const QString &text) { zkMsgBox(text, caption, MbIconWarning); });
    return true;
}();

} // namespace

QWidget *visibleMainWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow *>(widget) && widget->isVisible())
            return widget;
    return nullptr;
}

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
    case MbOkCancel: style.buttons = {IdOk, IdCancel}; break;
    case MbAbortRetryIgnore: style.buttons = {IdAbort, IdRetry, IdIgnore}; break;
    case MbYesNoCancel: style.buttons = {IdYes, IdNo, IdCancel}; break;
    case MbYesNo: style.buttons = {IdYes, IdNo}; break;
    case MbRetryCancel: style.buttons = {IdRetry, IdCancel}; break;
    default: style.buttons = {IdOk}; break;
    }
    const int icon = flags & 0xF0;
    style.icon = (icon == MbIconStop || icon == MbIconQuestion || icon == MbIconWarning || icon == MbIconInformation)
                     ? icon
                     : 0;
    const int defaultIndex = (flags & 0xF00) >> 8;
    style.defaultButton = style.buttons.value(defaultIndex, style.buttons.first());
    // As on Windows: Esc cancels when there is a Cancel button; a lone OK box gives OK.
    if (style.buttons.contains(IdCancel))
        style.escapeResult = IdCancel;
    else if (style.buttons == QList<int>{IdOk})
        style.escapeResult = IdOk;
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

    // A window still being built (a dialog loading its record) is not on screen yet, and no
    // window may be active while the host builds a screen: the box stands over the main form
    // then, like every other box, not in the middle of the screen.
    if (owner && !owner->isVisible())
        owner = ui::mainForm(owner->window());
    if (!owner)
        owner = zk::visibleMainWindow();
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
