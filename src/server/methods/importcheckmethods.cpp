// The server's answers for checking a whole import workbook in one call: for every account
// book the answers of "ZtbhIsNull" and "ZtbhIsRight", for every security code and category
// that of "Divrin_CheckZqdm".
#include <map>
#include <set>

#include "methods.h"
#include "paramdoc.h"
#include "rowsets.h"
#include "settingrules.h"

namespace divrin::server {

using data::FieldType;
using data::Variant;

// <Param ><Item ztbh=".."/><Item zqdm=".." zqlb=".."/>…</Param>: one row an item, in order;
// l_exists and l_right as the two counts (null for an item without ztbh), l_zqnm the accepted
// security's internal code (null when there is none or the item has no zqdm).
CallResult divrinCheckImport(CallContext &ctx, const ParamDoc &doc)
{
    std::set<std::int64_t> books;
    for (const Book &book : ctx.store.books())
        books.insert(book.ztbh);
    std::map<std::pair<QString, std::int64_t>, std::int64_t> accepted;
    for (const Security &s : ctx.store.securities()) {
        if (isAcceptedSecurity(s))
            accepted.emplace(std::make_pair(s.zqdm, std::int64_t(s.zqlb)), s.zqnm);
    }

    auto rowset = newRowset({{"l_exists", FieldType::Integer}, {"l_right", FieldType::Integer},
                             {"l_zqnm", FieldType::Integer}});
    for (const Attributes &item : doc.items) {
        Variant exists = Variant::null();
        Variant right = Variant::null();
        Variant zqnm = Variant::null();
        if (const std::optional<QString> text = item.value("ztbh")) {
            const auto ztbh = parseId(*text);
            exists = Variant(ztbh && books.count(*ztbh) ? 1 : 0);
            right = Variant(ztbh && *ztbh <= 2147483647 && ctx.has(int(*ztbh), GrantMaintain) ? 1 : 0);
        }
        if (const std::optional<QString> zqdm = item.value("zqdm")) {
            if (const auto zqlb = parseId(item.text("zqlb"))) {
                const auto it = accepted.find({*zqdm, *zqlb});
                if (it != accepted.end())
                    zqnm = Variant(std::int64_t(it->second));
            }
        }
        rowset->appendRow({exists, right, zqnm});
    }
    return CallResult::ok(rowset->recordCount(), rowsetXml(*rowset));
}

} // namespace divrin::server
