/*
 * Holds the checks that the settings' methods run before they read or change a record, and the
 * audit row they write after a change. A check that fails throws Failure, so callers run inside
 * guarded() or a catch of their own. The checks build on each other: a checkable record must first
 * be visible, then pass the rights on its books, then have a matching pending change.
 */
#include "methodsupport.h"

#include "paramdoc.h"
#include "rowsets.h"
#include "settingrules.h"

namespace divrin::server {

namespace {

QString grantName(Grant bit)
{
    switch (bit) {
    case GrantMaintain: return QStringLiteral("维护");
    case GrantDelete: return QStringLiteral("删除");
    case GrantVerify: return QStringLiteral("复核");
    }
    return {};
}

Failure missing(std::int64_t bh)
{
    return Failure{QStringLiteral("记录不存在（编号%1），可能已被他人删除，请刷新").arg(bh)};
}

} // namespace

std::int64_t requireBh(const ParamDoc &doc)
{
    const QString text = doc.root.text("bh");
    const auto bh = parseId(text);
    if (!bh)
        throw Failure{QStringLiteral("记录编号“%1”格式错误").arg(shownValue(text))};
    return *bh;
}

// One usable book among the two versions is enough, so callers that show values must still test
// each version's own book.
bool mayView(const CallContext &ctx, const SettingRecord &record)
{
    return (record.committed && ctx.mayUse(record.committed->ztbh))
           || (record.pending && ctx.mayUse(record.pending->ztbh));
}

SettingRecord requireVisibleRecord(CallContext &ctx, std::int64_t bh)
{
    SettingRecord record = ctx.store.record(bh);
    if (!record.exists() || !mayView(ctx, record))
        throw missing(bh);
    return record;
}

SettingRecord requireCheckableRecord(CallContext &ctx, const ParamDoc &doc, std::int64_t bh, const CheckerTexts &texts)
{
    SettingRecord record = requireVisibleRecord(ctx, bh);
    requireGrantOnRecord(ctx, record, GrantVerify);
    if (!record.pending)
        throw Failure{texts.noPending};
    // The maker is stored as the decimal text of the user ID, hence userText() and not the number.
    if (record.pending->maker == ctx.userText())
        throw Failure{texts.ownChange};
    const auto bbh = parseId(doc.root.text("bbh"));
    if (!bbh || *bbh != record.pending->bbh)
        throw Failure{texts.changed};
    return record;
}

void requireGrant(CallContext &ctx, int ztbh, Grant bit)
{
    if (!ctx.has(ztbh, bit))
        throw Failure{QStringLiteral("当前用户没有账套%1的%2权限").arg(ztbh).arg(grantName(bit))};
}

void requireGrantOnRecord(CallContext &ctx, const SettingRecord &record, Grant bit)
{
    if (record.committed)
        requireGrant(ctx, record.committed->ztbh, bit);
    // Skips a pending version on the committed one's book, already tested. Committed on book 3 and
    // pending on book 5 needs the right on both.
    if (record.pending && (!record.committed || record.pending->ztbh != record.committed->ztbh))
        requireGrant(ctx, record.pending->ztbh, bit);
}

QString UserNames::operator()(int userId)
{
    auto it = m_names.find(userId);
    if (it == m_names.end()) {
        const std::optional<User> user = m_store.user(userId);
        // The fallback text is kept too, so an unknown ID is not asked again.
        it = m_names.emplace(userId, user ? user->name : QString::number(userId)).first;
    }
    return it->second;
}

// Reads the record again for its "after" side, so it must run after the store changes and before
// the commit, with a record read before them.
void audit(CallContext &ctx, std::int64_t bh, const SettingRecord &before, const QString &reason, int notifyUser)
{
    ctx.store.addAudit(AuditEntry{ctx.userId, ctx.method, bh, auditJson(before), auditJson(ctx.store.record(bh)),
                                  ctx.now, reason, notifyUser, {}});
}

} // namespace divrin::server
