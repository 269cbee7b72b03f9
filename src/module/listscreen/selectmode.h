#pragma once

// The list screen's select mode as the operator's settings file keeps it: section "DivrinIni",
// key "SelectOption", true for single select.

#include <optional>

// Missing key: no stored mode.
std::optional<bool> storedSingleSelect();
void storeSingleSelect(bool single);
