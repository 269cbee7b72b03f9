// The search bar, the select mode and the maintenance notes.
#include "listscreen/zkShowDivrinForm.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>

#include "listscreen/GzzxtjFrm.h"
#include "zklib/comboboxvalue.h"

void TShowDivrinForm::FiltrateData(QObject *)
{
    if (!ListFrame)
        return;
    const QString field = cbbPosType->Value();
    // Anything but rbPos being checked means filtering instead of locating. The chosen field is
    // passed in both field positions.
    ListFrame->FilterData(edtCodePos->text(), field, !rbPos->isChecked(), field);
}

void TShowDivrinForm::N_SingleSelectClick(QObject *Sender)
{
    // The tool button flips the current mode, while a menu item sets its own mode however often it
    // is clicked.
    if (Sender == btnSelectOption)
        N_SingleSelect->setChecked(!N_SingleSelect->isChecked());
    else
        N_SingleSelect->setChecked(Sender == N_SingleSelect);
    // Derived from the first item, so exactly one of the two is checked before the mode is shown.
    N_MultiSelect->setChecked(!N_SingleSelect->isChecked());
    showSelectMode();
}

void TShowDivrinForm::lblSysmClick(QObject *)
{
    ShowMaintenanceNotes();
}

void TShowDivrinForm::ShowMaintenanceNotes()
{
    TGzzxtjFrm notes;
    notes.ShowModal();
}
