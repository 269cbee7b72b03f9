#pragma once

// The rows of the history window, made from "Divrin_History": one row a change with texts
// ready to show and export, a changed value as "old → new", and which columns changed.

#include <memory>

#include <QStringList>

#include "data/recordset.h"

namespace review {

// The display fields, in grid order.
enum HistoryColumn { hcTime, hcOperator, hcAction, hcBook, hcCode, hcReinvest, hcMode, hcDate, hcReason, hcChanged };

// The field of hcChanged holds one bit a value column (1 << hcBook ... 1 << hcDate) whose
// value differs before and after the change. Books are shown by the texts of bookKeys (as the
// list shows them), dates in the short date format.
std::shared_ptr<data::Recordset> historyRows(data::Recordset &history, const QStringList &bookKeys,
                                             const QStringList &bookTexts);

} // namespace review
