#pragma once

// What the settings' business methods share: the failure that ends a method with a text for
// the operator, the record number of a request, the record and the rights on it, the audit row.

#include <cstdint>
#include <map>

#include <QString>

#include "methods.h"

namespace divrin::server {

// Thrown by a method's checks; guarded() turns it into the failed reply.
struct Failure
{
    QString text;
};

template<typename Body>
CallResult guarded(Body body)
{
    try {
        return body();
    } catch (const Failure &failure) {
        return CallResult::fail(failure.text);
    }
}

// The attribute "bh" as a record number.
std::int64_t requireBh(const ParamDoc &doc);
// The record, when the operator may see it: some right on a book one of its versions names.
// A record the operator may not see is answered exactly like a missing one, so that record
// numbers of other books cannot be probed.
SettingRecord requireVisibleRecord(CallContext &ctx, std::int64_t bh);
bool mayView(const CallContext &ctx, const SettingRecord &record);

// The reviewer acts on the pending change that was shown: the request's "bbh" must be that
// change's number; a change made since, or a request that does not say, is refused with text.
void requireShownVersion(const ParamDoc &doc, const SettingRecord &record, const QString &text);

void requireGrant(CallContext &ctx, int ztbh, Grant bit);
// Every book a record touches, committed and pending.
void requireGrantOnRecord(CallContext &ctx, const SettingRecord &record, Grant bit);

// Operators' names by their ID, each asked once; an unknown ID shows as itself.
class UserNames
{
public:
    explicit UserNames(Store &store) : m_store(store) {}
    QString operator()(int userId);

private:
    Store &m_store;
    std::map<int, QString> m_names;
};

// The audit row of a change of record bh made by this call: the record before it and as it
// is now.
void audit(CallContext &ctx, std::int64_t bh, const SettingRecord &before, const QString &reason = {},
           int notifyUser = 0);

} // namespace divrin::server
