// The find command: its wiring and enabling; the search itself is ListFind's (listfind.h).
#include "Base_ListFrame.h"

#include "listframe_p.h"
#include "zkFindDialog.h"

bool TBaseListFrame::FindEnabled() const
{
    // The action's handler is itself the on/off state; there is no separate flag to keep in step.
    return acFind->HasOnExecute();
}

void TBaseListFrame::SetFindEnabled(bool on)
{
    if (on == FindEnabled())
        return;
    if (on)
        acFind->SetOnExecute([this](ui::TAction *sender) { acFindExecute(sender); });
    else
        acFind->SetOnExecute(nullptr);
    // Applies the new state at once: without a handler the action is disabled, with one it still
    // needs records.
    acFindUpdate(acFind);
}

void TBaseListFrame::acFindUpdate(ui::TAction *action)
{
    action->SetEnabled(DataSetHasRecords() && action->HasOnExecute());
}

void TBaseListFrame::acFindExecute(QObject *)
{
    if (!DataSetHasRecords() || DBGridEh1->columnCount() == 0)
        return;
    TzkFindDialog dialog(this);
    d->find.prepare(dialog, *DBGridEh1);
    // The window stays open, so each press of its button comes through FindNext and continues from
    // the record found before.
    dialog.OnFind = [this](TzkFindDialog *sender) { FindNext(sender); };
    dialog.Execute();
}

void TBaseListFrame::FindNext(TzkFindDialog *dialog)
{
    // Stored before the checks, so the next dialog shows the last input even when no search was
    // run.
    d->find.remember(*dialog);
    if (d->find.text().isEmpty() || !DataSetHasRecords())
        return;
    d->find.findNext(*DataSet(), *DBGridEh1, FindColumn(d->find.field(), false));
}
