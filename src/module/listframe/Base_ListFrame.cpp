/*
 * Builds the list frame's grid, commands and menu, and keeps the current record in place while the
 * host reloads the data. A reload takes the current record's ID from the key fields, lets the
 * host's handler refresh or replace the data set, puts the sort back, checks the selection and
 * then looks the ID up again. Reading an ID goes either through cached field positions or through
 * a copy of the recordset, depending on FRecordsetKey. That flag and the cache depend on both the
 * key fields and the data set, so a change of either has to renew them.
 */
#include "Base_ListFrame.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "columnconfig.h"
#include "listframe_p.h"
#include "listselection.h"
#include "sysparam/zkPubUtils.h"
#include "ui/screen.h"
#include "zkfa/adodata.h"
#include "zklib/variantlist.h"

namespace listframe {

// The copy has its own position, so a caller can move in it without moving the grid's record.
// Record numbers of the copy match those of the data set only when the filter and the sort are
// both carried over. A filter text that is set but not switched on is left out.
std::unique_ptr<data::Recordset> viewClone(const data::DataSet &dataSet, bool withSort)
{
    auto copy = dataSet.recordset()->clone();
    if (dataSet.filtered() && !dataSet.filter().isEmpty())
        copy->setFilter(dataSet.filter());
    if (withSort && !dataSet.sort().isEmpty())
        copy->setSort(dataSet.sort());
    return copy;
}

} // namespace listframe

namespace {

// Resumes the display updates and restores the cursor on every way out.
class ReloadGuard
{
public:
    explicit ReloadGuard(data::DataSet *dataSet) : m_dataSet(dataSet)
    {
        if (m_dataSet)
            m_dataSet->disableControls();
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // Runs on an exception from the refresh handler too; otherwise the grid would stay frozen and
    // the wait cursor would remain.
    ~ReloadGuard()
    {
        if (m_dataSet)
            m_dataSet->enableControls();
        QGuiApplication::restoreOverrideCursor();
    }
    // A copy would enable the controls and restore the cursor a second time, breaking the pairing.
    ReloadGuard(const ReloadGuard &) = delete;
    ReloadGuard &operator=(const ReloadGuard &) = delete;

private:
    // A guarded pointer, because the refresh handler may destroy the old data set while this
    // object is alive; it then reads as null and the destructor skips it.
    QPointer<data::DataSet> m_dataSet;
};

} // namespace

TBaseListFrame::TBaseListFrame(QWidget *parent) : ui::TFrame(parent), d(std::make_unique<Private>(this))
{
    setObjectName("BaseListFrame");
    resize(557, 343);

    dsData = new ui::TDataSource(this);
    DBGridEh1 = new ui::TDBGridEh(this);
    DBGridEh1->setObjectName("DBGridEh1");
    DBGridEh1->setDataSource(dsData);
    DBGridEh1->setOptions(ui::dgTitles | ui::dgIndicator | ui::dgColumnResize | ui::dgColLines
                          | ui::dgRowLines | ui::dgTabs | ui::dgConfirmDelete | ui::dgCancelOnExit);
    DBGridEh1->setOptionsEh(ui::dghFixed3D | ui::dghHighlightFocus | ui::dghClearSelection
                            | ui::dghRowHighlight);
    QFont titleFont("MS Sans Serif");
    titleFont.setPointSize(8);
    DBGridEh1->setTitleFont(titleFont);
    DBGridEh1->setFooterColor(palette().color(QPalette::Window));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DBGridEh1);

    ImageList = ui::ImageList::standard();
    ActionList1 = new ui::TActionList(this);
    ActionList1->setObjectName("ActionList1");
    ActionList1->SetImages(ImageList);
    // Makes one command and binds its handler through a member pointer.
    auto makeAction = [this](const char *name, const QString &caption, int image,
                             const QKeySequence &shortcut, void (TBaseListFrame::*execute)(QObject *)) {
        ui::TAction *action = ActionList1->AddAction(name, caption, image, shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        action->SetOnExecute([this, execute](ui::TAction *sender) { (this->*execute)(sender); });
        // Qt reacts to an action's shortcut only once the action belongs to a widget, so the frame
        // itself takes each one.
        addAction(action);
        return action;
    };
    acAdd = makeAction("acAdd", "新建", 2, Qt::Key_Insert, &TBaseListFrame::acAddExecute);
    acOpen = makeAction("acOpen", "查看", 19, Qt::Key_Return, &TBaseListFrame::acOpenExecute);
    acEdit = makeAction("acEdit", "编辑", 3, {}, &TBaseListFrame::acEditExecute);
    acDel = makeAction("acDel", "删除", 4, Qt::Key_Delete, &TBaseListFrame::acDelExecute);
    acUndo = makeAction("acUndo", "撤销", 6, {}, &TBaseListFrame::acUndoExecute);
    acVerify = makeAction("acVerify", "复核", 25, {}, &TBaseListFrame::acVerifyExecute);
    acUnVerify = makeAction("acUnVerify", "取消复核", 29, {}, &TBaseListFrame::acUnVerifyExecute);
    acRefresh = makeAction("acRefresh", "刷新", 11, Qt::Key_F5, &TBaseListFrame::acRefreshExecute);
    acFind = makeAction("acFind", "查找", 21, QKeySequence(Qt::CTRL | Qt::Key_F),
                        &TBaseListFrame::acFindExecute);
    acClose = makeAction("acClose", "关闭", 12, {}, &TBaseListFrame::acCloseExecute);
    // Enter on the keypad is Enter too.
    acOpen->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    acOpen->SetVisible(false);
    // The review commands start hidden as well as disabled, so a list without a review flow does
    // not show them.
    for (ui::TAction *action : {acUndo, acVerify, acUnVerify}) {
        action->SetVisible(false);
        action->SetEnabled(false);
    }
    for (ui::TAction *action : {acOpen, acEdit, acDel})
        action->SetOnUpdate([this](ui::TAction *sender) { acSelectUpdate(sender); });
    acFind->SetOnUpdate([this](ui::TAction *sender) { acFindUpdate(sender); });

    PopupMenu1 = new ui::TPopupMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    NacOpen = PopupMenu1->AddItem(acOpen);
    NacVerify = PopupMenu1->AddItem(acVerify);
    NacUnVerify = PopupMenu1->AddItem(acUnVerify);
    Nac_Sep1 = PopupMenu1->AddSeparator(false);
    NacAdd = PopupMenu1->AddItem(acAdd);
    NacEdit = PopupMenu1->AddItem(acEdit);
    NacDel = PopupMenu1->AddItem(acDel);
    NacUndo = PopupMenu1->AddItem(acUndo);
    Nac_Sep2 = PopupMenu1->AddSeparator();
    NacRefresh = PopupMenu1->AddItem(acRefresh);
    NacFind = PopupMenu1->AddItem(acFind);
    PopupMenu1->SetDefaultItem(NacEdit);
    DBGridEh1->setPopupMenu(PopupMenu1);

    // The height is 18 pixels at 96 per inch, in whole pixels: 27 at 144, and 22 at 120, where
    // 22.5 is cut.
    DBGridEh1->setDefaultRowHeight(ui::screenPixelsPerInch() * 18 / 96);
    DBGridEh1->onDblClick.set([this] { GridListDblClick(); }, this);
    DBGridEh1->onGetCellParams.set(
        [this](ui::TColumnEh *column, ui::GridCellParams &params) { DBGridEh1GetCellParams(column, params); },
        this);
    DBGridEh1->onKeyDown.set([this](int &key, Qt::KeyboardModifiers shift) { DBGridEh1KeyDown(key, shift); },
                             this);
    DBGridEh1->onDrawColumnCell.set([this](const ui::GridDrawCellInfo &cell) { GridDrawColumnCell(cell); },
                                    this);
    setToolTipDuration(-1);
    // Runs after all commands exist; a command without a hint of its own shows its caption.
    for (ui::TAction *action : ActionList1->Actions()) {
        if (action->Hint().isEmpty() && !action->Caption().isEmpty())
            action->SetHint(action->Caption());
    }

    // The default fill, used until SetFillDictionary puts another in its place.
    FFillDictionary = FillDictionary;
}

TBaseListFrame::~TBaseListFrame() = default;

void TBaseListFrame::SetLookField(const QString &value)
{
    if (value == FLookField)
        return;
    // Semicolons and bars become commas, then one comma at each end is dropped: ";a|b;" becomes
    // ",a,b," and then "a,b", with the key fields a and b. The text is kept for locate, the split
    // names for reading values one by one.
    QString text = value.trimmed();
    text.replace(';', ',').replace('|', ',');
    if (text.startsWith(','))
        text.remove(0, 1);
    if (text.endsWith(','))
        text.chop(1);
    FLookField = text;
    FKeyFields.clear();
    for (const QString &name : text.split(QRegularExpression("[,\\s]+"), Qt::SkipEmptyParts))
        FKeyFields << name;
    // The cached positions belong to the old key fields, even though the data set is the same.
    d->keyIndexesFor = nullptr;
    // A new key may be one that only the recordset has; waiting for the next reload to find
    // out would make that reload fail on its own target.
    if (const data::DataSet *ds = DataSet(); ds && ds->active())
        FRecordsetKey = KeyNeedsRecordset();
}

bool TBaseListFrame::DataSetHasRecords() const
{
    const data::DataSet *ds = DataSet();
    return ds && ds->active() && !ds->isEmpty();
}

data::Variant TBaseListFrame::GetNodeID() const
{
    const data::DataSet *ds = DataSet();
    if (!DataSetHasRecords() || FLookField.isEmpty())
        return data::Variant::null();
    return NodeIDAt(ds->recNo());
}

data::Variant TBaseListFrame::NodeIDAt(int recNo) const
{
    const data::DataSet *ds = DataSet();
    // Record numbers start at 1. No records, no key or a number out of range gives null, not an
    // error.
    if (!DataSetHasRecords() || FKeyFields.isEmpty() || recNo < 1 || recNo > ds->recordCount())
        return data::Variant::null();
    if (FRecordsetKey && ds->recordset())
        return RecordsetNodeID(recNo);
    // The positions are cached per data set, so reading the IDs of many rows does not search the
    // names again. The pointer is stored last: if filling the list is interrupted, the next call
    // starts over.
    if (d->keyIndexesFor != ds) {
        // Field positions are looked up once; a name the data set lacks raises here.
        d->keyFieldIndexes.clear();
        for (const QString &name : FKeyFields) {
            const auto field = ds->findField(name);
            // A name that is not found is kept as -1, so the list stays in step with FKeyFields
            // and valueOf can raise the error for the right name.
            d->keyFieldIndexes.push_back(field ? field->index() : -1);
        }
        d->keyIndexesFor = ds;
    }
    auto valueOf = [&](int i) -> data::Variant {
        if (d->keyFieldIndexes[i] < 0)
            ds->fieldByName(FKeyFields[i]);   // raises the data layer's "not found" error
        return ds->valueAt(recNo, d->keyFieldIndexes[i]);
    };
    // A single key gives the plain value and several keys give an array in FKeyFields order; code
    // that compares IDs has to expect both shapes.
    if (FKeyFields.size() == 1)
        return valueOf(0);
    std::vector<data::Variant> values;
    values.reserve(FKeyFields.size());
    for (int i = 0; i < int(FKeyFields.size()); ++i)
        values.push_back(valueOf(i));
    return data::Variant::array(std::move(values));
}

// Keys the data set's fields would not give exactly (hidden columns, decimals of more than
// four places): a read-only copy with the data set's filter and sort, at the record's
// position, read through the host's field reader. The copy shares the view's rows and index.
data::Variant TBaseListFrame::RecordsetNodeID(int recNo) const
{
    // Each call makes a new copy, which is why this route is taken only when FRecordsetKey asks
    // for it.
    const auto copy = listframe::viewClone(*DataSet());
    if (recNo > copy->recordCount())
        return data::Variant::null();
    copy->setAbsolutePosition(recNo);
    if (FKeyFields.size() == 1)
        return TpsADOData::GetFieldValue(*copy, FLookField);
    std::vector<data::Variant> values;
    values.reserve(FKeyFields.size());
    for (const QString &name : FKeyFields)
        values.push_back(TpsADOData::GetFieldValue(*copy, name));
    return data::Variant::array(std::move(values));
}

// Decides how node IDs are read: true sends NodeIDAt to the recordset copy. One such field is
// enough for the whole key. A decimal with scale 6 needs the copy, one with scale 4 does not; for
// other types the hidden mark decides.
bool TBaseListFrame::KeyNeedsRecordset() const
{
    const data::DataSet *ds = DataSet();
    if (!ds || !ds->active() || !ds->recordset())
        return false;
    const auto recordset = ds->recordset();
    auto bcdWithScale = [&](const QString &name) {
        const int index = recordset->fieldIndex(name);
        return index >= 0 && recordset->field(index).type == data::FieldType::Decimal
               && recordset->field(index).scale > 4;
    };
    if (!FLookField.isEmpty()) {
        for (const QString &name : FKeyFields) {
            const int index = recordset->fieldIndex(name);
            // A name the recordset lacks does not decide anything here; NodeIDAt deals with it
            // when an ID is read.
            if (index < 0)
                continue;
            const data::FieldDef &def = recordset->field(index);
            if (def.type == data::FieldType::Decimal ? def.scale > 4 : def.hidden)
                return true;
        }
        return false;
    }
    // With no look field set, RefreshData takes the first field as the key, so that field is the
    // one judged.
    return ds->fieldCount() > 0 && bcdWithScale(ds->fieldAt(0).fieldName());
}

bool TBaseListFrame::LocateNode(const data::Variant &nodeID)
{
    data::DataSet *ds = DataSet();
    if (!ds || !ds->active() || ds->isEmpty() || nodeID.isNullOrEmpty() || FLookField.isEmpty())
        return false;
    return ds->locate(FLookField, nodeID, true);
}

// Reloads through the host's handler and returns to a record. A null nodeID means the current
// record, whose ID must be read before the handler runs, since the old rows may be gone
// afterwards. Without a handler nothing happens.
void TBaseListFrame::RefreshData(const data::Variant &nodeID)
{
    if (!FOnRefresh)
        return;
    data::DataSet *ds = DataSet();
    const bool wasOpen = ds && ds->active();
    // A closed data set is passed as null, so only the cursor changes.
    ReloadGuard guard(wasOpen ? ds : nullptr);

    data::Variant target = nodeID;
    int fallback = -1;
    if (nodeID.isNullOrEmpty()) {
        target = GetNodeID();
    } else {
        // Only a caller's own ID gets a fallback row; when the current record has vanished, the
        // position the reload left is kept.
        fallback = wasOpen ? ds->recNo() : -1;
    }

    // The sort text is saved first because the handler may reopen or replace the data set. The
    // handler receives ds by reference, so ds can be another object, or null, after the call.
    if (FSortEnabled && ds) {
        const QString sort = ds->sort();
        FOnRefresh(ds);
        if (!sort.isEmpty() && ds && ds->active())
            ds->setSort(sort);
    } else {
        FOnRefresh(ds);
    }
    // Must come before KeyNeedsRecordset and PruneSelection, as the key check reads the data set
    // through dsData.
    if (dsData->dataSet() != ds)
        dsData->setDataSet(ds);
    // The same data set may come back with other fields, which the pointer comparison in NodeIDAt
    // would not notice.
    d->keyIndexesFor = nullptr;
    if (ds && ds->active())
        FRecordsetKey = KeyNeedsRecordset();

    // The selection is checked against the new rows without losing where the reload left us.
    const int reloadedAt = ds && ds->active() ? ds->recNo() : 0;
    PruneSelection();
    if (ds && ds->active() && reloadedAt > 0 && ds->recNo() != reloadedAt)
        ds->setRecNo(reloadedAt);

    if (ds && ds->active()) {
        // On the first load of a list without a key, the first field becomes the key, and there is
        // no earlier ID to look for.
        if (FLookField.isEmpty()) {
            if (ds->fieldCount() > 0)
                SetLookField(ds->fieldAt(0).fieldName());
        } else if (!target.isNullOrEmpty() && !ds->isEmpty()) {
            // If the ID is gone, the old row number is used, capped at the new count: row 8 of a
            // list that now has 5 records becomes row 5.
            if (!ds->locate(FLookField, target, true) && fallback > 0)
                ds->setRecNo(std::min(fallback, ds->recordCount()));
        }
    }
    DBGridEh1->invalidate();
}

void TBaseListFrame::ReloadData()
{
    RefreshData(data::Variant::null());
    // In multi-select mode an empty selection is filled with the current record, if it has an ID;
    // this has to follow the reload, which prunes the selection.
    if (MultiSelect() && FSelected->ids().Count() == 0) {
        const data::Variant id = GetNodeID();
        if (!id.isNullOrEmpty())
            FSelected->ids().Add(id);
    }
}

// Field names match without regard to case, so a configuration may spell them differently from the
// data. A created column goes through addColumn and gets a centred title.
ui::TColumnEh *TBaseListFrame::FindColumn(const QString &fieldName, bool create)
{
    for (int i = 0; i < DBGridEh1->columnCount(); ++i) {
        ui::TColumnEh *column = DBGridEh1->column(i);
        if (column->fieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return column;
    }
    if (!create)
        return nullptr;
    ui::TColumnEh *column = DBGridEh1->addColumn();
    column->setFieldName(fieldName);
    column->title().setAlignment(ui::TColumnAlignment::Center);
    return column;
}

void TBaseListFrame::ConfigColumn(ui::TColumnEh *column, const QString &config)
{
    listframe::applyColumnConfig(column, config, ui::screenPixelsPerInch());
}

const TVariantList &TBaseListFrame::Selected() const
{
    // A reference is returned, so outside multi-select mode it needs a lasting empty list and not
    // a temporary one.
    return FSelected ? FSelected->ids() : d->emptySelection;
}

bool TBaseListFrame::CanSelect(const data::Variant &nodeID) const
{
    bool allowed = true;
    // The handler can only turn the answer to false by writing to its second argument; without a
    // handler every record may be selected.
    if (FOnCanSelect)
        FOnCanSelect(nodeID, allowed);
    return allowed;
}
