// Record commands: the editor for add, edit, view and single verify; the batch delete, undo
// and verify (batchcommand.h, batchrun.h) behind the eligibility rule (eligibility.h); and the
// enabling of the tool bar's commands.
#include "listscreen/zkShowDivrinForm.h"

#include "contract/codes.h"
#include "editor/zkDivrinSet.h"
#include "listscreen/batchcommand.h"
#include "listscreen/batchrun.h"
#include "listscreen/eligibility.h"
#include "zkfa/combobook.h"
#include "zklib/variantlist.h"

// Whether the editor reported success is all that goes back; the node ID argument is left as the
// caller passed it.
bool TShowDivrinForm::AddSetting(data::Variant &)
{
    return ShowEditorAdd();
}

// Editing and viewing share one editor call, and its second argument tells them apart: false to
// edit, true to view.
bool TShowDivrinForm::EditSetting(const data::Variant &NodeID)
{
    return ShowEditorEdit(NodeID, false);
}

bool TShowDivrinForm::ViewSetting(const data::Variant &NodeID)
{
    return ShowEditorEdit(NodeID, true);
}

// The sender plays no part. The answer depends on the frame and the account book box, and whatever
// ASelects held before is overwritten.
void TShowDivrinForm::CollectEligible(QObject *, data::Variant &ASelects, const QString &act)
{
    ASelects = eligibleSet(*ListFrame, *cbbZtbh, act);
}

// The node ID is ignored: the run is built on the list frame, so the frame's state decides which
// records are sent, not the argument.
bool TShowDivrinForm::DeleteSettings(const data::Variant &)
{
    return BatchRun(this, *ListFrame).confirmAndSend(batchcommands::kDelete, FVerifyOn);
}

bool TShowDivrinForm::UndoSettings(const data::Variant &)
{
    return BatchRun(this, *ListFrame).confirmAndSend(batchcommands::kUndo, FVerifyOn);
}

// Verification takes one of two routes. Unless the run is single it is confirmed and sent as a
// batch, like delete and undo; a single record opens in the editor, where it can be approved or
// returned.
bool TShowDivrinForm::VerifySettings(const data::Variant &NodeID)
{
    BatchRun run(this, *ListFrame);
    if (!run.single())
        return run.confirmAndSend(batchcommands::kVerify, FVerifyOn);
    // The batch route is handed no eligible set here, but the editor route has to test it first: a
    // record that may not be verified opens no editor.
    if (run.eligible(batchcommands::kVerify).isNullOrEmpty())
        return false;
    // The callback lets the editor return the change through ReturnFromEditor. It captures this
    // screen, so the screen must outlive the editor.
    return ShowEditorVerify(NodeID, [this](QWidget *owner, const QString &bh, const QString &shown) {
        return ReturnFromEditor(owner, bh, shown);
    });
}

void TShowDivrinForm::ListFrameacAddUpdate(QObject *Sender)
{
    auto *action = qobject_cast<ui::TAction *>(Sender);
    if (!action)
        return;
    // With no account book chosen the command stays off. A value with a comma names several books,
    // so the form's own grant decides; for one book, that book's grant does. For example, "12,15"
    // tests FFormGrant and "12" tests cbbZtbh->Grant().
    bool enabled = false;
    if (!cbbZtbh->Text().isEmpty())
        enabled = cbbZtbh->Value().contains(',') ? (FFormGrant & divrin::GrantMaintain)
                                               : (cbbZtbh->Grant() & divrin::GrantMaintain);
    action->SetEnabled(enabled);
}

void TShowDivrinForm::actImportUpdate(QObject *Sender)
{
    // Import copies the state of the add action instead of testing grants itself, so a changed
    // rule for adding also changes importing.
    if (auto *action = qobject_cast<ui::TAction *>(Sender))
        action->SetEnabled(ListFrame->acAdd->Enabled());
}

void TShowDivrinForm::acEditUpdate(QObject *Sender)
{
    auto *action = qobject_cast<ui::TAction *>(Sender);
    if (!action)
        return;
    data::Variant eligible;
    CollectEligible(ListFrame, eligible, "edit");
    const bool one = !eligible.isNullOrEmpty() && eligible.at(0).toInt() == 1;
    // In multi-select mode a single eligible record is not enough. With three records selected and
    // one of them eligible, the count in element 0 is 1, yet the command stays off because three
    // are selected.
    action->SetEnabled(one && (!ListFrame->MultiSelect() || ListFrame->Selected().Count() == 1));
}

void TShowDivrinForm::acOpenUpdate(QObject *Sender)
{
    auto *action = qobject_cast<ui::TAction *>(Sender);
    if (!action)
        return;
    const data::DataSet *ds = ListFrame->DataSet();
    // Viewing changes nothing, so no eligibility is asked for: an open, non-empty list will do,
    // with exactly one record selected in multi-select mode.
    action->SetEnabled(ds && ds->active() && !ds->isEmpty()
                       && (!ListFrame->MultiSelect() || ListFrame->Selected().Count() == 1));
}

void TShowDivrinForm::acDelUpdate(QObject *Sender)
{
    if (auto *action = qobject_cast<ui::TAction *>(Sender)) {
        data::Variant eligible;
        CollectEligible(ListFrame, eligible, "delete");
        // One eligible record is enough here. Unlike editing, the number of selected records is
        // not compared.
        action->SetEnabled(!eligible.isNullOrEmpty());
    }
}

void TShowDivrinForm::acVerifyUpdate(QObject *Sender)
{
    if (auto *action = qobject_cast<ui::TAction *>(Sender)) {
        data::Variant eligible;
        CollectEligible(ListFrame, eligible, "verify");
        action->SetEnabled(!eligible.isNullOrEmpty());
    }
}

void TShowDivrinForm::acUndoUpdate(QObject *Sender)
{
    if (auto *action = qobject_cast<ui::TAction *>(Sender)) {
        data::Variant eligible;
        CollectEligible(ListFrame, eligible, "undo");
        action->SetEnabled(!eligible.isNullOrEmpty());
    }
}
