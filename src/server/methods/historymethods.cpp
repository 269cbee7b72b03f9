// The history of one setting from the audit table: every change, newest first, with the values
// before and after it.
#include <map>

#include "auditversions.h"
#include "methodsupport.h"
#include "paramdoc.h"
#include "rowsets.h"

namespace divrin::server {

using data::FieldType;
using data::Variant;

namespace {

QString actionText(const QString &method)
{
    static const std::map<QString, QString> texts = {
        {QStringLiteral("Divrin_Add"), QStringLiteral("新增")},
        {QStringLiteral("Divrin_Edit"), QStringLiteral("修改")},
        {QStringLiteral("Divrin_Del"), QStringLiteral("删除")},
        {QStringLiteral("Divrin_Verify"), QStringLiteral("复核")},
        {QStringLiteral("Divrin_Undo"), QStringLiteral("撤销")},
        {QStringLiteral("Divrin_Import"), QStringLiteral("导入")},
        {QStringLiteral("Divrin_Return"), QStringLiteral("退回")},
    };
    const auto it = texts.find(method);
    return it == texts.end() ? method : it->second;
}

// The values a change is shown with: those the list showed before and after it. A
// verification shows the committed values it replaced and those it made committed.
std::pair<std::optional<SettingVersion>, std::optional<SettingVersion>> comparedVersions(const AuditEntry &e)
{
    const AuditedRecord before = parseAuditJson(e.before);
    const AuditedRecord after = parseAuditJson(e.after);
    if (e.method == QLatin1String("Divrin_Verify"))
        return {before.committed, after.committed};
    return {before.shown(), after.shown()};
}

struct FieldValues
{
    Variant ztbh, zqdm, sfzt, ztms, date;
};

} // namespace

// The same rights as Divrin_Item: some right on a book the record names, and each version's
// values only with a right on its own book.
CallResult divrinHistory(CallContext &ctx, const ParamDoc &doc)
{
    return guarded([&] {
        const std::int64_t bh = requireBh(doc);
        auto rowset = newRowset({{"l_id", FieldType::Integer}, {"d_time", FieldType::DateTime},
                                 {"vc_czy", FieldType::Text}, {"vc_action", FieldType::Text},
                                 {"l_ztbh_old", FieldType::Integer}, {"l_ztbh", FieldType::Integer},
                                 {"vc_zqdm_old", FieldType::Text}, {"vc_zqdm", FieldType::Text},
                                 {"l_sfzt_old", FieldType::Integer}, {"l_sfzt", FieldType::Integer},
                                 {"l_ztms_old", FieldType::Integer}, {"l_ztms", FieldType::Integer},
                                 {"d_date_old", FieldType::Date}, {"d_date", FieldType::Date},
                                 {"vc_thyy", FieldType::Text}});
        Transaction tx(ctx.store, false);
        requireVisibleRecord(ctx, bh);
        UserNames names(ctx.store);
        std::map<std::int64_t, QString> codes;
        const auto valuesOf = [&](const std::optional<SettingVersion> &v) {
            FieldValues f{Variant::null(), Variant::null(), Variant::null(), Variant::null(), Variant::null()};
            // A version of a book the operator has no right on stays hidden, as in Divrin_Item.
            if (!v || !ctx.mayUse(v->ztbh))
                return f;
            auto code = codes.find(v->zqnm);
            if (code == codes.end()) {
                const std::optional<Security> s = ctx.store.security(v->zqnm);
                code = codes.emplace(v->zqnm, s ? s->zqdm : QString::number(v->zqnm)).first;
            }
            f.ztbh = Variant(v->ztbh);
            f.zqdm = Variant(code->second);
            f.sfzt = Variant(v->sfzt);
            f.ztms = v->ztms ? Variant(v->ztms) : Variant::null();
            f.date = v->date.isValid() ? Variant::fromDate(v->date) : Variant::null();
            return f;
        };
        const std::vector<AuditRecord> entries = ctx.store.auditOf(bh);
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
            const AuditEntry &e = it->entry;
            const auto [before, after] = comparedVersions(e);
            const FieldValues old = valuesOf(before);
            const FieldValues now = valuesOf(after);
            rowset->appendRow({Variant(std::int64_t(it->id)), Variant::fromDateTime(e.time), Variant(names(e.userId)),
                               Variant(actionText(e.method)), old.ztbh, now.ztbh, old.zqdm, now.zqdm, old.sfzt,
                               now.sfzt, old.ztms, now.ztms, old.date, now.date,
                               e.reason.isEmpty() ? Variant::null() : Variant(e.reason)});
        }
        tx.commit();
        return CallResult::ok(rowset->recordCount(), rowsetXml(*rowset));
    });
}

} // namespace divrin::server
