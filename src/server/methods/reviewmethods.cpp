// The return of a pending change with the checker's reason, and the notice of returned changes
// that their maker gets when the list loads.
#include "auditversions.h"
#include "methodsupport.h"
#include "paramdoc.h"
#include "rowsets.h"
#include "settingrules.h"

namespace divrin::server {

using data::FieldType;
using data::Variant;

namespace {

constexpr int kReasonLimit = 200;

QString requireReason(const ParamDoc &doc)
{
    const QString reason = doc.root.text("thyy").trimmed();
    if (reason.isEmpty())
        throw Failure{QStringLiteral("请填写退回原因")};
    if (reason.size() > kReasonLimit)
        throw Failure{QStringLiteral("退回原因不能超过%1个字").arg(kReasonLimit)};
    return reason;
}

} // namespace

// Discards the pending change as an undo does, under the checker's rule of a verification
// (requireCheckableRecord).
CallResult divrinReturn(CallContext &ctx, const ParamDoc &doc)
{
    return guarded([&] {
        const std::int64_t bh = requireBh(doc);
        const QString reason = requireReason(doc);
        Transaction tx(ctx.store, true);
        const SettingRecord before =
            requireCheckableRecord(ctx, doc, bh,
                                   {QStringLiteral("该记录没有待复核的修改，不能退回"),
                                    QStringLiteral("不能退回自己提交的修改，请由其他操作员复核"),
                                    QStringLiteral("该记录的修改已变化，请刷新后再退回")});
        ctx.store.removePending(bh);
        const auto maker = parseId(before.pending->maker);
        audit(ctx, bh, before, reason, maker && *maker <= 2147483647 ? int(*maker) : 0);
        tx.commit();
        return CallResult::ok(1);
    });
}

// The operator's changes returned since the last call, each given once: the call records
// that they were announced. d_date is the returned change's reinvestment date, which tells
// dated settings of one security apart. Records of books the operator may no longer use are left out.
CallResult divrinReturned(CallContext &ctx, const ParamDoc &)
{
    return guarded([&] {
        auto rowset = newRowset({{"l_bh", FieldType::Integer}, {"l_ztbh", FieldType::Integer},
                                 {"vc_zqdm", FieldType::Text}, {"vc_zqjc", FieldType::Text},
                                 {"l_xgbz", FieldType::Integer}, {"d_date", FieldType::Date},
                                 {"vc_thr", FieldType::Text}, {"d_thsj", FieldType::DateTime},
                                 {"vc_thyy", FieldType::Text}});
        Transaction tx(ctx.store, true);
        const std::vector<AuditRecord> returns = ctx.store.unannounced(ctx.userId);
        UserNames names(ctx.store);
        for (const AuditRecord &r : returns) {
            const std::optional<SettingVersion> change = parseAuditJson(r.entry.before).pending;
            if (!change || !ctx.mayUse(change->ztbh))
                continue;
            const std::optional<Security> security = ctx.store.security(change->zqnm);
            rowset->appendRow({Variant(std::int64_t(r.entry.bh)), Variant(change->ztbh),
                               Variant(security ? security->zqdm : QString()),
                               Variant(security ? security->zqjc : QString()), Variant(change->kind),
                               change->date.isValid() ? Variant::fromDate(change->date) : Variant::null(),
                               Variant(names(r.entry.userId)),
                               Variant::fromDateTime(r.entry.time), Variant(r.entry.reason)});
        }
        if (!returns.empty())
            ctx.store.markAnnounced(ctx.userId, returns.back().id);
        tx.commit();
        return CallResult::ok(rowset->recordCount(), rowsetXml(*rowset));
    });
}

} // namespace divrin::server
