#include "screenshot.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QPixmap>
#include <QStringList>
#include <QThread>

#include "hostwindow.h"
#include "zklib/interactionhook.h"

namespace fundhost {

namespace {

// Nobody is there to answer: message boxes are noted and closed with OK, modal windows with
// Cancel, file dialogs give nothing.
class UnattendedHook final : public zk::InteractionHook
{
public:
    int messageBox(const QString &text, const QString &caption, int) override
    {
        messages << (caption.isEmpty() ? text : caption + QStringLiteral("：") + text);
        return 1;
    }
    QString openFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(const QString &, const QString &, const QString &) override { return {}; }
    int execModal(QDialog *) override { return 2; }

    QStringList messages;
};

class HookScope
{
public:
    explicit HookScope(zk::InteractionHook *hook) : m_previous(zk::interactionHook()) { zk::setInteractionHook(hook); }
    ~HookScope() { zk::setInteractionHook(m_previous); }

private:
    zk::InteractionHook *m_previous;
};

bool hasRows(const QWidget *window)
{
    for (const QAbstractItemView *view : window->findChildren<QAbstractItemView *>())
        if (view->isVisible() && view->model() && view->model()->rowCount() > 0)
            return true;
    return false;
}

// Lets the window lay itself out and paint; waits a little for rows that come later, unless
// the module has already said why there are none.
void settle(const QWidget *window, const UnattendedHook &hook)
{
    QDeadlineTimer deadline(5000);
    do {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        if (hasRows(window) || !hook.messages.isEmpty())
            break;
        QThread::msleep(20);
    } while (!deadline.hasExpired());
    QApplication::processEvents();
}

} // namespace

bool takeScreenshot(THostWindow &window, const QString &module, const QString &file, QString *error)
{
    UnattendedHook hook;
    HookScope scope(&hook);
    window.show();
    QApplication::processEvents();
    QWidget *moduleWindow = window.openModule(module, error);
    if (!moduleWindow)
        return false;
    settle(moduleWindow, hook);
    if (!hook.messages.isEmpty()) {
        *error = QStringLiteral("模块 %1 加载失败：%2").arg(module, hook.messages.join(QStringLiteral("；")));
        return false;
    }
    if (!window.grab().save(file, "PNG")) {
        *error = QStringLiteral("无法写入 %1").arg(file);
        return false;
    }
    return true;
}

} // namespace fundhost
