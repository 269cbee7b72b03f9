// The settings' business methods: lists, one record, changes under the review rule, import.
#include <set>
#include <unordered_map>

#include "methods.h"
#include "methodsupport.h"
#include "paramdoc.h"
#include "rowsets.h"
#include "settingmerge.h"
#include "settingrules.h"
#include "sysparams.h"

namespace divrin::server {

namespace {

// Tests existence first: ctx.grants holds existing books only, so an unknown number would
// otherwise be refused as a missing right. The set comes from the caller, which lets an import
// load it once for all items.
void requireBook(CallContext &ctx, int ztbh, const std::set<int> &books)
{
    if (!books.count(ztbh))
        throw Failure{QStringLiteral("账套“%1”不存在").arg(ztbh)};
    requireGrant(ctx, ztbh, GrantMaintain);
}

std::set<int> allBooks(Store &store)
{
    std::set<int> books;
    for (const Book &book : store.books())
        books.insert(book.ztbh);
    return books;
}

// An unknown security and one that may not be used get the same refusal.
Security requireSecurity(CallContext &ctx, std::int64_t zqnm)
{
    const std::optional<Security> security = ctx.store.security(zqnm);
    if (!security || !isAcceptedSecurity(*security))
        throw Failure{QString::fromUtf8(kSecurityNotAccepted)};
    return *security;
}

// Turns the reader's error text into a Failure; an empty text means that the fields were filled.
SettingFields requireFields(const Attributes &attributes)
{
    SettingFields fields;
    const QString error = readSettingFields(attributes, &fields);
    if (!error.isEmpty())
        throw Failure{error};
    return fields;
}

// The caller chooses the kind: ChangeNone for a committed version, another one for a pending
// change. The checker fhr is not set here; divrinVerify fills it in.
SettingVersion makeVersion(CallContext &ctx, std::int64_t bh, int kind, const SettingFields &f)
{
    SettingVersion v;
    v.bh = bh;
    v.kind = kind;
    v.ztbh = f.ztbh;
    v.zqnm = f.zqnm;
    v.sfzt = f.sfzt;
    v.ztms = f.ztms;
    v.date = f.date;
    v.maker = ctx.userText();
    v.sjc = ctx.now;
    return v;
}

// "1,2" or "0" for every book the operator may use; books without rights are left out.
ListScope requireScope(CallContext &ctx, const ParamDoc &doc)
{
    ListScope scope;
    const QString sclb = doc.root.text("sclb");
    // Without "sclb" the scope keeps its default market.
    if (!sclb.isEmpty()) {
        const auto market = parseId(sclb);
        // The upper bound is the largest int, tested before the cast below could cut the number.
        if (!market || *market > 2147483647)
            throw Failure{QStringLiteral("交易市场“%1”格式错误").arg(shownValue(sclb))};
        scope.sclb = int(*market);
    }
    std::set<int> wanted;
    bool all = false;
    // Empty parts are skipped, so "3,,7" names books 3 and 7, and an empty text names none.
    for (const QString &part : doc.root.text("ztbh").split(u',', Qt::SkipEmptyParts)) {
        const auto book = parseId(part.trimmed());
        if (!book || *book > 2147483647)
            throw Failure{QStringLiteral("账套编号“%1”格式错误").arg(shownValue(part))};
        if (*book == 0)
            all = true;
        wanted.insert(int(*book));
    }
    // Goes through the rights rather than the request, so each book comes once and in ascending
    // order: "7,3,3" with rights on both gives 3, 7. A requested book without rights is dropped
    // silently.
    for (const auto &[ztbh, grant] : ctx.grants) {
        if (grant != 0 && (all || wanted.count(ztbh)))
            scope.books.push_back(ztbh);
    }
    return scope;
}

CallResult listWith(CallContext &ctx, const ParamDoc &doc, bool versions)
{
    return guarded([&] {
        const ListScope scope = requireScope(ctx, doc);
        data::AdoXmlWriter rowset(settingFields());
        Transaction tx(ctx.store, false);
        // Rows are written as the store delivers them, without collecting them in a list first.
        const auto sink = [&](const SettingRow &row) { writeSetting(rowset, row); };
        if (versions)
            ctx.store.listVersions(scope, sink);
        else
            ctx.store.listSettings(scope, sink);
        tx.commit();
        const int rows = rowset.rows();
        return CallResult::ok(rows, rowset.finish());
    });
}

// A security the store does not know leaves its columns at their defaults; the setting itself is
// still given.
SettingRow rowOf(CallContext &ctx, const SettingVersion &v)
{
    SettingRow row;
    row.v = v;
    if (const auto security = ctx.store.security(v.zqnm)) {
        row.zqdm = security->zqdm;
        row.zqjc = security->zqjc;
        row.zqlb = security->zqlb;
        row.sclb = security->sclb;
    }
    return row;
}

} // namespace

CallResult divrinList(CallContext &ctx, const ParamDoc &doc)
{
    return listWith(ctx, doc, false);
}

// For the import's duplicate check: every version that the uniqueness rule counts.
CallResult divrinListExcel(CallContext &ctx, const ParamDoc &doc)
{
    return listWith(ctx, doc, true);
}

CallResult divrinItem(CallContext &ctx, const ParamDoc &doc)
{
    return guarded([&] {
        const std::int64_t bh = requireBh(doc);
        Transaction tx(ctx.store, false);
        const SettingRecord record = requireVisibleRecord(ctx, bh);
        auto rowset = newSettingRowset();
        if (record.pending && isOwnVersion(*record.pending)) {
            // Both versions, each only to an operator with some right on its book.
            if (record.committed && ctx.mayUse(record.committed->ztbh))
                appendSetting(*rowset, rowOf(ctx, *record.committed));
            if (ctx.mayUse(record.pending->ztbh))
                appendSetting(*rowset, rowOf(ctx, *record.pending));
        } else {
            // One row only. A version to show exists, since requireVisibleRecord refuses a record
            // that has neither.
            appendSetting(*rowset, rowOf(ctx, *shownSetting(record.committed, record.pending)));
        }
        tx.commit();
        return CallResult::ok(rowset->recordCount(), rowsetXml(*rowset));
    });
}

CallResult divrinAdd(CallContext &ctx, const ParamDoc &doc)
{
    return guarded([&] {
        // The fields are read before the transaction opens, so a malformed request never starts a
        // write.
        const SettingFields fields = requireFields(doc.root);
        Transaction tx(ctx.store, true);
        requireBook(ctx, fields.ztbh, allBooks(ctx.store));
        const Security security = requireSecurity(ctx, fields.zqnm);
        // Runs inside the write transaction, so that the check and the write that relies on it
        // belong together.
        const QString conflict =
            uniquenessConflict(ctx.store, fields, security.zqdm);
        if (!conflict.isEmpty())
            throw Failure{conflict};
        const std::int64_t bh = ctx.store.newSettingId();
        // With review the new record has only a pending version until a checker verifies it;
        // without, it is committed at once.
        if (reviewRequired(ctx.store, ctx.options.paramCipherKey))
            ctx.store.putPending(makeVersion(ctx, bh, ChangeAdded, fields));
        else
            ctx.store.putCommitted(makeVersion(ctx, bh, ChangeNone, fields));
        // The empty record as "before" marks an addition in the audit.
        audit(ctx, bh, {});
        tx.commit();
        return CallResult::ok(1);
    });
}

CallResult divrinEdit(CallContext &ctx, const ParamDoc &doc)
{
    return guarded([&] {
        const std::int64_t bh = requireBh(doc);
        const SettingFields fields = requireFields(doc.root);
        Transaction tx(ctx.store, true);
        const SettingRecord before = requireVisibleRecord(ctx, bh);
        // Covers the books the record touches now; requireBook below covers the one it moves to.
        // Moving a setting from book 3 to book 5 needs the maintain right on both.
        requireGrantOnRecord(ctx, before, GrantMaintain);
        const bool review = reviewRequired(ctx.store, ctx.options.paramCipherKey);
        // Only under review: without it the edit commits and removes the pending deletion.
        if (review && before.pending && before.pending->kind == ChangeDeleted)
            throw Failure{QStringLiteral("该记录已提交删除，正在等待复核，不能修改")};
        requireBook(ctx, fields.ztbh, allBooks(ctx.store));
        const Security security = requireSecurity(ctx, fields.zqnm);
        // Passes bh, unlike divrinAdd, because this record already has versions in the store.
        const QString conflict =
            uniquenessConflict(ctx.store, fields, security.zqdm, bh);
        if (!conflict.isEmpty())
            throw Failure{conflict};
        if (review) {
            // An addition not yet verified stays ChangeAdded however often it is edited, since
            // nothing is committed that it could modify.
            ctx.store.putPending(makeVersion(ctx, bh, before.committed ? ChangeModified : ChangeAdded, fields));
        } else {
            // Without review the change is final and supersedes any change still pending.
            ctx.store.putCommitted(makeVersion(ctx, bh, ChangeNone, fields));
            ctx.store.removePending(bh);
        }
        audit(ctx, bh, before);
        tx.commit();
        return CallResult::ok(1);
    });
}

CallResult divrinDel(CallContext &ctx, const ParamDoc &doc)
{
    return guarded([&] {
        const std::int64_t bh = requireBh(doc);
        Transaction tx(ctx.store, true);
        const SettingRecord before = requireVisibleRecord(ctx, bh);
        requireGrantOnRecord(ctx, before, GrantDelete);
        if (reviewRequired(ctx.store, ctx.options.paramCipherKey)) {
            if (before.pending)
                throw Failure{QStringLiteral("该记录有待复核的修改，请先复核或撤销后再删除")};
            // A committed version must exist here: a visible record has at least one version, and
            // a pending one was just ruled out. The copy keeps its values, so the checker sees
            // what is to be deleted.
            SettingVersion deletion = *before.committed;
            deletion.kind = ChangeDeleted;
            deletion.maker = ctx.userText();
            deletion.sjc = ctx.now;
            ctx.store.putPending(deletion);
        } else {
            // Both versions go, since a record may have either or both of them.
            ctx.store.removePending(bh);
            ctx.store.removeCommitted(bh);
        }
        audit(ctx, bh, before);
        tx.commit();
        return CallResult::ok(1);
    });
}

CallResult divrinUndo(CallContext &ctx, const ParamDoc &doc)
{
    return guarded([&] {
        const std::int64_t bh = requireBh(doc);
        Transaction tx(ctx.store, true);
        const SettingRecord before = requireVisibleRecord(ctx, bh);
        requireGrantOnRecord(ctx, before, GrantMaintain);
        if (!before.pending)
            throw Failure{QStringLiteral("该记录没有待复核的修改，不能撤销")};
        // The record falls back to its committed version; an addition never verified has none and
        // disappears altogether.
        ctx.store.removePending(bh);
        audit(ctx, bh, before);
        tx.commit();
        return CallResult::ok(1);
    });
}

CallResult divrinVerify(CallContext &ctx, const ParamDoc &doc)
{
    return guarded([&] {
        const std::int64_t bh = requireBh(doc);
        Transaction tx(ctx.store, true);
        // The refusal texts go in the order noPending, ownChange, changed.
        const SettingRecord before =
            requireCheckableRecord(ctx, doc, bh,
                                   {QStringLiteral("该记录没有待复核的修改"),
                                    QStringLiteral("不能复核自己提交的修改，请由其他操作员复核"),
                                    QStringLiteral("该记录的修改已变化，请刷新后重新复核")});
        // For a deletion the committed version goes here and the pending one below, so nothing of
        // the record remains.
        if (before.pending->kind == ChangeDeleted) {
            ctx.store.removeCommitted(bh);
        } else {
            // The copy keeps the maker of the change and adds the checker; the kind returns to
            // ChangeNone, as for other committed versions.
            SettingVersion applied = *before.pending;
            applied.kind = ChangeNone;
            applied.fhr = ctx.userText();
            applied.sjc = ctx.now;
            ctx.store.putCommitted(applied);
        }
        // Needed for both kinds: a pending version left behind would still wait for a check.
        ctx.store.removePending(bh);
        audit(ctx, bh, before);
        tx.commit();
        return CallResult::ok(1);
    });
}

// All items in one transaction: the first bad item refuses the whole import.
CallResult divrinImport(CallContext &ctx, const ParamDoc &doc)
{
    if (doc.items.empty())
        return CallResult::fail(QStringLiteral("没有要导入的数据"));
    // Declared outside the try so that the catch can name the failing item, counted from 1.
    int position = 0;
    // Catches Failure itself instead of using guarded(), to put the item's position before the
    // text.
    try {
        Transaction tx(ctx.store, true);
        const std::set<int> books = allBooks(ctx.store);
        // Loaded once, so that the items need no store query each for their security.
        std::unordered_map<std::int64_t, Security> securities;
        for (const Security &security : ctx.store.securities())
            securities.emplace(security.zqnm, security);
        const bool review = reviewRequired(ctx.store, ctx.options.paramCipherKey);

        // The versions that count, per book and security, grown by every accepted item.
        ListScope scope;
        for (const auto &[ztbh, grant] : ctx.grants) {
            // Books without the maintain right can be left out, as requireBook refuses their items
            // before the index is asked.
            if (grant & GrantMaintain)
                scope.books.push_back(ztbh);
        }
        UniquenessIndex known;
        ctx.store.listVersions(scope, [&](const SettingRow &row) { known.add(row.v); });

        // Reserves one run of numbers for all items: with firstBh 101, three items get 101, 102
        // and 103.
        const std::int64_t firstBh = ctx.store.newSettingIds(int(doc.items.size()));
        for (const Attributes &item : doc.items) {
            ++position;
            const SettingFields fields = requireFields(item);
            requireBook(ctx, fields.ztbh, books);
            const auto it = securities.find(fields.zqnm);
            if (it == securities.end() || !isAcceptedSecurity(it->second))
                throw Failure{QString::fromUtf8(kSecurityNotAccepted)};
            // Must come before known.add(), or the item would be compared with itself.
            const QString conflict = known.conflict(fields, it->second.zqdm);
            if (!conflict.isEmpty())
                throw Failure{conflict};
            const std::int64_t bh = firstBh + position - 1;
            const SettingVersion version = makeVersion(ctx, bh, review ? ChangeAdded : ChangeNone, fields);
            if (review)
                ctx.store.putPending(version);
            else
                ctx.store.putCommitted(version);
            // Makes later items conflict with this one too, so two clashing rows within one import
            // are found although neither was stored before.
            known.add(version);
            // The audit's "after" side is built from the version just written, where audit() would
            // read the record back for every item.
            SettingRecord after;
            (review ? after.pending : after.committed) = version;
            ctx.store.addAudit(AuditEntry{ctx.userId, ctx.method, bh, {}, auditJson(after), ctx.now, {}, 0, {}});
        }
        tx.commit();
    } catch (const Failure &failure) {
        return CallResult::fail(QStringLiteral("第%1条记录：%2，没有导入任何记录").arg(position).arg(failure.text));
    }
    // After the loop the position equals the number of items imported.
    return CallResult::ok(position);
}

} // namespace divrin::server
