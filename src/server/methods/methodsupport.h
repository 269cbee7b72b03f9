#pragma once

// What the settings' business methods share: the failure that ends a method with a text for
// the operator, the record number of a request, the record and the rights on it, the checker's
// preamble, the audit row.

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

// What a checker's refusals say, for one checker action.
struct CheckerTexts
{
    QString noPending;    // the record has no pending change
    QString ownChange;    // the change is the operator's own
    QString changed;      // the change is not the one shown
};

// The checks before a checker acts on the pending change of record bh (Divrin_Verify,
// Divrin_Return): the record visible, the verify right on every book it touches, a pending
// change, not made by this operator, and the one that was shown: the request's "bbh" must be
// its change number, so that a change made since, or a request that does not say, is refused.
// Gives the record, in the caller's write transaction.
SettingRecord requireCheckableRecord(CallContext &ctx, const ParamDoc &doc, std::int64_t bh, const CheckerTexts &texts);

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
