#pragma once

// The list screen's eligibility rule, apart from the screen so that the record commands, their
// update handlers and the batch run read one rule.

#include <QString>

#include "data/variant.h"

class TBaseListFrame;
class TzkComboBook;

// The eligible set of a command word ("edit", "undo", "delete", "verify") over the frame's
// current record (single select) or its ticked records (multi-select), the books' rights read
// from the chooser: Null, or an array whose element 0 is the count n and elements 1..n the node
// IDs, in selection order. Unknown words, and undo and verify without review, give Null.
data::Variant eligibleSet(const TBaseListFrame &frame, const TzkComboBook &books, const QString &act);
