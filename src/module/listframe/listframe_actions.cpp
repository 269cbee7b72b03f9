// Record commands, the double click and the review columns and commands.
#include "Base_ListFrame.h"

#include "listframe_p.h"
#include "listselection.h"

namespace {

// A menu item runs its action; an item without one is triggered; else the fallback action.
void runMenuItem(QAction *item, ui::TAction *fallback)
{
    if (auto *action = qobject_cast<ui::TAction *>(item))
        action->Execute();
    else if (item)
        item->trigger();
    else
        fallback->Execute();
}

} // namespace

// The variable handed to the handler is the one passed on to RefreshData, and the list is reloaded
// only when the handler returns true.
void TBaseListFrame::acAddExecute(QObject *)
{
    if (!FOnAddNode)
        return;
    data::Variant id = data::Variant::null();
    if (FOnAddNode(id))
        RefreshData(id);
}

// Shared body of the open, edit, delete, verify, undo and unverify commands. A handler that
// returns false suppresses the reload; reload = false suppresses it whatever the handler returns.
void TBaseListFrame::RunEditCommand(const TEditNodeEvent &handler, bool reload)
{
    if (!handler)
        return;
    // In multi-select mode the command works on the first ticked node, which need not be the
    // current row. With nothing ticked the ID is null and the command ends below.
    const data::Variant id = MultiSelect() ? (FSelected->ids().Count() > 0 ? FSelected->ids().Get(0) : data::Variant::null())
                                           : GetNodeID();
    if (id.isNullOrEmpty())
        return;
    if (handler(id) && reload)
        RefreshData(id);
}

// Opening passes false, so the list is not reloaded afterwards, unlike the commands below that may
// have changed the record.
void TBaseListFrame::acOpenExecute(QObject *) { RunEditCommand(FOnOpenNode, false); }
void TBaseListFrame::acEditExecute(QObject *) { RunEditCommand(FOnEditNode, true); }
void TBaseListFrame::acDelExecute(QObject *) { RunEditCommand(FOnDelNode, true); }
void TBaseListFrame::acVerifyExecute(QObject *) { RunEditCommand(FOnVerifyNode, true); }
void TBaseListFrame::acUndoExecute(QObject *) { RunEditCommand(FOnUndoNode, true); }
void TBaseListFrame::acUnVerifyExecute(QObject *) { RunEditCommand(FOnUnVerifyNode, true); }
void TBaseListFrame::acRefreshExecute(QObject *) { ReloadData(); }

void TBaseListFrame::acCloseExecute(QObject *)
{
    // The module's own form, not the host's main window that holds it.
    if (QWidget *form = ui::parentForm(this))
        form->close();
}

void TBaseListFrame::acSelectUpdate(ui::TAction *action)
{
    // The same condition RunEditCommand relies on: in multi-select mode a current row is not
    // enough, at least one node must be ticked.
    action->SetEnabled(DataSetHasRecords() && action->HasOnExecute()
                       && (!MultiSelect() || FSelected->ids().Count() > 0));
}

void TBaseListFrame::SetOnOpenNode(TEditNodeEvent handler)
{
    FOnOpenNode = std::move(handler);
    // A handler makes the open command visible with its separator and turns it into the menu's
    // default item, which is what GridListDblClick looks at to choose between edit and open.
    if (FOnOpenNode) {
        acOpen->SetVisible(true);
        Nac_Sep1->setVisible(true);
        PopupMenu1->SetDefaultItem(NacOpen);
    }
}

void TBaseListFrame::GridListDblClick()
{
    const QPoint at = DBGridEh1->lastMousePos();
    const ui::GridCoord cell = DBGridEh1->mouseCoord(at.x(), at.y());
    const bool titles = DBGridEh1->options() & ui::dgTitles;
    // With titles shown, row 0 is the title row and records start at row 1, so a double click on a
    // title runs no command.
    if (cell.x < 0 || (titles && cell.y < 1))
        return;
    // The menu's default item decides what a double click does; with a default other than these
    // two it does nothing.
    if (PopupMenu1->DefaultItem() == NacEdit)
        runMenuItem(NacEdit, acEdit);
    if (PopupMenu1->DefaultItem() == NacOpen)
        runMenuItem(NacOpen, acOpen);
}

void TBaseListFrame::SetVerifyEnabled(bool on)
{
    if (on == FVerifyEnabled)
        return;
    // Review needs at least one mode. Asking for it while FVerifyModes is empty gives false here,
    // and the second comparison then leaves the grid untouched, so the frozen count below changes
    // only on a real switch.
    const bool value = on && FVerifyModes;
    if (value == FVerifyEnabled)
        return;
    FVerifyEnabled = value;
    if (value) {
        ui::TColumnEh *status = FindColumn("L_XGBZ", true);
        // In multi-select mode the check-box column holds index 0, so the state column goes to
        // index 1; otherwise it comes first.
        ConfigColumn(status, QString("Width=30;Title=状态;align=left;Index=") + (MultiSelect() ? "1" : "0"));
        // Keys and texts pair up by position: a stored 2 is shown as 修改.
        status->setKeyList(QString("1,2,3").split(','));
        status->setPickList(QString("新增,修改,删除").split(','));
        for (const char *field : {"VC_MAKER", "VC_FHR"}) {
            ui::TColumnEh *column = FindColumn(field, true);
            ConfigColumn(column, QString(field) == "VC_MAKER" ? "Width=60;Title=修改人" : "Width=60;Title=复核人");
            // Stay empty when no dictionary callback is set; the column then gets empty lists.
            QStringList values;
            QStringList texts;
            if (FFillDictionary)
                FFillDictionary("用户列表", &values, &texts);
            column->setKeyList(values);
            column->setPickList(texts);
        }
        // The state column is put in at the front, so the frozen count grows by one to keep the
        // columns frozen before still frozen: 2 becomes 3. A count of 0 means nothing is frozen
        // and stays 0. Switching off takes the one back.
        if (DBGridEh1->frozenCols() > 0)
            DBGridEh1->setFrozenCols(DBGridEh1->frozenCols() + 1);
    } else {
        for (const char *field : {"L_XGBZ", "VC_MAKER", "VC_FHR"}) {
            if (ui::TColumnEh *column = FindColumn(field, false))
                DBGridEh1->removeColumn(column);
        }
        if (DBGridEh1->frozenCols() > 0)
            DBGridEh1->setFrozenCols(DBGridEh1->frozenCols() - 1);
    }
    UpdateVerifyActions();
    DBGridEh1->invalidate();
}

void TBaseListFrame::SetVerifyModes(TVerifyModes modes)
{
    if (modes == FVerifyModes)
        return;
    FVerifyModes = modes;
    if (!FVerifyEnabled)
        return;
    // Clearing the last mode while review is on also removes its columns. FVerifyModes is already
    // stored here, and SetVerifyEnabled(false) still acts because FVerifyEnabled is still true.
    if (!modes) {
        SetVerifyEnabled(false);
        return;
    }
    UpdateVerifyActions();
}

// Verify follows the review switch alone; undo and unverify also need their own mode flag. Runs
// after each change of either setting.
void TBaseListFrame::UpdateVerifyActions()
{
    acVerify->SetVisible(FVerifyEnabled);
    acUndo->SetVisible(FVerifyEnabled && FVerifyModes.testFlag(vmUndo));
    acUnVerify->SetVisible(FVerifyEnabled && FVerifyModes.testFlag(vmUnVerify));
}
