#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QDate>
#include <QString>

#include "store.h"

namespace divrin::server {

class Attributes;

// The values of a setting as a request gives them, after the checks of their form.
struct SettingFields
{
    int ztbh = 0;
    std::int64_t zqnm = 0;
    int sfzt = 0;
    int ztms = 0;     // 0: empty
    QDate date;       // null: empty
};

// A decimal integer without sign, blanks or other characters; nothing on overflow.
std::optional<std::int64_t> parseId(const QString &text);

// Reads ztbh, zqnm, sfzt, ztms and ztrq and checks their form: sfzt "0" or "1"; ztms "1" or
// "2" when sfzt is "1", else empty; ztrq a valid yyyymmdd date when ztms is "2", else empty.
// Gives the error text, empty when the fields are sound.
QString readSettingFields(const Attributes &attributes, SettingFields *out);

// Interbank market, category fund or wealth-management product, compounding money-market type.
bool isAcceptedSecurity(const Security &security);
extern const char *const kSecurityNotAccepted;

// The uniqueness rule per book and security: one setting without reinvestment, or one with
// daily reinvestment, or any number on distinct dates. `existing` are the versions that count
// (committed and pending); those of record `self` are left out. Gives the error text, empty
// when there is no conflict.
QString uniquenessConflict(const SettingFields &candidate, const QString &zqdm,
                           const std::vector<SettingVersion> &existing, std::int64_t self = 0);

} // namespace divrin::server
