/*
 * Presents the records of a data set to the views as table rows, while columns, captions and
 * alignments are read from the grid on request. The row count is a copy taken when a data set is
 * set or reloaded, and it changes only inside a model reset. The column count is read live, so the
 * grid must change its column list between the matching begin and end calls. Signals of the data
 * set drive the reloads and the repainting of single rows.
 */
#include "ui/grid/gridmodel.h"

#include "ui/grid/dbgrideh.h"

namespace ui {

namespace {

Qt::Alignment toQt(TColumnAlignment alignment)
{
    switch (alignment) {
    case TColumnAlignment::Left: return Qt::AlignLeft | Qt::AlignVCenter;
    case TColumnAlignment::Right: return Qt::AlignRight | Qt::AlignVCenter;
    case TColumnAlignment::Center: return Qt::AlignHCenter | Qt::AlignVCenter;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

int recordsOf(const data::DataSet *dataSet)
{
    return dataSet && dataSet->active() ? dataSet->recordCount() : 0;
}

} // namespace

GridModel::GridModel(TDBGridEh *grid)
    : QAbstractTableModel(grid), m_grid(grid)
{
}

void GridModel::setDataSet(data::DataSet *dataSet)
{
    // m_dataSet becomes null when its data set is destroyed, so a new one at the same address is
    // not mistaken for the old.
    if (m_dataSet == dataSet)
        return;
    beginResetModel();
    // Drops the lambdas below too; otherwise the old data set would go on resetting this model.
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
    m_dataSet = dataSet;
    m_rows = recordsOf(dataSet);
    if (dataSet) {
        connect(dataSet, &data::DataSet::dataReset, this, &GridModel::reload);
        connect(dataSet, &data::DataSet::rowChanged, this, [this](int recNo) {
            // Record numbers start at 1, so record 3 repaints row 2. A number beyond the rows last
            // announced is ignored, and without columns there is no cell to name.
            if (recNo >= 1 && recNo <= m_rows && columnCount() > 0)
                Q_EMIT dataChanged(index(recNo - 1, 0), index(recNo - 1, columnCount() - 1));
        });
        // The signal comes from the QObject destructor, when the DataSet part is already gone, so
        // the count is set to 0 without asking it.
        connect(dataSet, &QObject::destroyed, this, [this] {
            beginResetModel();
            m_rows = 0;
            endResetModel();
            Q_EMIT reloaded();
        });
    }
    endResetModel();
    // Sent after the reset has ended, so that a listener finds the new row count in place.
    Q_EMIT reloaded();
}

void GridModel::reload()
{
    beginResetModel();
    m_rows = recordsOf(m_dataSet);
    endResetModel();
    Q_EMIT reloaded();
}

int GridModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int GridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_grid->columnCount();
}

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    QVariant value;
    // After a fault the value is still the invalid QVariant, which views show as an empty cell.
    m_faults.run(QString(), [&] { value = cellData(index, role); });
    return value;
}

QVariant GridModel::cellData(const QModelIndex &index, int role) const
{
    // Turns away indexes of another model and those outside the current rows and columns, before
    // they become a column and a record number.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TColumnEh *column = m_grid->column(index.column());
    const int recNo = index.row() + 1;
    switch (role) {
    case Qt::DisplayRole:
        return m_grid->columnDisplayText(column, recNo);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(toQt(column->alignment()));
    case Qt::CheckStateRole:
        // Only a number that converts to a non-zero integer is checked: 1 and -1 are, while 0 and
        // non-numeric values are not. The empty result for other columns means no box at all,
        // unlike Unchecked.
        if (column->checkboxes() && m_dataSet && column->hasField()) {
            bool ok = false;
            const auto value = m_dataSet->valueAt(recNo, column->fieldIndex());
            const bool checked = value.isNumeric() && value.toInt64(&ok) != 0 && ok;
            return checked ? Qt::Checked : Qt::Unchecked;
        }
        return {};
    default:
        return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    const TColumnEh *column = m_grid->column(section);
    switch (role) {
    case Qt::DisplayRole:
        return column->title().caption();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(toQt(column->title().alignment()));
    default:
        return {};
    }
}

Qt::ItemFlags GridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Neither editable nor user-checkable, so views open no editor and a click does not toggle a
    // box.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void GridModel::beginAddColumn(int index) { beginInsertColumns({}, index, index); }
void GridModel::endAddColumn() { endInsertColumns(); }
void GridModel::beginRemoveColumn(int index) { beginRemoveColumns({}, index, index); }
void GridModel::endRemoveColumn() { endRemoveColumns(); }

void GridModel::beginMoveColumn(int from, int to)
{
    // Qt wants the destination as counted before the column is taken out: moving 1 to 3 passes 4,
    // moving 3 to 1 passes 1. Qt refuses a move onto the same place, so from and to must differ.
    beginMoveColumns({}, from, from, {}, to > from ? to + 1 : to);
}

void GridModel::endMoveColumn() { endMoveColumns(); }

void GridModel::columnDataChanged(int column)
{
    // With no rows the last index would be row -1.
    if (m_rows > 0)
        Q_EMIT dataChanged(index(0, column), index(m_rows - 1, column));
}

void GridModel::titleChanged(int column)
{
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

} // namespace ui
