/*
 * Merges committed settings and pending changes by record number bh into rows for a sink, holding
 * one pending row at a time. Both inputs must come in ascending bh. The caller passes the
 * committed rows to committed, then calls finish for the pending ones left. Committed rows must
 * already be in scope; only pending ones are tested here.
 */
#include "settingmerge.h"

#include <algorithm>
#include <utility>

namespace divrin::server {

namespace {

SettingVersion markedDeletion(SettingVersion committed, const SettingVersion &deletion)
{
    committed.kind = deletion.kind;
    committed.maker = deletion.maker;
    committed.sjc = deletion.sjc;
    committed.bbh = deletion.bbh;
    return committed;
}

bool inScope(const ListScope &scope, const SettingRow &row)
{
    return std::find(scope.books.begin(), scope.books.end(), row.v.ztbh) != scope.books.end()
           && (scope.sclb == 0 || row.sclb == scope.sclb);
}

} // namespace

bool isOwnVersion(const SettingVersion &pending)
{
    return pending.kind == ChangeAdded || pending.kind == ChangeModified;
}

std::optional<SettingVersion> shownSetting(const std::optional<SettingVersion> &committed,
                                           const std::optional<SettingVersion> &pending)
{
    if (!pending)
        return committed;
    // A deletion without a committed version is returned as it stands.
    if (pending->kind == ChangeDeleted && committed)
        return markedDeletion(*committed, *pending);
    return pending;
}

SettingMerge::SettingMerge(SettingList list, const ListScope &scope, SettingRowSource pending, const SettingRowSink &sink)
    : m_list(list), m_scope(scope), m_source(std::move(pending)), m_sink(sink)
{
    nextPending();
}

bool SettingMerge::listed(const SettingRow &row) const
{
    return isOwnVersion(row.v) && inScope(m_scope, row);
}

void SettingMerge::nextPending()
{
    m_hasPending = m_source(m_pending);
}

void SettingMerge::committed(SettingRow &row)
{
    // With 3, 5 and 9 pending, committed row 5 first lets 3 out, then meets 5; 9 waits.
    for (; m_hasPending && m_pending.v.bh < row.v.bh; nextPending()) {
        if (listed(m_pending))
            m_sink(m_pending);
    }
    if (!m_hasPending || m_pending.v.bh != row.v.bh) {
        m_sink(row);
        return;
    }
    // The committed version and the pending change of one record.
    if (m_list == SettingList::Versions) {
        m_sink(row);
        if (listed(m_pending))
            m_sink(m_pending);
    } else if (m_pending.v.kind == ChangeDeleted) {
        row.v = markedDeletion(row.v, m_pending.v);
        m_sink(row);
    } else if (listed(m_pending)) {
        // A change that takes the record out of scope gives no row, not even the committed one.
        m_sink(m_pending);
    }
    // Used up; otherwise it would come out again as a record of its own.
    nextPending();
}

void SettingMerge::finish()
{
    for (; m_hasPending; nextPending()) {
        if (listed(m_pending))
            m_sink(m_pending);
    }
}

} // namespace divrin::server
