#pragma once

#include <memory>
#include <vector>

#include <QHash>
#include <QMetaObject>

#include "Base_ListFrame.h"

namespace data { class Recordset; }

// Internal state of TBaseListFrame shared by its source files.
struct TBaseListFrame::Private
{
    // Positions of the key fields, looked up once per reload for reading rows by number.
    std::vector<int> keyFieldIndexes;   // in the data set
    const data::DataSet *keyIndexesFor = nullptr;
    QHash<QAction *, QMetaObject::Connection> menuHandlers;
    TVariantList emptySelection;
};

namespace listframe {

// A read-only copy of the data set's recordset with the data set's filter (and sort).
std::unique_ptr<data::Recordset> viewClone(const data::DataSet &dataSet, bool withSort = true);

constexpr const char *kSelectField = "_Select";

} // namespace listframe
