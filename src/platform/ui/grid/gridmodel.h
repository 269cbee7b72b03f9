#pragma once

#include <QAbstractTableModel>
#include <QPointer>

#include "data/dataset.h"
#include "ui/faultbarrier.h"
#include "ui/grid/grid_global.h"

namespace ui {

class TDBGridEh;

// One row a record of the data set (row r is record r + 1), one column a grid column.
// Values are read by record number, so the view never moves the data set.
class ZKGRID_EXPORT GridModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit GridModel(TDBGridEh *grid);

    void setDataSet(data::DataSet *dataSet);
    data::DataSet *dataSet() const { return m_dataSet; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Column changes made by the grid, announced to the views.
    void beginAddColumn(int index);
    void endAddColumn();
    void beginRemoveColumn(int index);
    void endRemoveColumn();
    void beginMoveColumn(int from, int to);
    void endMoveColumn();
    void columnDataChanged(int column);
    void titleChanged(int column);
    void reload();

Q_SIGNALS:
    void reloaded();

private:
    QVariant cellData(const QModelIndex &index, int role) const;

    TDBGridEh *m_grid;
    mutable FaultLatch m_faults;   // a record the data layer cannot show is drawn empty
    QPointer<data::DataSet> m_dataSet;
    int m_rows = 0;   // as last announced, so that views and model agree between signals
};

} // namespace ui
