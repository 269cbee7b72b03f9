// Multi-select: the check-box column and what the clicks mean to the selection (listselection.h).
#include "Base_ListFrame.h"

#include <algorithm>

#include "listframe_p.h"
#include "listselection.h"

using listframe::kSelectField;

namespace {

bool isSelectColumn(const ui::TColumnEh *column)
{
    return column && column->fieldName() == QLatin1String(kSelectField);
}

} // namespace

// Creates or drops the selection together with its check-box column and the grid's mouse handlers.
// The selection is created first, since the handlers and the column's cell callback use it.
void TBaseListFrame::SetMultiSelect(bool on)
{
    if (on == MultiSelect())
        return;
    if (on) {
        FSelected = std::make_unique<ListSelection>([this](const data::Variant &id) { return CanSelect(id); });
        ui::TColumnEh *column = FindColumn(kSelectField, true);
        // Index 0 puts the check-box column in front, which shifts the review state column to
        // index 1.
        ConfigColumn(column, "Width=30;Title=选择;Checkbox=true;Index=0");
        column->onGetCellParams.set(
            [this](ui::TColumnEh *c, ui::GridCellParams &params) { SelectColumnGetCellParams(c, params); }, this);
        DBGridEh1->onTitleClick.set([this](ui::TColumnEh *c) { GridTitleClick(c); }, this);
        DBGridEh1->onMouseDown.set(
            [this](Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
                GridMouseDown(button, shift, x, y);
            },
            this);
        // One more column in front needs one more frozen column; a count of 0 means nothing is
        // frozen and is left alone.
        if (DBGridEh1->frozenCols() > 0)
            DBGridEh1->setFrozenCols(DBGridEh1->frozenCols() + 1);
        // The current record starts out ticked, so that commands on the selection have a node to
        // work on straight away.
        const data::Variant id = GetNodeID();
        if (!id.isNullOrEmpty())
            FSelected->ids().Add(id);
    } else {
        FSelected.reset();
        // Cleared only while still owned by this frame; a handler set by someone else in the
        // meantime stays.
        if (DBGridEh1->onTitleClick.owner() == this)
            DBGridEh1->onTitleClick.clear();
        if (DBGridEh1->onMouseDown.owner() == this)
            DBGridEh1->onMouseDown.clear();
        if (ui::TColumnEh *column = FindColumn(kSelectField, false))
            DBGridEh1->removeColumn(column);
        if (DBGridEh1->frozenCols() > 0)
            DBGridEh1->setFrozenCols(DBGridEh1->frozenCols() - 1);
    }
    DBGridEh1->invalidate();
}

void TBaseListFrame::SelectColumnGetCellParams(ui::TColumnEh *, ui::GridCellParams &params)
{
    if (!MultiSelect())
        return;
    const data::Variant id = NodeIDAt(params.recNo);
    params.checkState = FSelected->contains(id) ? Qt::Checked : Qt::Unchecked;
}

// Turns a click into a change of the selection. The clicked record is taken from the data set's
// current record, not worked out from the cell's row, so the grid must have moved there before
// this runs.
void TBaseListFrame::GridMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)
{
    data::DataSet *ds = DataSet();
    if (!DataSetHasRecords() || !MultiSelect())
        return;
    const ui::GridCoord cell = DBGridEh1->mouseCoord(x, y);
    const bool titles = DBGridEh1->options() & ui::dgTitles;
    if (cell.x < 0 || cell.y < (titles ? 1 : 0))
        return;
    const bool indicator = DBGridEh1->options() & ui::dgIndicator;
    // The indicator occupies grid column 0 when shown, so cell.x 3 means data column 2.
    ui::TColumnEh *clicked = DBGridEh1->column(indicator ? cell.x - 1 : cell.x);
    const int recNo = ds->recNo();
    // Drops modifiers such as the keypad flag, so the exact comparison with Ctrl below holds.
    // Ctrl+Shift fails it and falls to the range case.
    const Qt::KeyboardModifiers mods = shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);

    ListSelection &selection = *FSelected;
    // The check-box column toggles with any button or modifier and leaves the anchor where it was;
    // a Ctrl click elsewhere toggles too but moves the anchor.
    if (isSelectColumn(clicked) || (button == Qt::LeftButton && mods == Qt::ControlModifier)) {
        if (!isSelectColumn(clicked))
            selection.setAnchor(recNo);
        if (!selection.toggle(GetNodeID()))
            return;
    } else if (button == Qt::LeftButton && (mods & Qt::ShiftModifier)) {
        // The first Shift click without an anchor just sets one. After that the range may run
        // either way: anchor 8 and a click on 5 select 5 to 8. The anchor stays, so another Shift
        // click spans a new range from the same record.
        if (selection.anchor() < 0)
            selection.setAnchor(recNo);
        else
            selection.selectRange(*ds, FKeyFields, std::min(recNo, selection.anchor()),
                                  std::max(recNo, selection.anchor()));
    } else if (button == Qt::LeftButton) {
        selection.setAnchor(recNo);
        const data::Variant id = GetNodeID();
        // With FMultiSelectEx a plain click toggles the node and keeps the others; without it the
        // node replaces the selection. A refused node skips the repaint, as nothing changed.
        if (!(FMultiSelectEx ? selection.toggle(id) : selection.replaceBy(id)))
            return;
    } else {
        // Other buttons keep the ticked nodes but end the range, so the next Shift click starts a
        // new one.
        selection.setAnchor(-1);
        return;
    }
    DBGridEh1->invalidate();
}

// A click on the check-box title clears the selection if anything is ticked, even a part of the
// list, and otherwise ticks all. The anchor is dropped because it belongs to the old selection.
void TBaseListFrame::GridTitleClick(ui::TColumnEh *column)
{
    if (!MultiSelect() || !isSelectColumn(column))
        return;
    FSelected->setAnchor(-1);
    if (FSelected->ids().Count() > 0)
        FSelected->ids().Clear();
    else if (DataSetHasRecords())
        FSelected->selectAll(*DataSet(), FKeyFields);
    DBGridEh1->invalidate();
}

void TBaseListFrame::PruneSelection()
{
    if (MultiSelect())
        FSelected->prune(DataSet(), FLookField, FKeyFields);
}
