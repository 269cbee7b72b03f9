#pragma once

// Reading back the record versions that the audit table keeps as JSON (rowsets.h auditJson).

#include <optional>

#include <QString>

#include "settingmerge.h"
#include "store.h"

namespace divrin::server {

struct AuditedRecord
{
    std::optional<SettingVersion> committed;
    std::optional<SettingVersion> pending;
    // The version the list showed (shownSetting).
    std::optional<SettingVersion> shown() const { return shownSetting(committed, pending); }
};

// An empty or unreadable text gives a record without versions.
AuditedRecord parseAuditJson(const QString &json);

} // namespace divrin::server
