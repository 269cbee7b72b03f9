// Return with a reason, the notice of returned changes on loading, and the history window:
// commands of the screen on the list frame's popup menu.
#include "listscreen/zkShowDivrinForm.h"

#include <QMenu>
#include <QTimer>

#include "listscreen/batchcommand.h"
#include "listscreen/batchrun.h"
#include "review/zkDivrinHistoryFrm.h"
#include "review/zkReturnReasonFrm.h"
#include "review/zkReturnedFrm.h"
#include "zkfa/bussinessmethod.h"
#include "zkfa/xmloperator.h"
#include "zklib/msgbox.h"

// Needs the action list, the list frame and its popup menu to exist already, since both commands
// are hooked into them here.
void TShowDivrinForm::buildReviewCommands()
{
    acReturn = actlst1->AddAction("acReturn", "退回", 6);
    // Visibility is read once, at this point, so the frame's verify setting has to be settled
    // before this call.
    acReturn->SetVisible(ListFrame->VerifyEnabled());
    acReturn->SetOnExecute([this](ui::TAction *) {
        // Only a return that went through reloads the list, and the current node ID is handed over
        // for the reload.
        if (ReturnSettings())
            ListFrame->RefreshData(ListFrame->GetNodeID());
    });
    acReturn->SetOnUpdate([this](ui::TAction *a) { acReturnUpdate(a); });
    // Right after 复核 on the popup menu.
    ListFrame->PopupMenu1->insertAction(ListFrame->NacUnVerify, acReturn);

    acHistory = actlst1->AddAction("acHistory", "变更历史", 21, QKeySequence(Qt::CTRL | Qt::Key_H));
    acHistory->setShortcutContext(Qt::WindowShortcut);
    acHistory->SetOnExecute([this](ui::TAction *) { ShowHistory(); });
    acHistory->SetOnUpdate([this](ui::TAction *a) { acHistoryUpdate(a); });
    ListFrame->PopupMenu1->addAction(acHistory);
    // Adding the action to the screen as well lets Ctrl+H work while the popup menu is closed; Qt
    // fires an action's shortcut only through a widget that carries it.
    addAction(acHistory);
}

bool TShowDivrinForm::ReturnSettings()
{
    BatchRun run(this, *ListFrame);
    // The eligible set is taken before the dialog opens, because the dialog states how many
    // records the reason will cover. The same set is then sent, so the number shown matches the
    // records returned.
    const data::Variant eligible = run.eligible(batchcommands::kReturn);
    if (eligible.isNullOrEmpty())
        return false;
    const bool single = run.single();
    // The reason dialog is the confirmation: its Cancel sends nothing.
    const QString reason = AskReturnReason(this, single ? 1 : eligible.at(0).toInt());
    if (reason.isEmpty())
        return false;
    // The reason is written once into the parameters, while the records travel separately as the
    // eligible set.
    TXMLOperator doc("<Params/>");
    doc.SetElement("", "thyy", reason);
    return run.send(batchcommands::kReturn, eligible, doc, !single);
}

// Works on the identifiers the editor passes in and never looks at the list's current record. True
// means the server call did not fail; a cancelled reason or a failed call gives false.
bool TShowDivrinForm::ReturnFromEditor(QWidget *editor, const QString &bh, const QString &bbh)
{
    const QString reason = AskReturnReason(editor, 1);
    if (reason.isEmpty())
        return false;
    // The change the editor showed, as its 复核 would approve it.
    TXMLOperator doc("<Params/>");
    doc.SetElement("", "bh", bh);
    doc.SetElement("", "bbh", bbh);
    doc.SetElement("", "thyy", reason);
    data::Variant reply;
    QString error;
    if (BussinessMethod("Divrin_Return", doc.XML(), reply, error) >= 0)
        return true;
    // A negative result without an error text ends quietly. The message is owned by the editor, as
    // the reason dialog is, so both appear over it.
    if (!error.isEmpty())
        zkMsgBox(editor, error, "退回", zk::MbIconWarning);
    return false;
}

void TShowDivrinForm::ShowHistory()
{
    const data::Variant bh = ListFrame->GetNodeID();
    if (bh.isNullOrEmpty())
        return;
    const data::DataSet *ds = ListFrame->DataSet();
    // A column missing from the data set yields an empty text instead of stopping the command.
    // With code 600000 and no name the title gets two spaces in a row, which simplified() below
    // reduces to one.
    const auto code = ds->findField("VC_ZQDM");
    const auto name = ds->findField("VC_ZQJC");
    const QString title = QStringLiteral("证券%1 %2 的变更历史")
                              .arg(code ? code->value().toString() : QString(),
                                   name ? name->value().toString() : QString());
    // The list's own book column supplies the codes and their names. Without that column both
    // lists are empty and the history shows the bare codes.
    const ui::TColumnEh *books = ListFrame->FindColumn("l_ztbh", false);
    ShowSettingHistory(this, bh, title.simplified(), books ? books->keyList() : QStringList(),
                       books ? books->pickList() : QStringList());
}

void TShowDivrinForm::acReturnUpdate(QObject *Sender)
{
    if (auto *action = qobject_cast<ui::TAction *>(Sender)) {
        data::Variant eligible;
        // The word passed is "verify": a change can be returned exactly when it could be approved.
        CollectEligible(ListFrame, eligible, "verify");
        action->SetEnabled(!eligible.isNullOrEmpty());
    }
}

void TShowDivrinForm::acHistoryUpdate(QObject *Sender)
{
    if (auto *action = qobject_cast<ui::TAction *>(Sender)) {
        const data::DataSet *ds = ListFrame->DataSet();
        action->SetEnabled(ds && ds->active() && !ds->isEmpty());
    }
}

void TShowDivrinForm::AnnounceReturnsLater()
{
    // Several reloads before the event loop runs again lead to one notice, not one each.
    if (FAnnouncePending)
        return;
    FAnnouncePending = true;
    // A zero timer fires only after control is back in the event loop, hence after the current
    // reload. With the screen as its context, the call is dropped if the screen is destroyed
    // first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the notice is shown, so a reload that happens meanwhile can schedule the
        // next one.
        FAnnouncePending = false;
        const ui::TColumnEh *books = ListFrame->FindColumn("l_ztbh", false);
        AnnounceReturnedChanges(this, books ? books->keyList() : QStringList(),
                                books ? books->pickList() : QStringList());
    });
}
