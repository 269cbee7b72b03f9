#include "zkfa/waitform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

class WaitForm final : public QDialog
{
public:
    WaitForm() : QDialog(QApplication::activeWindow(), Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    {
        setObjectName(QStringLiteral("zkWaitForm"));
        setWindowTitle(QStringLiteral("请稍候"));
        setModal(false);
        auto *layout = new QVBoxLayout(this);
        label = new QLabel(this);
        label->setMinimumWidth(320);
        label->setAlignment(Qt::AlignCenter);
        stage = new QLabel(this);
        stage->setObjectName(QStringLiteral("lblStage"));
        stage->setAlignment(Qt::AlignCenter);
        stage->setVisible(false);
        bar = new QProgressBar(this);
        bar->setVisible(false);
        cancel = new QPushButton(QStringLiteral("取消"), this);
        cancel->setObjectName(QStringLiteral("btnCancel"));
        cancel->setVisible(false);
        connect(cancel, &QPushButton::clicked, this, [this] {
            cancelled = true;
            cancel->setEnabled(false);
        });
        layout->addWidget(label);
        layout->addWidget(stage);
        layout->addWidget(bar);
        layout->addWidget(cancel, 0, Qt::AlignHCenter);
    }

    QLabel *label = nullptr;
    QLabel *stage = nullptr;
    QProgressBar *bar = nullptr;
    QPushButton *cancel = nullptr;
    bool cancelled = false;
    bool closing = false;   // closed by CloseWaitForm, not by the operator
    QElapsedTimer sincePaint;
    int value = -1;         // the last progress reported; the bar takes it when it repaints
    int maximum = -1;

    // Escape means 取消 while it is offered and nothing otherwise: the window never goes away
    // while the work runs, or the work could no longer be stopped.
    void reject() override
    {
        if (cancel->isVisible() && cancel->isEnabled())
            cancel->click();
    }

protected:
    // Not QDialog's: it would reject(), which no longer hides the window, and so keep it up.
    void closeEvent(QCloseEvent *event) override
    {
        if (closing)
            event->accept();
        else
            event->ignore();
    }
};

QPointer<WaitForm> g_form;

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

bool isInside(QObject *object, const QWidget *window)
{
    for (; object; object = object->parent())
        if (object == window)
            return true;
    return false;
}

// While the wait window is up, input meant for the windows under it is dropped, also when it
// was queued and is delivered only after the work: a click on 刷新 or 删除 made during a batch
// must not run once the batch is over. The wait window itself and a modal window shown above
// it (a message box) take input as usual.
class InputDropper final : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!isUserInput(event->type()) || !watched->isWidgetType())
            return false;
        if (isInside(watched, g_form))
            return false;
        QWidget *modal = QApplication::activeModalWidget();
        return !(modal && modal != g_form && isInside(watched, modal));
    }
};

QPointer<InputDropper> g_dropper;

void startDroppingInput()
{
    if (g_dropper)
        return;
    g_dropper = new InputDropper;
    g_dropper->setParent(qApp);   // gone with the application if it ends before the filter does
    qApp->installEventFilter(g_dropper);
}

void stopDroppingInput()
{
    // The input that waited in the queue while the work ran arrives when the event loop runs
    // again, and is dropped; the filter goes once that has happened, unless a new wait window
    // came up meanwhile.
    QTimer::singleShot(0, qApp, [] {
        QTimer::singleShot(0, qApp, [] {
            if (!g_dropper || g_form)
                return;
            qApp->removeEventFilter(g_dropper);
            delete g_dropper;
            g_dropper = nullptr;
        });
    });
}

bool haveWidgets()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

void paintNow(WaitForm *form)
{
    form->repaint();
    // Let the window system show it while the caller keeps the thread busy; no input is taken
    // unless the 取消 button is offered (the window is modal then, so only it takes input).
    QCoreApplication::processEvents(form->cancel->isVisible() ? QEventLoop::AllEvents
                                                              : QEventLoop::ExcludeUserInputEvents);
    // The 50 ms limit in waitFormProgress counts from here, so a repaint by any of the calls
    // delays the next one.
    form->sincePaint.restart();
}

} // namespace

void ShowWaitForm(const QString &text)
{
    if (!haveWidgets())
        return;
    if (!g_form) {
        g_form = new WaitForm;
        g_form->setAttribute(Qt::WA_DeleteOnClose);
    }
    startDroppingInput();
    g_form->label->setText(text);
    g_form->show();
    g_form->raise();
    paintNow(g_form);
}

void CloseWaitForm()
{
    if (g_form) {
        g_form->closing = true;
        g_form->close();
    }
    g_form = nullptr;
    stopDroppingInput();
}

namespace zkfa {

void waitFormProgress(qint64 done, qint64 total)
{
    if (!haveWidgets())
        return;
    if (!g_form)
        ShowWaitForm(QString());
    // The bar works in int; scale large totals down.
    const qint64 scale = total > 1000000 ? total / 1000000 + 1 : 1;
    // A total of 2,500,000 gives scale 3 and maximum 833,333; done 1,250,000 then gives 416,666. A
    // total of 0 or less gives 0 for both, which QProgressBar shows as a busy bar, and done is
    // held between 0 and the total.
    const int maximum = int(qMax<qint64>(total, 0) / scale);
    const int value = int(qBound<qint64>(0, done, qMax<qint64>(total, 0)) / scale);
    QProgressBar *bar = g_form->bar;
    const bool first = !bar->isVisible();
    // Stored even when the repaint below is skipped, so the query functions report the latest call
    // and not the last painted state.
    g_form->value = value;
    g_form->maximum = maximum;
    // Touching the bar costs a repaint request; do it only when the window is repainted.
    if (first || !g_form->sincePaint.isValid() || g_form->sincePaint.elapsed() >= 50 || value == maximum) {
        bar->setVisible(true);
        bar->setMaximum(maximum);
        bar->setValue(value);
        paintNow(g_form);
    }
}

void waitFormOfferCancel()
{
    if (!haveWidgets())
        return;
    if (!g_form)
        ShowWaitForm(QString());
    if (g_form->cancel->isVisible())
        return;
    // Qt applies a changed modality only when a window is shown, so it is hidden first and shown
    // again.
    g_form->hide();
    g_form->setWindowModality(Qt::ApplicationModal);
    g_form->cancel->setVisible(true);
    g_form->show();
    paintNow(g_form);
}

void waitFormStage(const QString &stage)
{
    if (!haveWidgets())
        return;
    if (!g_form)
        ShowWaitForm(QString());
    g_form->stage->setText(stage);
    g_form->stage->setVisible(!stage.isEmpty());
    QProgressBar *bar = g_form->bar;
    if (!stage.isEmpty()) {
        bar->setVisible(true);
        bar->setRange(0, 0);   // busy
    } else if (g_form->maximum >= 0) {
        bar->setRange(0, g_form->maximum);
        bar->setValue(g_form->value);
    } else {
        bar->setVisible(false);
    }
    paintNow(g_form);
}

QString waitFormStageText()
{
    return g_form && g_form->stage->isVisibleTo(g_form) ? g_form->stage->text() : QString();
}

bool waitFormBusy()
{
    return g_form && g_form->bar->isVisibleTo(g_form) && g_form->bar->maximum() == 0;
}

bool waitFormCancelled()
{
    // The answer goes with the window: after CloseWaitForm this is false, so ask before closing.
    return g_form && g_form->cancelled;
}

bool waitFormVisible()
{
    return g_form && g_form->isVisible();
}

QString waitFormText()
{
    return g_form ? g_form->label->text() : QString();
}

int waitFormProgressValue()
{
    return g_form ? g_form->value : -1;
}

int waitFormProgressMaximum()
{
    return g_form ? g_form->maximum : -1;
}

} // namespace zkfa
