// Look-ups of securities and account books for the editor and the import's row checks.
#include "methods.h"
#include "paramdoc.h"
#include "rowsets.h"
#include "settingrules.h"

namespace divrin::server {

using data::FieldType;
using data::Variant;

namespace {

CallResult securityRows(const std::vector<Security> &securities)
{
    auto rowset = newRowset({{"l_zqnm", FieldType::Integer}, {"vc_zqdm", FieldType::Text}, {"vc_zqjc", FieldType::Text}});
    for (const Security &s : securities)
        rowset->appendRow({Variant(std::int64_t(s.zqnm)), Variant(s.zqdm), Variant(s.zqjc)});
    return CallResult::ok(rowset->recordCount(), rowsetXml(*rowset));
}

CallResult countRow(int count)
{
    auto rowset = newRowset({{"z_l_counts", FieldType::Integer}});
    rowset->appendRow({Variant(count)});
    return CallResult::ok(0, rowsetXml(*rowset));
}

std::vector<Security> acceptedSecurities(Store &store)
{
    std::vector<Security> accepted;
    for (const Security &s : store.securities()) {
        if (isAcceptedSecurity(s))
            accepted.push_back(s);
    }
    return accepted;
}

} // namespace

// The securities a setting may name, ordered by code.
CallResult divrinFillZqdm(CallContext &ctx, const ParamDoc &)
{
    return securityRows(acceptedSecurities(ctx.store));
}

// Category and market of one security; no row for an empty or unknown one, since the editor
// asks with an empty value before a security is chosen.
CallResult divrinFillZqxx(CallContext &ctx, const ParamDoc &doc)
{
    auto rowset = newRowset({{"l_zqlb", FieldType::Integer}, {"l_sclb", FieldType::Integer}});
    if (const auto zqnm = parseId(doc.root.text("zqnm"))) {
        if (const auto security = ctx.store.security(*zqnm))
            rowset->appendRow({Variant(security->zqlb), Variant(security->sclb)});
    }
    return CallResult::ok(rowset->recordCount(), rowsetXml(*rowset));
}

// The accepted security of that code and category, if any.
CallResult divrinCheckZqdm(CallContext &ctx, const ParamDoc &doc)
{
    const QString zqdm = doc.root.text("zqdm");
    const auto zqlb = parseId(doc.root.text("zqlb"));
    std::vector<Security> found;
    if (zqlb) {
        for (const Security &s : acceptedSecurities(ctx.store)) {
            if (s.zqdm == zqdm && s.zqlb == *zqlb)
                found.push_back(s);
        }
    }
    return securityRows(found);
}

CallResult ztbhIsNull(CallContext &ctx, const ParamDoc &doc)
{
    const auto ztbh = parseId(doc.root.text("ztbh"));
    int count = 0;
    if (ztbh) {
        for (const Book &book : ctx.store.books())
            count += book.ztbh == *ztbh;
    }
    return countRow(count);
}

// Counts the books of that number on which the operator may maintain settings, the right that
// an import needs.
CallResult ztbhIsRight(CallContext &ctx, const ParamDoc &doc)
{
    const auto ztbh = parseId(doc.root.text("ztbh"));
    const bool right = ztbh && *ztbh <= 2147483647 && ctx.has(int(*ztbh), GrantMaintain);
    return countRow(right ? 1 : 0);
}

} // namespace divrin::server
