#pragma once

#include <QObject>
#include <QPointer>

#include "data/dataset.h"
#include "ui/grid/grid_global.h"

namespace ui {

// The link between a data set and the controls that show it; the data set may be absent.
class ZKGRID_EXPORT TDataSource : public QObject
{
    Q_OBJECT
public:
    explicit TDataSource(QObject *parent = nullptr);
    data::DataSet *dataSet() const { return m_dataSet; }
    void setDataSet(data::DataSet *dataSet);

Q_SIGNALS:
    void dataSetChanged(data::DataSet *dataSet);

private:
    QPointer<data::DataSet> m_dataSet;
};

} // namespace ui
