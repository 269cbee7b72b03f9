#pragma once

// What the list frame's parts share of its data: the view copy and the check-box column's field.

#include <memory>

namespace data { class DataSet; class Recordset; }

namespace listframe {

// A read-only copy of the data set's recordset with the data set's filter (and sort).
std::unique_ptr<data::Recordset> viewClone(const data::DataSet &dataSet, bool withSort = true);

constexpr const char *kSelectField = "_Select";

} // namespace listframe
