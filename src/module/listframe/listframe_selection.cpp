// Multi-select: the selection list, the check-box column and the selecting clicks.
#include "Base_ListFrame.h"

#include <algorithm>

#include "data/recordset.h"
#include "listframe_p.h"
#include "zkfa/adodata.h"
#include "zklib/variantlist.h"

using listframe::kSelectField;

namespace {

bool isSelectColumn(const ui::TColumnEh *column)
{
    return column && column->fieldName() == QLatin1String(kSelectField);
}

// Key values of the copy's current row through the host's field reader, shaped as a node ID.
data::Variant nodeIDOf(const data::Recordset &recordset, const std::vector<int> &fields)
{
    if (fields.size() == 1)
        return TpsADOData::GetFieldValue(recordset, fields[0]);
    std::vector<data::Variant> values;
    values.reserve(fields.size());
    for (int field : fields)
        values.push_back(TpsADOData::GetFieldValue(recordset, field));
    return data::Variant::array(std::move(values));
}

} // namespace

void TBaseListFrame::SetMultiSelect(bool on)
{
    if (on == MultiSelect())
        return;
    FAnchorRecNo = -1;
    if (on) {
        FSelected = std::make_unique<TVariantList>();
        ui::TColumnEh *column = FindColumn(kSelectField, true);
        ConfigColumn(column, "Width=30;Title=选择;Checkbox=true;Index=0");
        column->onGetCellParams.set(
            [this](ui::TColumnEh *c, ui::GridCellParams &params) { SelectColumnGetCellParams(c, params); }, this);
        DBGridEh1->onTitleClick.set([this](ui::TColumnEh *c) { GridTitleClick(c); }, this);
        DBGridEh1->onMouseDown.set(
            [this](Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
                GridMouseDown(button, shift, x, y);
            },
            this);
        if (DBGridEh1->frozenCols() > 0)
            DBGridEh1->setFrozenCols(DBGridEh1->frozenCols() + 1);
        const data::Variant id = GetNodeID();
        if (!id.isNullOrEmpty())
            FSelected->Add(id);
    } else {
        FSelected.reset();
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
    params.checkState = FSelected->IndexOf(id) >= 0 ? Qt::Checked : Qt::Unchecked;
}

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
    ui::TColumnEh *clicked = DBGridEh1->column(indicator ? cell.x - 1 : cell.x);
    const int recNo = ds->recNo();
    const Qt::KeyboardModifiers mods = shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);

    auto toggle = [this](const data::Variant &id) {
        const int at = FSelected->IndexOf(id);
        if (at >= 0)
            FSelected->Delete(at);
        else
            FSelected->Add(id);
    };

    if (isSelectColumn(clicked) || (button == Qt::LeftButton && mods == Qt::ControlModifier)) {
        if (!isSelectColumn(clicked))
            FAnchorRecNo = recNo;
        const data::Variant id = GetNodeID();
        if (!CanSelect(id))
            return;
        toggle(id);
    } else if (button == Qt::LeftButton && (mods & Qt::ShiftModifier)) {
        if (FAnchorRecNo < 0)
            FAnchorRecNo = recNo;
        else
            SelectRange(std::min(recNo, FAnchorRecNo), std::max(recNo, FAnchorRecNo));
    } else if (button == Qt::LeftButton) {
        FAnchorRecNo = recNo;
        const data::Variant id = GetNodeID();
        if (!CanSelect(id))
            return;
        if (FMultiSelectEx) {
            toggle(id);
        } else {
            FSelected->Clear();
            FSelected->Add(id);
        }
    } else {
        FAnchorRecNo = -1;
        return;
    }
    DBGridEh1->invalidate();
}

void TBaseListFrame::SelectRange(int fromRecNo, int toRecNo)
{
    const data::DataSet *ds = DataSet();
    FSelected->Clear();
    auto copy = listframe::viewClone(*ds);
    if (copy->recordCount() < fromRecNo || FKeyFields.isEmpty())
        return;
    std::vector<int> fields;
    for (const QString &name : FKeyFields)
        fields.push_back(copy->fieldIndex(name));
    copy->setAbsolutePosition(fromRecNo);
    while (!copy->eof() && copy->absolutePosition() <= toRecNo) {
        const data::Variant id = nodeIDOf(*copy, fields);
        if (CanSelect(id))
            FSelected->Add(id);
        copy->moveNext();
    }
}

void TBaseListFrame::SelectAll()
{
    const data::DataSet *ds = DataSet();
    if (FKeyFields.isEmpty())
        return;
    auto copy = listframe::viewClone(*ds, false);
    if (copy->recordCount() == 0)
        return;
    std::vector<int> fields;
    for (const QString &name : FKeyFields)
        fields.push_back(copy->fieldIndex(name));
    for (copy->moveFirst(); !copy->eof(); copy->moveNext()) {
        const data::Variant id = nodeIDOf(*copy, fields);
        if (CanSelect(id))
            FSelected->Add(id);
    }
}

void TBaseListFrame::GridTitleClick(ui::TColumnEh *column)
{
    if (!MultiSelect() || !isSelectColumn(column))
        return;
    FAnchorRecNo = -1;
    if (FSelected->Count() > 0)
        FSelected->Clear();
    else if (DataSetHasRecords())
        SelectAll();
    DBGridEh1->invalidate();
}

void TBaseListFrame::PruneSelection()
{
    if (!MultiSelect())
        return;
    data::DataSet *ds = DataSet();
    if (!ds || !ds->active() || FLookField.isEmpty()) {
        FSelected->Clear();
        return;
    }
    // The key fields are looked up once and each node found through the recordset's index;
    // the kept ones are rebuilt at once (removing one by one would reindex each time).
    const auto recordset = ds->recordset();
    std::vector<int> fields;
    for (const QString &name : FKeyFields)
        fields.push_back(recordset ? recordset->fieldIndex(name) : -1);
    if (!recordset || std::find(fields.begin(), fields.end(), -1) != fields.end()) {
        ds->locate(FLookField, FSelected->Get(0), true);   // raises the data layer's error
        return;
    }
    // From the last to the first, as OnCanSelect hears of them; the kept ones keep their order.
    std::vector<data::Variant> kept;
    kept.reserve(FSelected->Count());
    std::vector<data::Variant> keys(fields.size());
    for (int i = FSelected->Count() - 1; i >= 0; --i) {
        const data::Variant id = FSelected->Get(i);
        if (fields.size() == 1) {
            keys[0] = id;
        } else {
            if (!id.isArray() || id.arraySize() != int(fields.size()))
                continue;
            for (int k = 0; k < int(fields.size()); ++k)
                keys[k] = id.at(id.lowBound() + k);
        }
        if (!ds->isEmpty() && recordset->locate(fields, keys, true) && CanSelect(id))
            kept.push_back(id);
    }
    if (int(kept.size()) == FSelected->Count())
        return;
    FSelected->Clear();
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
        FSelected->Add(*it);
}
