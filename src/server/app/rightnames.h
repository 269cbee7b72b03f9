#pragma once

// The names administrators give rights on the command line and in load files, and the masks
// the server enforces (contract/codes.h).
#include <optional>

#include <QString>

namespace divrin::server {

// "maintain,delete,verify" (also 维护, 删除, 复核; any order, spaces ignored) as a mask; nullopt
// with *error naming what is not a right, or when no right is named.
std::optional<int> parseRights(const QString &text, QString *error);

// The mask as "maintain,delete,verify", "-" for none.
QString rightsText(int mask);

// The form the settings screen asks its rights for (the list screen's object name).
inline constexpr const char *kSettingsScreenForm = "ShowDivrinForm";

} // namespace divrin::server
