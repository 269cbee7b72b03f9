#include "ui/form.h"

namespace ui {

namespace {
ModalRunner &modalRunner()
{
    static ModalRunner runner;
    return runner;
}
} // namespace

TForm::TForm(QWidget *parent) : QDialog(parent) {}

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
    if (m_modalResult == mrNone)
        m_modalResult = result;
    return m_modalResult;
}

void TForm::reject()
{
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
