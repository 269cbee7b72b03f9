#pragma once

// The one rule of a pending change over its committed setting, for every list and reply that
// shows settings: both stores fetch rows, this decides what is shown.

#include <functional>
#include <optional>

#include "store.h"

namespace divrin::server {

// A pending addition or modification is a version of its own: it stands for its record in a
// list, and counts beside the committed version for the uniqueness rule. A pending deletion
// only marks the committed values.
bool isOwnVersion(const SettingVersion &pending);

// The version a record is shown with: for a pending deletion the committed values with the
// deletion's kind, maker, time and change number; otherwise the pending change when there is
// one, else the committed version.
std::optional<SettingVersion> shownSetting(const std::optional<SettingVersion> &committed,
                                           const std::optional<SettingVersion> &pending);

// Gives the next row in ascending record number into its argument; false at the end.
using SettingRowSource = std::function<bool(SettingRow &)>;
using SettingRowSink = std::function<void(const SettingRow &)>;

enum class SettingList
{
    Shown,      // one row a record, as shownSetting (Store::listSettings)
    Versions,   // every committed version and every pending one of its own (Store::listVersions)
};

// Merges what a store fetched, keeping record order: the committed settings in the scope (its
// books and market) given one by one in record order, and `pending`, in record order, the
// pending changes of the scope's books and those of the committed settings given (any others
// are passed over); each row with its security's columns (empty for a missing security). A
// pending change is listed when it is a version of its own in the scope.
// The committed rows are pushed, so that a store can hand them on as they arrive.
class SettingMerge
{
public:
    SettingMerge(SettingList list, const ListScope &scope, SettingRowSource pending, const SettingRowSink &sink);
    SettingMerge(const SettingMerge &) = delete;
    SettingMerge &operator=(const SettingMerge &) = delete;

    // The next committed row; changed on the way.
    void committed(SettingRow &row);
    // After the last committed row: the pending rows behind it.
    void finish();

private:
    bool listed(const SettingRow &row) const;
    void nextPending();

    SettingList m_list;
    const ListScope &m_scope;
    SettingRowSource m_source;
    const SettingRowSink &m_sink;
    SettingRow m_pending;
    bool m_hasPending = false;
};

} // namespace divrin::server
