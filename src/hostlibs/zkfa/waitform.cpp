/*
 * Runs one wait window for the process, for work that keeps the GUI thread busy, so painting is
 * forced from inside the calls and not left to the event loop. The show, progress and cancel calls
 * create the window on demand, and closing it drops its text, progress and cancel flag together.
 * Without a QApplication nothing is shown and the queries give their empty answers.
 */
#include "zkfa/waitform.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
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
        bar = new QProgressBar(this);
        bar->setVisible(false);
        cancel = new QPushButton(QStringLiteral("取消"), this);
        cancel->setObjectName(QStringLiteral("btnCancel"));
        cancel->setVisible(false);
        // The click only sets a flag; the work stops when it next asks waitFormCancelled(). The
        // disabled button shows that the request was taken.
        connect(cancel, &QPushButton::clicked, this, [this] {
            cancelled = true;
            cancel->setEnabled(false);
        });
        layout->addWidget(label);
        layout->addWidget(bar);
        layout->addWidget(cancel, 0, Qt::AlignHCenter);
    }

    QLabel *label = nullptr;
    QProgressBar *bar = nullptr;
    QPushButton *cancel = nullptr;
    bool cancelled = false;
    QElapsedTimer sincePaint;
    int value = -1;         // the last progress reported; the bar takes it when it repaints
    int maximum = -1;
};

QPointer<WaitForm> g_form;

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
    g_form->label->setText(text);
    g_form->show();
    g_form->raise();
    paintNow(g_form);
}

void CloseWaitForm()
{
    if (g_form)
        g_form->close();
    // WA_DeleteOnClose deletes the window later, from the event loop. Dropping the pointer now
    // makes the next ShowWaitForm build a fresh window instead of reusing the one about to go.
    g_form = nullptr;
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
