/*
 * Shows a data set in a QTableView whose model row n is record n + 1 and whose model column i is
 * columns[i]. Binding a source gives its data set to the model and keeps the current record and
 * the current row in step both ways, with a flag that stops a move from echoing back. Column edits
 * either refresh cells or rerun the layout, which sizes the main titles first and then copies the
 * sizes to a second view laid over the left edge for the frozen columns. Mouse presses in either
 * view reach the handlers in grid coordinates.
 */
#include "ui/grid/dbgrideh.h"

#include <algorithm>

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>

#include "ui/grid/celldelegate_p.h"
#include "ui/grid/frozenview_p.h"
#include "ui/grid/gridheaders_p.h"
#include "ui/grid/gridmodel.h"

namespace ui {

// The columns are held through unique_ptr, so a TColumnEh keeps its address when the vector grows
// or is reordered. The source and the popup menu are not owned; their QPointers turn null if the
// objects are destroyed elsewhere.
struct TDBGridEh::Private
{
    TDBGridEh *q;
    GridModel *model = nullptr;
    TitleHeader *titles = nullptr;
    IndicatorHeader *indicator = nullptr;
    FrozenView *frozen = nullptr;
    std::vector<std::unique_ptr<TColumnEh>> columns;
    QPointer<TDataSource> source;
    QMetaObject::Connection sourceConnection;
    QMetaObject::Connection currentConnection;
    QPointer<QMenu> popup;
    TGridOptions options = dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines;
    TGridOptionsEh optionsEh = 0;
    bool titleButtons = false;
    bool flat = false;
    int frozenCols = 0;
    QColor footerColor = Qt::white;
    QPoint lastMousePos;
    // Set while the current row and the record are being matched, so that currentChanged does not
    // write the record back.
    bool syncing = false;
    // Set while code sizes the sections, so that titleResized does not store those sizes as the
    // operator's choice.
    bool applyingLayout = false;
    // Set by eventFilter from a press in the frozen titles until the release; titleResized ignores
    // size changes there at other times.
    bool frozenTitlesPressed = false;

    void bindDataSet(data::DataSet *dataSet);
    void syncCurrent();
    void applyLayout();
    // frozenCols is kept as it was given, even above the number of columns, so columns added later
    // can still fall within it.
    int frozenCount() const { return std::min(frozenCols, int(columns.size())); }
    bool frozenShown() const { return frozen && !frozen->isHidden(); }
    int frozenWidth() const;
    void updateFrozen();
    void updateFrozenGeometry();
    void titleResized(QHeaderView *header, int logical, int size);
    void notifyMouse(QWidget *widget, QMouseEvent *event);
    void showPopup(QContextMenuEvent *event);
    // Cached positions belong to one data set's field list, so they are dropped when it is
    // replaced or reloaded.
    void forgetFields()
    {
        for (auto &column : columns)
            column->m_fieldIndex = -2;
    }
};

void TDBGridEh::Private::bindDataSet(data::DataSet *dataSet)
{
    QObject::disconnect(currentConnection);
    // Done before the model switches, so that a lookup made during the switch cannot use a
    // position from the old data set.
    forgetFields();
    model->setDataSet(dataSet);
    if (dataSet) {
        // Moves made while the data set's controls are disabled are not followed. Having q as
        // context ends the connection with the grid.
        currentConnection = QObject::connect(dataSet, &data::DataSet::currentChanged, q, [this] {
            if (auto *ds = q->dataSet(); ds && !ds->controlsDisabled())
                syncCurrent();
        });
    }
}

// Shows the data set's current record as the view's current row.
void TDBGridEh::Private::syncCurrent()
{
    data::DataSet *ds = q->dataSet();
    const int recNo = ds && ds->active() ? ds->recNo() : 0;
    // Record numbers start at 1. With no open data set recNo is 0, and the view's current cell
    // stays where it was while the indicator is repainted.
    if (recNo < 1 || recNo > model->rowCount()) {
        indicator->viewport()->update();
        return;
    }
    const QModelIndex current = q->currentIndex();
    if (current.isValid() && current.row() == recNo - 1)
        return;
    // The operator's column is kept when the record changes; without a current cell the first
    // visible column is taken, or 0 if there is none.
    int column = current.isValid() ? current.column() : -1;
    if (column < 0) {
        for (int i = 0; i < int(columns.size()); ++i) {
            if (columns[i]->visible()) {
                column = i;
                break;
            }
        }
    }
    if (column < 0)
        column = 0;
    // setCurrentIndex calls currentChanged, which would otherwise try to move the data set.
    // NoUpdate leaves the selection alone.
    syncing = true;
    q->selectionModel()->setCurrentIndex(model->index(recNo - 1, column),
                                         QItemSelectionModel::NoUpdate);
    syncing = false;
}

// Section sizes and hidden states from the columns; auto-fit columns share the room left.
void TDBGridEh::Private::applyLayout()
{
    applyingLayout = true;
    int fixed = 0;
    int autoSum = 0;
    for (const auto &column : columns) {
        if (!column->visible())
            continue;
        (column->autoFitColWidth() ? autoSum : fixed) += column->width();
    }
    // With a viewport of 500, fixed columns of 200 in total and auto-fit widths of 50 and 100,
    // room is 300 and autoSum 150, so the two become 100 and 200. Division rounds down, so a few
    // pixels may stay free. The results go to the sections and not to m_width, so repeated layouts
    // start from the same proportions.
    const int room = q->viewport()->width() - fixed;
    for (int i = 0; i < int(columns.size()); ++i) {
        TColumnEh *column = columns[i].get();
        titles->setSectionHidden(i, !column->visible());
        int width = column->width();
        // When the fixed columns leave no room, auto-fit columns keep their own widths and the
        // view scrolls sideways.
        if (column->visible() && column->autoFitColWidth() && autoSum > 0 && room > 0)
            width = int(qint64(width) * room / autoSum);
        titles->resizeSection(i, width);
    }
    applyingLayout = false;
    // Comes last because the frozen view copies the section sizes just set.
    updateFrozen();
}

int TDBGridEh::Private::frozenWidth() const
{
    int width = 0;
    for (int i = 0; i < frozenCount(); ++i) {
        if (!titles->isSectionHidden(i))
            width += titles->sectionSize(i);
    }
    // Capped so that the frozen view does not reach past the viewport when its columns are wider
    // than the grid.
    return std::min(width, q->viewport()->width());
}

// The frozen view shows the frozen columns at the grid's sizes and hides the others.
void TDBGridEh::Private::updateFrozen()
{
    if (!frozen)
        return;   // not made yet: the constructor lays out the views first
    applyingLayout = true;
    QHeaderView *frozenTitles = frozen->horizontalHeader();
    const int count = frozenCount();
    for (int i = 0; i < int(columns.size()); ++i) {
        const bool shown = i < count && !titles->isSectionHidden(i);
        frozenTitles->setSectionHidden(i, !shown);
        if (shown)
            frozenTitles->resizeSection(i, titles->sectionSize(i));
    }
    applyingLayout = false;
    updateFrozenGeometry();
}

// Laid over the titles and the viewport from their left edge, as wide as the frozen columns.
void TDBGridEh::Private::updateFrozenGeometry()
{
    if (!frozen)
        return;
    const int width = frozenWidth();
    // Reached with no frozen columns, with all of them hidden, or while the viewport has no width.
    if (width <= 0) {
        frozen->hide();
        return;
    }
    const bool showTitles = (options & dgTitles) && titles->isVisible();
    frozen->horizontalHeader()->setVisible(showTitles);
    if (showTitles)
        frozen->horizontalHeader()->setFixedHeight(titles->height());
    const QRect view = q->viewport()->geometry();
    const int top = showTitles ? titles->geometry().top() : view.top();
    // QRect::bottom() is the last row inside, hence the + 1: titles at 0 and a viewport from 20 to
    // 219 give a height of 220.
    frozen->setGeometry(view.left(), top, width, view.bottom() + 1 - top);
    if (frozen->isHidden()) {
        frozen->show();
        frozen->raise();
    }
    // The new size may have changed the scroll range, so the position is taken from the grid
    // again.
    frozen->verticalScrollBar()->setValue(q->verticalScrollBar()->value());
}

// The operator's resizing becomes the column's width, in whichever title bar it was done.
// The frozen view's own title bar counts only while the operator drags in it: its sections
// also change size as the model's columns come, go and move.
void TDBGridEh::Private::titleResized(QHeaderView *header, int logical, int size)
{
    if (applyingLayout || logical < 0 || logical >= int(columns.size()))
        return;
    const bool frozenTitles = header != titles;
    if (frozenTitles && (!frozenTitlesPressed || logical >= frozenCount() || header->isSectionHidden(logical)))
        return;
    TColumnEh *column = columns[logical].get();
    // The width of an auto-fit column is computed from the free room, so a dragged size is not
    // stored.
    if (column->autoFitColWidth())
        return;
    // Written directly because setWidth would run the whole layout at each step of the drag. Only
    // a drag in the frozen titles needs that layout, to carry the width over to the main titles.
    column->m_width = size;
    if (frozenTitles)
        applyLayout();
}

// A press or double click in one of the grid's widgets, told in grid coordinates.
void TDBGridEh::Private::notifyMouse(QWidget *widget, QMouseEvent *event)
{
    // Stored before the handlers run, so that they can ask lastMousePos() for the place of this
    // very event.
    lastMousePos = widget->mapTo(q, event->position().toPoint());
    if (event->type() == QEvent::MouseButtonDblClick)
        q->onDblClick();
    else
        q->onMouseDown(event->button(), event->modifiers(), lastMousePos.x(), lastMousePos.y());
}

void TDBGridEh::Private::showPopup(QContextMenuEvent *event)
{
    // The menu's handlers ask which control it was opened over.
    popup->setProperty("popupComponent", QVariant::fromValue(static_cast<QObject *>(q)));
    // popup() returns at once, so the property set above has to stay in place while the menu is
    // open.
    popup->popup(event->globalPos());
    event->accept();
}

TDBGridEh::TDBGridEh(QWidget *parent) : QTableView(parent), d(std::make_unique<Private>())
{
    // Must come first, since Private's methods reach the grid through q and the calls below can
    // already lead into them.
    d->q = this;
    d->model = new GridModel(this);
    d->titles = new TitleHeader(this);
    d->indicator = new IndicatorHeader(this);
    setHorizontalHeader(d->titles);
    setVerticalHeader(d->indicator);
    setModel(d->model);
    setItemDelegate(new CellDelegate(this));
    setSelectionMode(QAbstractItemView::NoSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);
    // By pixels sideways, so that columns pass evenly beneath the frozen ones.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    d->frozen = new FrozenView(this);
    d->frozen->hide();
    // Needs both the indicator and the frozen view, as it sets the row height in each to keep
    // their rows level.
    setDefaultRowHeight(18);
    d->titles->setSectionResizeMode(QHeaderView::Interactive);
    d->titles->setStretchLastSection(false);
    d->frozen->titles()->setSectionResizeMode(QHeaderView::Interactive);
    d->frozen->pressed = [this](QMouseEvent *event) { d->notifyMouse(d->frozen->viewport(), event); };
    d->frozen->doubleClicked = [this](QMouseEvent *event) { d->notifyMouse(d->frozen->viewport(), event); };
    d->frozen->contextMenu = [this](QContextMenuEvent *event) {
        if (d->popup)
            d->showPopup(event);
        else
            event->ignore();   // on to the grid's parents, as from the grid's own cells
    };
    // One vertical position for both views; the frozen one leads only while it is shown.
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, d->frozen->verticalScrollBar(),
            &QAbstractSlider::setValue);
    // The two scroll bars do not drive each other endlessly, because setValue with an unchanged
    // value emits nothing.
    connect(d->frozen->verticalScrollBar(), &QAbstractSlider::valueChanged, this, [this](int value) {
        if (d->frozen->isVisible())
            verticalScrollBar()->setValue(value);
    });
    // A new range can push the frozen view's position away from the grid's, so it is copied back.
    connect(d->frozen->verticalScrollBar(), &QAbstractSlider::rangeChanged, this,
            [this] { d->frozen->verticalScrollBar()->setValue(verticalScrollBar()->value()); });

    // The order matters: columns must look up their fields afresh, and the sections must be laid
    // out, before the current record is shown.
    connect(d->model, &GridModel::reloaded, this, [this] {
        d->forgetFields();
        d->applyLayout();
        d->syncCurrent();
    });
    auto titleClicked = [this](int logical) {
        TColumnEh *clicked = column(logical);
        if (!clicked)
            return;
        onTitleClick(clicked);
        // onTitleClick may have removed or moved columns, so the position is checked and the
        // column fetched again. The number passed on counts the indicator: logical column 2 is
        // reported as 3 when dgIndicator is on.
        if (d->titleButtons && logical < columnCount())
            onTitleBtnClick(logical + ((d->options & dgIndicator) ? 1 : 0), column(logical));
    };
    // Both title bars share these handlers; header is captured so that titleResized knows which
    // bar was dragged.
    for (QHeaderView *header : {static_cast<QHeaderView *>(d->titles), d->frozen->horizontalHeader()}) {
        connect(header, &QHeaderView::sectionResized, this,
                [this, header](int logical, int, int size) { d->titleResized(header, logical, size); });
        connect(header, &QHeaderView::sectionClicked, this, titleClicked);
        header->viewport()->installEventFilter(this);
    }
}

TDBGridEh::~TDBGridEh()
{
    // The slots use d, which is destroyed before the QObject base would drop these connections by
    // itself.
    QObject::disconnect(d->currentConnection);
    QObject::disconnect(d->sourceConnection);
}

TDataSource *TDBGridEh::dataSource() const { return d->source; }

void TDBGridEh::setDataSource(TDataSource *source)
{
    if (d->source == source)
        return;
    QObject::disconnect(d->sourceConnection);
    d->source = source;
    if (source) {
        // Follows later changes of the source's data set; the call below binds the one it holds
        // now, or none when the source is null.
        d->sourceConnection = connect(source, &TDataSource::dataSetChanged, this,
                                      [this](data::DataSet *dataSet) { d->bindDataSet(dataSet); });
    }
    d->bindDataSet(source ? source->dataSet() : nullptr);
}

data::DataSet *TDBGridEh::dataSet() const
{
    return d->source ? d->source->dataSet() : nullptr;
}

int TDBGridEh::columnCount() const { return int(d->columns.size()); }

TColumnEh *TDBGridEh::column(int index) const
{
    return index >= 0 && index < columnCount() ? d->columns[index].get() : nullptr;
}

TColumnEh *TDBGridEh::addColumn()
{
    const int index = columnCount();
    // As Qt models require, the column list changes only between the begin and end calls, here and
    // in removeColumn and moveColumn. The layout follows once the views know the new sections.
    d->model->beginAddColumn(index);
    d->columns.push_back(std::unique_ptr<TColumnEh>(new TColumnEh(this)));
    d->model->endAddColumn();
    d->applyLayout();
    return d->columns.back().get();
}

void TDBGridEh::removeColumn(TColumnEh *column)
{
    const int index = column ? column->index() : -1;
    if (index < 0)
        return;
    d->model->beginRemoveColumn(index);
    // Destroys the column, so pointers to it that callers have kept are invalid from here on.
    d->columns.erase(d->columns.begin() + index);
    d->model->endRemoveColumn();
    d->applyLayout();
}

void TDBGridEh::moveColumn(int from, int to)
{
    if (from < 0 || from >= columnCount() || to < 0 || to >= columnCount() || from == to)
        return;
    d->model->beginMoveColumn(from, to);
    auto moving = std::move(d->columns[from]);
    // The target is the final position, counted after the removal: moving 0 to 2 in A B C D gives
    // B C D, then B C A D.
    d->columns.erase(d->columns.begin() + from);
    d->columns.insert(d->columns.begin() + to, std::move(moving));
    d->model->endMoveColumn();
    d->applyLayout();
}

TColumnEh *TDBGridEh::currentColumn() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? column(current.column()) : nullptr;
}

std::vector<TColumnEh *> TDBGridEh::visibleColumns() const
{
    std::vector<TColumnEh *> result;
    for (const auto &column : d->columns) {
        if (column->visible())
            result.push_back(column.get());
    }
    return result;
}

int TDBGridEh::frozenCols() const { return d->frozenCols; }
void TDBGridEh::setFrozenCols(int count)
{
    // A negative count means no frozen columns.
    count = std::max(0, count);
    if (count == d->frozenCols)
        return;
    d->frozenCols = count;
    d->updateFrozen();
}

TGridOptions TDBGridEh::options() const { return d->options; }

void TDBGridEh::setOptions(TGridOptions options)
{
    d->options = options;
    d->titles->setVisible(options & dgTitles);
    d->indicator->setVisible(options & dgIndicator);
    // QTableView has one switch for lines in both directions, so either option turns it on.
    setShowGrid(options & (dgColLines | dgRowLines));
    d->frozen->setShowGrid(showGrid());
    setTabKeyNavigation(options & dgTabs);
    const auto resizeMode = (options & dgColumnResize) ? QHeaderView::Interactive : QHeaderView::Fixed;
    d->titles->setSectionResizeMode(resizeMode);
    d->frozen->titles()->setSectionResizeMode(resizeMode);
    // Showing or hiding the headers changes the room in the viewport, and with it the auto-fit
    // widths and the frozen view's place.
    d->applyLayout();
}

TGridOptionsEh TDBGridEh::optionsEh() const { return d->optionsEh; }

void TDBGridEh::setOptionsEh(TGridOptionsEh options)
{
    d->optionsEh = options;
    invalidate();
}

bool TDBGridEh::titleButtons() const { return d->titleButtons; }
void TDBGridEh::setTitleButtons(bool on) { d->titleButtons = on; }
bool TDBGridEh::flat() const { return d->flat; }

void TDBGridEh::setFlat(bool on)
{
    d->flat = on;
    invalidate();
}

int TDBGridEh::defaultRowHeight() const { return d->indicator->defaultSectionSize(); }

void TDBGridEh::setDefaultRowHeight(int pixels)
{
    // The minimum is lowered first so that the style's own minimum does not hold rows taller than
    // asked. Zero or negative heights become 1.
    d->indicator->setMinimumSectionSize(1);
    d->indicator->setDefaultSectionSize(std::max(1, pixels));
    d->frozen->verticalHeader()->setDefaultSectionSize(std::max(1, pixels));
}

QFont TDBGridEh::titleFont() const { return d->titles->font(); }
void TDBGridEh::setTitleFont(const QFont &font)
{
    d->titles->setFont(font);
    d->frozen->titles()->setFont(font);
}
QColor TDBGridEh::footerColor() const { return d->footerColor; }
void TDBGridEh::setFooterColor(const QColor &color) { d->footerColor = color; }
QMenu *TDBGridEh::popupMenu() const { return d->popup; }
void TDBGridEh::setPopupMenu(QMenu *menu) { d->popup = menu; }

// Turns a point in the grid's own coordinates into a column and row, counting the indicator as
// column 0 and the titles as row 0 when their options are on. With both on, model column 2 in
// model row 4 gives GridCoord{3, 5}. A point over no cell gives a default GridCoord.
GridCoord TDBGridEh::mouseCoord(int x, int y) const
{
    const QPoint p(x, y);
    const int indicatorOffset = (d->options & dgIndicator) ? 1 : 0;
    const int titleOffset = (d->options & dgTitles) ? 1 : 0;
    auto dataColumn = [&](int viewportX) {
        const int logical = columnAt(viewportX);
        return logical < 0 ? -1 : logical + indicatorOffset;
    };
    // Tested first because the frozen view lies over the main titles and viewport, whose columns
    // beneath it are not the ones seen.
    if (d->frozenShown() && d->frozen->geometry().contains(p)) {
        const QPoint local = d->frozen->mapFrom(this, p);
        const QHeaderView *header = d->frozen->horizontalHeader();
        if (header->isVisible() && header->geometry().contains(local)) {
            const int logical = header->logicalIndexAt(local.x() - header->x());
            return !titleOffset || logical < 0 ? GridCoord{} : GridCoord{logical + indicatorOffset, 0};
        }
        const QWidget *frozenView = d->frozen->viewport();
        if (!frozenView->geometry().contains(local))
            return {};
        // rowAt and columnAt expect viewport coordinates, so the viewport's offset within the
        // frozen view is taken off.
        const QPoint at = local - frozenView->pos();
        const int row = d->frozen->rowAt(at.y());
        const int logical = d->frozen->columnAt(at.x());
        if (row < 0 || logical < 0)
            return {};
        return GridCoord{logical + indicatorOffset, row + titleOffset};
    }
    const QRect view = viewport()->geometry();
    if (titleOffset && d->titles->isVisible() && d->titles->geometry().contains(p)) {
        const int col = dataColumn(x - view.left());
        return col < 0 ? GridCoord{} : GridCoord{col, 0};
    }
    // The corner above the indicator and beside the titles belongs to neither header, so its
    // bounds are put together from both.
    if (titleOffset && indicatorOffset && d->indicator->isVisible() && x >= d->indicator->x()
        && x < d->indicator->geometry().right() + 1 && y >= d->titles->y() && y < view.top()) {
        return GridCoord{0, 0};
    }
    if (view.contains(p)) {
        const int row = rowAt(y - view.top());
        const int col = dataColumn(x - view.left());
        if (row < 0 || col < 0)
            return {};
        return GridCoord{col, row + titleOffset};
    }
    if (indicatorOffset && d->indicator->isVisible() && d->indicator->geometry().contains(p)) {
        const int row = rowAt(y - view.top());
        return row < 0 ? GridCoord{} : GridCoord{0, row + titleOffset};
    }
    return {};
}

// The rectangle is in the coordinates of the returned widget, which is the frozen view's viewport
// for a frozen column. A hidden column, or a record outside the model, gives an empty place.
GridPlace TDBGridEh::cellPlace(int column, int recNo) const
{
    const QModelIndex index = d->model->index(recNo - 1, column);
    if (!index.isValid() || isColumnHidden(column))
        return {};
    if (column < d->frozenCount() && d->frozenShown())
        return {d->frozen->viewport(), d->frozen->visualRect(index)};
    return {viewport(), visualRect(index)};
}

GridPlace TDBGridEh::titlePlace(int column) const
{
    if (column < 0 || column >= columnCount() || d->titles->isSectionHidden(column))
        return {};
    QHeaderView *header = column < d->frozenCount() && d->frozenShown() ? d->frozen->horizontalHeader()
                                                                             : d->titles;
    // Header viewport coordinates, so the top is 0 and the left edge already allows for sideways
    // scrolling.
    return {header->viewport(),
            QRect(header->sectionViewportPosition(column), 0, header->sectionSize(column), header->height())};
}

QPoint TDBGridEh::lastMousePos() const { return d->lastMousePos; }

QString TDBGridEh::columnDisplayText(const TColumnEh *column, int recNo) const
{
    const data::DataSet *ds = dataSet();
    // Records run from 1 to recordCount(); anything outside, or a closed data set, gives an empty
    // text.
    if (!column || !ds || !ds->active() || recNo < 1 || recNo > ds->recordCount())
        return {};
    const int field = column->fieldIndex();
    if (field < 0)
        return {};
    return column->displayText(ds->valueAt(recNo, field));
}

void TDBGridEh::invalidate()
{
    viewport()->update();
    d->indicator->viewport()->update();
    d->frozen->viewport()->update();
}

// The base class counts a cell under the frozen view as visible, so the sideways position is
// corrected afterwards.
void TDBGridEh::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    const int frozenWidth = d->frozenShown() ? d->frozenWidth() : 0;
    if (frozenWidth <= 0 || !index.isValid()) {
        QTableView::scrollTo(index, hint);
        return;
    }
    QScrollBar *sideways = horizontalScrollBar();
    const int before = sideways->value();
    QTableView::scrollTo(index, hint);
    if (index.column() < d->frozenCount()) {
        sideways->setValue(before);   // shown by the frozen view: only the rows scroll
        return;
    }
    const QRect cell = visualRect(index);
    // With 100 pixels frozen and the cell's left edge at 30, the view scrolls back by 70, which
    // puts the cell at 100, just clear of the frozen columns.
    if (cell.left() < frozenWidth)
        sideways->setValue(sideways->value() - (frozenWidth - cell.left()));
}

QAbstractItemModel *TDBGridEh::gridModel() const { return d->model; }

// Starts from the grid's font, palette and display text, then lets the handlers change them. The
// column's handler runs after the grid's, so its settings win. The column must not be null.
GridCellParams TDBGridEh::cellParams(TColumnEh *column, int recNo, GridDrawState state) const
{
    GridCellParams params;
    params.recNo = recNo;
    params.state = state;
    params.font = font();
    params.background = palette().color(QPalette::Base);
    params.fontColor = palette().color(QPalette::Text);
    params.text = columnDisplayText(column, recNo);
    if (column->checkboxes() && column->hasField()) {
        bool ok = false;
        const data::Variant value = dataSet()->valueAt(recNo, column->fieldIndex());
        // A box is checked for a nonzero number; text, zero and failed conversions leave it
        // unchecked. ok is tested last because toInt64 fills it.
        if (value.isNumeric() && value.toInt64(&ok) != 0 && ok)
            params.checkState = Qt::Checked;
    }
    onGetCellParams(column, params);
    column->onGetCellParams(column, params);
    return params;
}

void TDBGridEh::keyPressEvent(QKeyEvent *event)
{
    // A copy that onKeyDown may change: a key of 0 afterwards means it was used up, and the table
    // does not see it.
    int key = event->key();
    onKeyDown(key, event->modifiers());
    // The item view would copy the cell itself; copying is the handlers' business here.
    if (key == 0 || event->matches(QKeySequence::Copy)
        || (key == Qt::Key_C && (event->modifiers() & Qt::ControlModifier))) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void TDBGridEh::mousePressEvent(QMouseEvent *event)
{
    // The clicked record becomes current (by any button) before the handlers hear of it.
    QTableView::mousePressEvent(event);
    d->notifyMouse(viewport(), event);
}

void TDBGridEh::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The base class goes first here as well, so its own handling is finished when onDblClick
    // runs.
    QTableView::mouseDoubleClickEvent(event);
    d->notifyMouse(viewport(), event);
}

void TDBGridEh::contextMenuEvent(QContextMenuEvent *event)
{
    if (d->popup)
        d->showPopup(event);
    else
        QTableView::contextMenuEvent(event);
}

void TDBGridEh::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    // Auto-fit widths depend on the viewport's width, so they are shared out again at each resize.
    d->applyLayout();
}

bool TDBGridEh::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == d->frozen->horizontalHeader()->viewport()) {
        if (event->type() == QEvent::MouseButtonPress)
            d->frozenTitlesPressed = true;
        else if (event->type() == QEvent::MouseButtonRelease)
            d->frozenTitlesPressed = false;
    }
    if (watched == d->titles->viewport() || watched == d->frozen->horizontalHeader()->viewport()) {
        // The event is only reported and still goes on to the header, so clicking and dragging the
        // titles keep working.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            d->notifyMouse(static_cast<QWidget *>(watched), static_cast<QMouseEvent *>(event));
    }
    return QTableView::eventFilter(watched, event);
}

void TDBGridEh::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (!d->syncing && current.isValid()) {
        // Row 0 is record 1. The data set is moved only when it stands on another record, so
        // changing columns within a row does not touch it.
        if (data::DataSet *ds = dataSet(); ds && ds->active() && ds->recNo() != current.row() + 1) {
            // If the data set answers by moving the view again, the nested call must not set the
            // record a second time.
            d->syncing = true;
            ds->setRecNo(current.row() + 1);
            d->syncing = false;
        }
    }
    // The whole row changes colour, and the indicator moves.
    if (previous.isValid() && previous.row() != current.row())
        viewport()->update(visualRect(previous).adjusted(-viewport()->width(), 0, viewport()->width(), 0));
    // Widening the cell by a viewport width on both sides covers its whole row, wherever the cell
    // is.
    if (current.isValid())
        viewport()->update(visualRect(current).adjusted(-viewport()->width(), 0, viewport()->width(), 0));
    d->indicator->viewport()->update();
}

void TDBGridEh::updateGeometries()
{
    // The base class places the headers and the viewport first; the frozen view is then measured
    // from them.
    QTableView::updateGeometries();
    d->updateFrozenGeometry();
}

void TDBGridEh::columnChanged(TColumnEh *column, bool layout)
{
    const int index = column->index();
    // A column that is not in the grid's list has no section or cells to refresh.
    if (index < 0)
        return;
    if (layout) {
        d->model->titleChanged(index);
        // Runs applyLayout even for a caption or sort marker, since the flag does not tell these
        // from a new width or visibility.
        d->applyLayout();
        d->titles->viewport()->update();
    } else {
        d->model->columnDataChanged(index);
    }
}

} // namespace ui
