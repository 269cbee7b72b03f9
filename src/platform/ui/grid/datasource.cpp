/*
 * Keeps a guarded data set pointer and signals when a different one is set.
 */
#include "ui/grid/datasource.h"

namespace ui {

TDataSource::TDataSource(QObject *parent) : QObject(parent) {}

void TDataSource::setDataSet(data::DataSet *dataSet)
{
    if (m_dataSet == dataSet)
        return;
    m_dataSet = dataSet;
    Q_EMIT dataSetChanged(dataSet);
}

} // namespace ui
