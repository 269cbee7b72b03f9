#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <unordered_set>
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
// daily reinvestment, or any number on distinct dates. The index holds the versions that count
// (committed and pending) and answers in constant time, for imports of many thousand items.
class UniquenessIndex
{
public:
    void add(const SettingVersion &version);
    // The error text, empty when the candidate fits beside what the index holds.
    QString conflict(const SettingFields &candidate, const QString &zqdm) const;

private:
    struct Pair
    {
        int none = 0;
        int daily = 0;
        std::unordered_set<std::int64_t> dates;   // Julian days
    };
    std::map<std::pair<int, std::int64_t>, Pair> m_pairs;
};

// The same rule over a list of versions; those of record `self` are left out.
QString uniquenessConflict(const SettingFields &candidate, const QString &zqdm,
                           const std::vector<SettingVersion> &existing, std::int64_t self = 0);

// The same rule asked of the store's index (Store::uniquenessWitnesses), for one write.
QString uniquenessConflict(Store &store, const SettingFields &candidate, const QString &zqdm, std::int64_t self = 0);

} // namespace divrin::server
