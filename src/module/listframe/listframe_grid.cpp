// Grid behaviours that change no data: sorting, the column menu's wiring (columnmenu.h), cell
// colours and drawing, copying, the shortcuts' precedence and filter-or-locate.
#include "Base_ListFrame.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>

#include "data/recordset.h"
#include "listframe_p.h"
#include "listselection.h"

namespace {

const QColor kHighlight(223, 232, 246);
const QColor kEvenRow(245, 255, 240);
const QColor kPendingText(255, 0, 0);

} // namespace

// The title click handler is attached and removed together with the title buttons, so the grid
// calls it only while sorting is on.
void TBaseListFrame::SetSortEnabled(bool on)
{
    if (on == FSortEnabled)
        return;
    FSortEnabled = on;
    DBGridEh1->setTitleButtons(on);
    if (on)
        DBGridEh1->onTitleBtnClick.set([this](int aCol, ui::TColumnEh *column) { GridTitleBtnClick(aCol, column); },
                                       this);
    else
        DBGridEh1->onTitleBtnClick.clear();
}

void TBaseListFrame::GridTitleBtnClick(int, ui::TColumnEh *column)
{
    if (!column || !column->hasField())
        return;
    // Sorting reorders the records, so the node is noted first and looked up again afterwards to
    // keep the same record current.
    const data::Variant id = GetNodeID();
    SortByField(DBGridEh1, column->fieldName());
    if (!id.isNullOrEmpty())
        LocateNode(id);
}

// Sorts by one field and moves the sort marker to its column. The new direction comes from the
// markers in the titles, so those are the only memory of the current sort.
void TBaseListFrame::SortByField(ui::TDBGridEh *grid, const QString &fieldName)
{
    data::DataSet *ds = grid ? grid->dataSet() : nullptr;
    if (fieldName.isEmpty() || !ds || !ds->active())
        return;
    bool ascending = true;
    for (int i = 0; i < grid->columnCount(); ++i) {
        const ui::TColumnEh *column = grid->column(i);
        ui::TSortMarkerEh marker = column->title().sortMarker();
        if (marker == ui::TSortMarkerEh::None)
            continue;
        // Clicking the sorted column flips it, Up to Down. A click on another column finds the old
        // column's marker unflipped and takes over its direction: with A marked Down, clicking B
        // sorts B DESC. With no marker at all the sort is ascending.
        if (column->fieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            marker = marker == ui::TSortMarkerEh::Up ? ui::TSortMarkerEh::Down : ui::TSortMarkerEh::Up;
        ascending = marker == ui::TSortMarkerEh::Up;
    }
    ds->setSort(fieldName + (ascending ? " ASC" : " DESC"));
    // Clears the marker on the other columns, so that the next call reads a single field's
    // direction.
    for (int i = 0; i < grid->columnCount(); ++i) {
        ui::TColumnEh *column = grid->column(i);
        if (column->fieldName().compare(fieldName, Qt::CaseInsensitive) != 0)
            column->title().setSortMarker(ui::TSortMarkerEh::None);
        else
            column->title().setSortMarker(ascending ? ui::TSortMarkerEh::Up : ui::TSortMarkerEh::Down);
    }
}

// Switching off hides the column items but leaves the popup connection in place; GridPopup checks
// FColVisibility and does nothing meanwhile.
void TBaseListFrame::SetColVisibility(bool on)
{
    if (on == FColVisibility)
        return;
    FColVisibility = on;
    QMenu *menu = DBGridEh1->popupMenu();
    if (on) {
        // Earlier popup handlers stay connected and run first, as a saved handler would.
        if (menu && !FPopupConnected) {
            connect(menu, &QMenu::aboutToShow, this, [this, menu] { GridPopup(menu); });
            FPopupConnected = true;
        }
        return;
    }
    if (menu)
        d->columnMenu.hide(menu);
}

QAction *TBaseListFrame::FindMenuItem(QMenu *menu, const QString &path, bool create,
                                      std::function<void(QAction *)> clickHandler)
{
    return d->columnMenu.findItem(menu, path, create, std::move(clickHandler));
}

void TBaseListFrame::GridPopup(QObject *sender)
{
    auto *menu = qobject_cast<QMenu *>(sender);
    if (!FColVisibility || !menu)
        return;
    d->columnMenu.fill(menu, *DBGridEh1, [this](QAction *clicked) { ColumnMenuClick(clicked); });
}

void TBaseListFrame::ColumnMenuClick(QAction *item)
{
    QMenu *popup = DBGridEh1->popupMenu();
    // The grid to change is taken from the menu's popupComponent property, not assumed to be this
    // frame's own. Without a menu, or with a component that is no grid, a null pointer is passed
    // on.
    ColumnMenu::click(item, qobject_cast<ui::TDBGridEh *>(popup ? popup->property("popupComponent").value<QObject *>()
                                                               : nullptr));
}

// Chooses the colours of a cell: the highlight wins over the row stripe, and the text colour is
// decided separately, so a pending row keeps its red text when highlighted.
void TBaseListFrame::DBGridEh1GetCellParams(ui::TColumnEh *, ui::GridCellParams &params)
{
    const data::DataSet *ds = DataSet();
    const bool open = ds && ds->active();
    bool highlight;
    // In multi-select mode the highlight follows the ticked nodes, not the current row; the count
    // is tested first to spare the key lookup for each cell while nothing is ticked.
    if (MultiSelect())
        highlight = FSelected->ids().Count() > 0 && FSelected->contains(NodeIDAt(params.recNo));
    else
        highlight = (params.state & ui::gdSelected) && open && !ds->isEmpty();
    if (highlight)
        params.background = kHighlight;
    else if (open && params.recNo % 2 == 0)
        params.background = kEvenRow;
    else
        params.background = Qt::white;
    params.fontColor = Qt::black;
    if (FVerifyEnabled && open) {
        if (const auto field = ds->findField("L_XGBZ")) {
            bool ok = false;
            const data::Variant value = ds->valueAt(params.recNo, field->index());
            // The conversion sets ok, so ok has to be tested after the call. A non-zero state
            // turns the text red; null, empty, 0 and non-numeric values leave it black.
            if (!value.isNullOrEmpty() && value.toInt64(&ok) != 0 && ok)
                params.fontColor = kPendingText;
        }
    }
}

// Paints the whole cell from the colours and text already settled in cell.params: background
// first, then either a check box or the aligned text.
void TBaseListFrame::GridDrawColumnCell(const ui::GridDrawCellInfo &cell)
{
    QPainter *painter = cell.painter;
    painter->fillRect(cell.rect, cell.params.background);
    if (cell.column->checkboxes()) {
        bool enabled = true;
        // In the selection column a node the rule refuses gets a disabled, unticked box whatever
        // its checkState says. Check boxes of other columns are drawn enabled.
        if (MultiSelect() && FOnCanSelect && cell.column->fieldName() == QLatin1String(listframe::kSelectField))
            enabled = CanSelect(NodeIDAt(cell.params.recNo));
        ui::paintButtonControlEh(painter, ui::checkBoxRect(cell.rect), cell.params.background, false, true,
                                 DBGridEh1->flat(), enabled, enabled ? cell.params.checkState : Qt::Unchecked);
        return;
    }
    int alignment = Qt::AlignLeft;
    if (cell.column->alignment() == ui::TColumnAlignment::Right)
        alignment = Qt::AlignRight;
    else if (cell.column->alignment() == ui::TColumnAlignment::Center)
        alignment = Qt::AlignHCenter;
    painter->setFont(cell.params.font);
    painter->setPen(cell.params.fontColor);
    ui::drawCellText(painter, cell.rect, cell.params.text, alignment, cell.column->wordWrap());
}

void TBaseListFrame::DBGridEh1KeyDown(int &key, Qt::KeyboardModifiers shift)
{
    if (key != Qt::Key_C || !(shift & Qt::ControlModifier))
        return;
    const data::DataSet *ds = DataSet();
    ui::TColumnEh *column = DBGridEh1->currentColumn();
    if (!column || !DataSetHasRecords())
        return;
    // Ctrl+Shift+C copies the cell as the grid shows it, while Ctrl+C copies the field's own
    // value. The two differ where a pick list replaces a key by a text: a state of 1 gives 新增 with
    // Shift and 1 without.
    if (shift & Qt::ShiftModifier) {
        QGuiApplication::clipboard()->setText(DBGridEh1->columnDisplayText(column, ds->recNo()));
    } else if (column->hasField()) {
        QGuiApplication::clipboard()->setText(ds->fieldAt(column->fieldIndex()).asString());
    }
}

void TBaseListFrame::SetZOrder(bool topMost)
{
    ui::TFrame::SetZOrder(topMost);
    if (!topMost)
        return;
    if (DBGridEh1->isEnabled() && DBGridEh1->isVisible())
        DBGridEh1->setFocus(Qt::OtherFocusReason);
    // Only the front frame of a window answers window shortcuts; the others wait for the focus.
    for (TBaseListFrame *other : window()->findChildren<TBaseListFrame *>()) {
        // Several list frames in one window carry the same shortcuts, and two window-wide ones
        // would be ambiguous to Qt, which then triggers neither. The raised frame gets the
        // window-wide context and the others are narrowed in the same pass.
        const Qt::ShortcutContext context = other == this ? Qt::WindowShortcut : Qt::WidgetWithChildrenShortcut;
        for (ui::TAction *action : other->ActionList1->Actions())
            action->setShortcutContext(context);
    }
}

// Narrows the list to the matching records, or, with filter false, moves to the first match.
// Nothing happens when the data set is closed or the field is unknown.
void TBaseListFrame::FilterData(const QString &value, const QString &fieldName, bool filter,
                                const QString &containsFieldName)
{
    data::DataSet *ds = DataSet();
    if (!ds || !ds->active() || !ds->recordset())
        return;
    const auto field = ds->findField(fieldName);
    if (!field)
        return;
    // Any earlier filter goes first, in both modes. A blank value therefore just shows the full
    // list again.
    ds->setFiltered(false);
    const QString text = value.trimmed();
    if (text.isEmpty())
        return;
    // The operator typed characters: wildcards among them stand for themselves.
    QString quoted = text;
    // The bracket has to be replaced first, as the later steps insert brackets of their own.
    // 50%[a] becomes 50%[[]a] and then 50[%][[]a]; the other way round the brackets around % would
    // be escaped too. A quote is doubled so that it doesn't end the literal.
    quoted.replace('[', "[[]").replace('%', "[%]").replace('*', "[*]").replace('\'', "''");
    // When both field names are equal the text may stand anywhere in the value, otherwise only at
    // its start: for 600 that is like '%600%' against like '600%'.
    const QString condition = fieldName == containsFieldName ? fieldName + " like '%" + quoted + "%'"
                                                             : fieldName + " like '" + quoted + "%'";
    if (filter) {
        ds->setFilter(condition);
        ds->setFiltered(true);
        // Ticked nodes may be hidden by the new filter, and the edit commands would still act on
        // them.
        if (MultiSelect())
            FSelected->ids().Clear();
        DBGridEh1->invalidate();
        return;
    }
    // The condition is put on a clone, so the list itself stays unfiltered. The clone's bookmark
    // identifies the same record in the original, whose position there becomes the record number.
    auto copy = ds->recordset()->clone();
    copy->setFilter(condition);
    copy->moveFirst();
    if (copy->eof())
        return;
    const int position = ds->recordset()->positionOf(copy->bookmark());
    if (position > 0)
        ds->setRecNo(position);
}
