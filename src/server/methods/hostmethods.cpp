// The host's own methods: login context, dictionaries and rights.
#include "methods.h"
#include "paramdoc.h"
#include "rowsets.h"

namespace divrin::server {

using data::FieldType;
using data::Variant;

// Answers from the call context alone, without asking the store. The result stays 0 although a row
// is returned, as in hostFormGrant; the two list methods here give their row count instead.
CallResult hostContext(CallContext &ctx, const ParamDoc &)
{
    auto rowset = newRowset({{"l_userid", FieldType::Integer}, {"vc_username", FieldType::Text}});
    rowset->appendRow({Variant(ctx.userId), Variant(ctx.userName)});
    return CallResult::ok(0, rowsetXml(*rowset));
}

// "用户账套" gives only the books the operator may use, "用户列表" the operators; the other
// dictionaries are tables.
CallResult hostDictionary(CallContext &ctx, const ParamDoc &doc)
{
    const QString name = doc.root.text("name");
    std::vector<DictEntry> entries;
    // These two names are answered from live tables and succeed even when no entry is left, for
    // example for an operator without any book.
    if (name == u"用户账套") {
        for (const Book &book : ctx.store.books()) {
            if (ctx.mayUse(book.ztbh))
                entries.push_back({QString::number(book.ztbh), book.name});
        }
    } else if (name == u"用户列表") {
        for (const User &user : ctx.store.users())
            entries.push_back({QString::number(user.id), user.name});
    } else {
        // An unknown dictionary and one without entries look the same here, so both are refused.
        entries = ctx.store.dictionary(name);
        if (entries.empty())
            return CallResult::fail(QStringLiteral("字典“%1”不存在").arg(shownValue(name)));
    }
    auto rowset = newRowset({{"vc_value", FieldType::Text}, {"vc_text", FieldType::Text}});
    for (const DictEntry &e : entries)
        rowset->appendRow({Variant(e.value), Variant(e.text)});
    return CallResult::ok(rowset->recordCount(), rowsetXml(*rowset));
}

// One row a book with the raw mask, so that the caller can test the single grant bits itself.
CallResult hostBookGrants(CallContext &ctx, const ParamDoc &)
{
    auto rowset = newRowset({{"l_ztbh", FieldType::Integer}, {"l_grant", FieldType::Integer}});
    for (const auto &[ztbh, grant] : ctx.grants) {
        // A zero mask counts as no right, the same test as CallContext::mayUse.
        if (grant != 0)
            rowset->appendRow({Variant(ztbh), Variant(grant)});
    }
    return CallResult::ok(rowset->recordCount(), rowsetXml(*rowset));
}

CallResult hostFormGrant(CallContext &ctx, const ParamDoc &doc)
{
    auto rowset = newRowset({{"l_grant", FieldType::Integer}});
    // Takes the grant of the calling operator; the request names only the form, not a user.
    rowset->appendRow({Variant(ctx.store.formGrant(ctx.userId, doc.root.text("form")))});
    return CallResult::ok(0, rowsetXml(*rowset));
}

} // namespace divrin::server
