/*
 * Runs dialogs modally and centres them over the main window. ShowModal() clears the result and
 * blocks in runModal(); SetModalResult() stores a result and ends that wait through done().
 */
#include "ui/form.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>

namespace ui {

namespace {
ModalRunner &modalRunner()
{
    static ModalRunner runner;
    return runner;
}
} // namespace

TForm::TForm(QWidget *parent) : QDialog(parent) {}

QWidget *mainForm(const QWidget *form)
{
    if (form->parentWidget())
        return form->parentWidget()->window();
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget != form && qobject_cast<QMainWindow *>(widget) && widget->isVisible())
            return widget;
    QWidget *active = QApplication::activeWindow();
    return active != form ? active : nullptr;
}

void TForm::CentreOnMainForm(bool keepOnScreen)
{
    QRect area;
    if (const QWidget *main = mainForm(this))
        area = main->frameGeometry();
    // The screen under the main form's centre counts; if the centre lies off every screen, the
    // primary one is used.
    QScreen *screen = area.isValid() ? QGuiApplication::screenAt(area.center()) : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!area.isValid() && screen)
        area = screen->availableGeometry();
    if (!area.isValid())
        return;
    // Area 1000 by 800 at 0,0 has its centre at 499,399; a form of 400 by 300 has 199,149, so it
    // moves to 300,250.
    QPoint place = area.center() - rect().center();
    if (keepOnScreen && screen) {
        const QRect desk = screen->availableGeometry();
        // The left and top limits are applied last, so a form larger than the desk keeps its top
        // left corner visible.
        place.setX(qMax(desk.left(), qMin(place.x(), desk.right() + 1 - width())));
        place.setY(qMax(desk.top(), qMin(place.y(), desk.bottom() + 1 - height())));
    }
    move(place);
}

void TForm::SetModalResult(int result)
{
    m_modalResult = result;
    if (result != mrNone)
        done(result);
}

int TForm::ShowModal()
{
    m_modalResult = mrNone;
    const int result = runModal(this);
    // A dialog ended without SetModalResult(), by accept() or by a runner's answer, takes the
    // returned value.
    if (m_modalResult == mrNone)
        m_modalResult = result;
    return m_modalResult;
}

void TForm::reject()
{
    // The inherited reject() would end with 0, which is the same as mrNone.
    SetModalResult(mrCancel);
}

void setModalRunner(ModalRunner runner)
{
    modalRunner() = std::move(runner);
}

int runModal(QDialog *dialog)
{
    if (!dialog)
        return mrNone;
    if (modalRunner())
        return modalRunner()(dialog);
    return dialog->exec();
}

} // namespace ui
