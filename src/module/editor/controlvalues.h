#pragma once

// What a field control of the editor shows, for every control kind the review view knows
// (value lists, combo boxes, currency and line edits, memos, date pickers and calendars of Qt
// and of the host library): putting a record's value in, comparing it with one, and marking
// it changed.

#include "data/variant.h"

class QWidget;

// Puts the value into the control as its kind shows it; other kinds are left alone.
void showValue(QWidget *control, const data::Variant &value);
// Whether the control shows the value (a kind it does not know always does).
bool showsValue(QWidget *control, const data::Variant &value);
// The control and its caption label (left of it, meeting its height) in red.
void markChanged(QWidget *control);
