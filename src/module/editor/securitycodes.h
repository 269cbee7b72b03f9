#pragma once

// The editor's list of securities ("Divrin_FillZqdm"): "code  name" items valued by the
// internal number, in both item lists of the box, so that typing narrows it.

class QWidget;
class TzkComboBoxValue;

// False when the call failed with a text (shown under "证券代码填充" over owner): the editor's
// set-up stops there. A reply that cannot be read is shown too, and the list stays empty.
bool fillSecurityCodes(TzkComboBoxValue &codes, QWidget *owner);
