#pragma once

// Modal forms with a modal result, as the original platform has them: setting the modal
// result closes the form and ShowModal gives it back. Closing otherwise (Esc, the close
// box) gives mrCancel.

#include <functional>

#include <QDialog>

namespace ui {

enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
                    mrYes = 6, mrNo = 7 };

class TForm : public QDialog
{
    Q_OBJECT
public:
    explicit TForm(QWidget *parent = nullptr);

    int ModalResult() const { return m_modalResult; }
    void SetModalResult(int result);    // a result other than mrNone closes a modal form
    int ShowModal();                    // through the modal runner when one is set

    void reject() override;             // mrCancel

    // Moves the form to the centre of the application's main form (mainForm), else of the
    // screen; with keepOnScreen, inside the screen when the main form stands partly outside it.
    void CentreOnMainForm(bool keepOnScreen = false);

private:
    int m_modalResult = mrNone;
};

// The window a form opens over: its owner's window, else the application's main form (a shown
// QMainWindow), else the active window other than the form itself; null when there is none.
QWidget *mainForm(const QWidget *form);

// Every ShowModal goes through the runner when one is set (the controls library's interaction
// hook sets it, so tests can answer modal windows).
using ModalRunner = std::function<int(QDialog *)>;
void setModalRunner(ModalRunner runner);
int runModal(QDialog *dialog);

} // namespace ui
