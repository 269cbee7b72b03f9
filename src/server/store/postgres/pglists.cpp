#include "pglists.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pgconnection.h"
#include "settingmerge.h"
#include "storetext.h"

namespace divrin::server {

namespace {

QString cachedText(TextCache *cache, const PgRow &row, int column)
{
    if (!cache)
        return row.text(column);
    const std::string_view raw = row.raw(column);
    return cache->text(raw.data(), int(raw.size()));
}

struct SecurityColumns
{
    QString zqdm;
    QString zqjc;
    int zqlb = 0;
    int sclb = 0;
};

std::string bookArray(const std::vector<int> &books)
{
    PgArray array;
    for (int book : books)
        array.add(book);
    return array.text();
}

} // namespace

SettingVersion readPgVersion(const PgRow &row, TextCache *cache)
{
    SettingVersion v;
    v.bh = row.integer(0);
    v.kind = row.int32(1);
    v.ztbh = row.int32(2);
    v.zqnm = row.integer(3);
    v.sfzt = row.int32(4);
    v.ztms = row.isNull(5) ? 0 : row.int32(5);
    const std::string_view date = row.raw(6);
    v.date = parseDate(date.data(), int(date.size()));
    v.maker = cachedText(cache, row, 7);
    v.fhr = cachedText(cache, row, 8);
    const std::string_view time = row.raw(9);
    v.sjc = parseDateTime(time.data(), int(time.size()));
    v.bbh = row.integer(10);
    return v;
}

// The securities and the pending changes are few beside the committed settings: they are read
// first and joined here, so that the committed rows come from their table in record order as
// they lie, without a join or a sort in the database (which took longer than the rows' transfer).
void pgList(PgConnection &db, SettingList list, const ListScope &scope, const SettingRowSink &sink)
{
    if (scope.books.empty())
        return;
    std::unordered_map<std::int64_t, SecurityColumns> securities;
    {
        const PgResult r = db.run("SELECT l_zqnm, vc_zqdm, vc_zqjc, l_zqlb, l_sclb FROM securities");
        for (int i = 0; i < r.rows(); ++i)
            securities[r.row(i).integer(0)] = {r.row(i).text(1), r.row(i).text(2), r.row(i).int32(3), r.row(i).int32(4)};
    }
    const SecurityColumns none;
    const auto withSecurity = [&](SettingRow &row) {
        const auto it = securities.find(row.v.zqnm);
        const SecurityColumns &security = it == securities.end() ? none : it->second;
        row.zqdm = security.zqdm;
        row.zqjc = security.zqjc;
        row.zqlb = security.zqlb;
        row.sclb = security.sclb;
    };

    TextCache cache;
    std::vector<SettingRow> pending;   // every pending change, in record order
    // Streamed row by row, one statement: the planner's choice for a cursor buys nothing on
    // the short table of pending changes.
    db.stream("SELECT l_bh, l_xgbz, l_ztbh, l_zqnm, l_sfzt, l_ztms, d_date, vc_maker, NULL, d_sjc, l_bbh"
             " FROM divrin_pending ORDER BY l_bh", {}, [&](const PgRow &r) {
        SettingRow row;
        row.v = readPgVersion(r, &cache);
        withSecurity(row);
        pending.push_back(std::move(row));
    });
    auto next = pending.begin();
    SettingMerge merge(list, scope, [&](SettingRow &row) {
        if (next == pending.end())
            return false;
        row = *next++;
        return true;
    }, sink);

    SettingRow row;
    db.fetch("SELECT l_bh, 0, l_ztbh, l_zqnm, l_sfzt, l_ztms, d_date, vc_maker, vc_fhr, d_sjc, 0"
             " FROM divrin_set WHERE l_ztbh = ANY($1::integer[]) ORDER BY l_bh",
             PgParams().add(bookArray(scope.books)), [&](const PgRow &r) {
        row.v = readPgVersion(r, &cache);
        const auto security = securities.find(row.v.zqnm);
        if (scope.sclb && (security == securities.end() || security->second.sclb != scope.sclb))
            return;
        withSecurity(row);
        merge.committed(row);
    });
    merge.finish();
}

} // namespace divrin::server
