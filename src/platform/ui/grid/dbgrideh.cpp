#include "ui/grid/dbgrideh.h"

#include <algorithm>

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>

#include "ui/grid/celldelegate_p.h"
#include "ui/grid/gridheaders_p.h"
#include "ui/grid/gridmodel.h"

namespace ui {

struct TDBGridEh::Private
{
    TDBGridEh *q;
    GridModel *model = nullptr;
    TitleHeader *titles = nullptr;
    IndicatorHeader *indicator = nullptr;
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
    bool syncing = false;
    bool applyingLayout = false;

    void bindDataSet(data::DataSet *dataSet);
    void syncCurrent();
    void applyLayout();
    void forgetFields()
    {
        for (auto &column : columns)
            column->m_fieldIndex = -2;
    }
};

void TDBGridEh::Private::bindDataSet(data::DataSet *dataSet)
{
    QObject::disconnect(currentConnection);
    forgetFields();
    model->setDataSet(dataSet);
    if (dataSet) {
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
    if (recNo < 1 || recNo > model->rowCount()) {
        indicator->viewport()->update();
        return;
    }
    const QModelIndex current = q->currentIndex();
    if (current.isValid() && current.row() == recNo - 1)
        return;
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
    const int room = q->viewport()->width() - fixed;
    for (int i = 0; i < int(columns.size()); ++i) {
        TColumnEh *column = columns[i].get();
        titles->setSectionHidden(i, !column->visible());
        int width = column->width();
        if (column->visible() && column->autoFitColWidth() && autoSum > 0 && room > 0)
            width = int(qint64(width) * room / autoSum);
        titles->resizeSection(i, width);
    }
    applyingLayout = false;
}

TDBGridEh::TDBGridEh(QWidget *parent) : QTableView(parent), d(std::make_unique<Private>())
{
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
    setDefaultRowHeight(18);
    d->titles->setSectionResizeMode(QHeaderView::Interactive);
    d->titles->setStretchLastSection(false);

    connect(d->model, &GridModel::reloaded, this, [this] {
        d->forgetFields();
        d->applyLayout();
        d->syncCurrent();
    });
    connect(d->titles, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (d->applyingLayout || logical < 0 || logical >= columnCount())
            return;
        TColumnEh *column = d->columns[logical].get();
        if (!column->autoFitColWidth())
            column->m_width = size;   // the operator's resizing becomes the column's width
    });
    connect(d->titles, &QHeaderView::sectionClicked, this, [this](int logical) {
        TColumnEh *clicked = column(logical);
        if (!clicked)
            return;
        onTitleClick(clicked);
        if (d->titleButtons && logical < columnCount())
            onTitleBtnClick(logical + ((d->options & dgIndicator) ? 1 : 0), column(logical));
    });
    d->titles->viewport()->installEventFilter(this);
}

TDBGridEh::~TDBGridEh()
{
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
void TDBGridEh::setFrozenCols(int count) { d->frozenCols = std::max(0, count); }

TGridOptions TDBGridEh::options() const { return d->options; }

void TDBGridEh::setOptions(TGridOptions options)
{
    d->options = options;
    d->titles->setVisible(options & dgTitles);
    d->indicator->setVisible(options & dgIndicator);
    setShowGrid(options & (dgColLines | dgRowLines));
    setTabKeyNavigation(options & dgTabs);
    d->titles->setSectionResizeMode((options & dgColumnResize) ? QHeaderView::Interactive
                                                               : QHeaderView::Fixed);
    d->applyLayout();
}

TGridOptionsEh TDBGridEh::optionsEh() const { return d->optionsEh; }

void TDBGridEh::setOptionsEh(TGridOptionsEh options)
{
    d->optionsEh = options;
    viewport()->update();
}

bool TDBGridEh::titleButtons() const { return d->titleButtons; }
void TDBGridEh::setTitleButtons(bool on) { d->titleButtons = on; }
bool TDBGridEh::flat() const { return d->flat; }

void TDBGridEh::setFlat(bool on)
{
    d->flat = on;
    viewport()->update();
}

int TDBGridEh::defaultRowHeight() const { return d->indicator->defaultSectionSize(); }

void TDBGridEh::setDefaultRowHeight(int pixels)
{
    d->indicator->setMinimumSectionSize(1);
    d->indicator->setDefaultSectionSize(std::max(1, pixels));
}

QFont TDBGridEh::titleFont() const { return d->titles->font(); }
void TDBGridEh::setTitleFont(const QFont &font) { d->titles->setFont(font); }
QColor TDBGridEh::footerColor() const { return d->footerColor; }
void TDBGridEh::setFooterColor(const QColor &color) { d->footerColor = color; }
QMenu *TDBGridEh::popupMenu() const { return d->popup; }
void TDBGridEh::setPopupMenu(QMenu *menu) { d->popup = menu; }

GridCoord TDBGridEh::mouseCoord(int x, int y) const
{
    const QPoint p(x, y);
    const int indicatorOffset = (d->options & dgIndicator) ? 1 : 0;
    const int titleOffset = (d->options & dgTitles) ? 1 : 0;
    auto dataColumn = [&](int viewportX) {
        const int logical = columnAt(viewportX);
        return logical < 0 ? -1 : logical + indicatorOffset;
    };
    const QRect view = viewport()->geometry();
    if (titleOffset && d->titles->isVisible() && d->titles->geometry().contains(p)) {
        const int col = dataColumn(x - view.left());
        return col < 0 ? GridCoord{} : GridCoord{col, 0};
    }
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

QRect TDBGridEh::cellRect(int column, int recNo) const
{
    return visualRect(d->model->index(recNo - 1, column));
}

QRect TDBGridEh::titleRect(int column) const
{
    if (column < 0 || column >= columnCount() || d->titles->isSectionHidden(column))
        return {};
    return QRect(d->titles->sectionViewportPosition(column), 0, d->titles->sectionSize(column),
                 d->titles->height());
}

QPoint TDBGridEh::lastMousePos() const { return d->lastMousePos; }

QString TDBGridEh::columnDisplayText(const TColumnEh *column, int recNo) const
{
    const data::DataSet *ds = dataSet();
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
}

QAbstractItemModel *TDBGridEh::gridModel() const { return d->model; }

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
        if (value.isNumeric() && value.toInt64(&ok) != 0 && ok)
            params.checkState = Qt::Checked;
    }
    onGetCellParams(column, params);
    column->onGetCellParams(column, params);
    return params;
}

void TDBGridEh::keyPressEvent(QKeyEvent *event)
{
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
    d->lastMousePos = viewport()->mapTo(this, event->position().toPoint());
    onMouseDown(event->button(), event->modifiers(), d->lastMousePos.x(), d->lastMousePos.y());
}

void TDBGridEh::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTableView::mouseDoubleClickEvent(event);
    d->lastMousePos = viewport()->mapTo(this, event->position().toPoint());
    onDblClick();
}

void TDBGridEh::contextMenuEvent(QContextMenuEvent *event)
{
    if (!d->popup) {
        QTableView::contextMenuEvent(event);
        return;
    }
    // The menu's handlers ask which control it was opened over.
    d->popup->setProperty("popupComponent", QVariant::fromValue(static_cast<QObject *>(this)));
    d->popup->popup(event->globalPos());
    event->accept();
}

void TDBGridEh::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    d->applyLayout();
}

bool TDBGridEh::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == d->titles->viewport()) {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            d->lastMousePos = d->titles->viewport()->mapTo(this, mouse->position().toPoint());
            if (event->type() == QEvent::MouseButtonPress)
                onMouseDown(mouse->button(), mouse->modifiers(), d->lastMousePos.x(), d->lastMousePos.y());
            else
                onDblClick();
        }
    }
    return QTableView::eventFilter(watched, event);
}

void TDBGridEh::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (!d->syncing && current.isValid()) {
        if (data::DataSet *ds = dataSet(); ds && ds->active() && ds->recNo() != current.row() + 1) {
            d->syncing = true;
            ds->setRecNo(current.row() + 1);
            d->syncing = false;
        }
    }
    // The whole row changes colour, and the indicator moves.
    if (previous.isValid() && previous.row() != current.row())
        viewport()->update(visualRect(previous).adjusted(-viewport()->width(), 0, viewport()->width(), 0));
    if (current.isValid())
        viewport()->update(visualRect(current).adjusted(-viewport()->width(), 0, viewport()->width(), 0));
    d->indicator->viewport()->update();
}

void TDBGridEh::columnChanged(TColumnEh *column, bool layout)
{
    const int index = column->index();
    if (index < 0)
        return;
    if (layout) {
        d->model->titleChanged(index);
        d->applyLayout();
        d->titles->viewport()->update();
    } else {
        d->model->columnDataChanged(index);
    }
}

} // namespace ui
