#include "pglists.h"

#include <algorithm>
#include <unordered_map>

#include "pgconnection.h"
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
    v.version = row.integer(10);
    return v;
}

// The securities and the pending changes are few beside the committed settings: they are read
// first and joined here, so that the committed rows come from their table in record order as
// they lie, without a join or a sort in the database (which took longer than the rows' transfer).
void pgList(PgConnection &db, bool versions, const ListScope &scope, const std::function<void(const SettingRow &)> &sink)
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
    const auto securityOf = [&](std::int64_t zqnm) -> const SecurityColumns * {
        const auto it = securities.find(zqnm);
        if (it == securities.end())
            return scope.sclb ? nullptr : &none;
        return scope.sclb && it->second.sclb != scope.sclb ? nullptr : &it->second;
    };
    const auto inScope = [&](int ztbh) { return std::find(scope.books.begin(), scope.books.end(), ztbh) != scope.books.end(); };

    TextCache cache;
    std::unordered_map<std::int64_t, SettingVersion> pendingOf;   // every pending change, by record
    std::vector<SettingRow> pendingRows;                            // those listed, in record order
    db.fetch("SELECT l_bh, l_xgbz, l_ztbh, l_zqnm, l_sfzt, l_ztms, d_date, vc_maker, NULL, d_sjc, l_bbh"
             " FROM divrin_pending ORDER BY l_bh", {}, [&](const PgRow &r) {
        const SettingVersion v = readPgVersion(r, &cache);
        pendingOf.emplace(v.bh, v);
        const SecurityColumns *security = securityOf(v.zqnm);
        if ((v.kind == ChangeAdded || v.kind == ChangeModified) && inScope(v.ztbh) && security)
            pendingRows.push_back(SettingRow{v, security->zqdm, security->zqjc, security->zqlb, security->sclb});
    });

    // Pending rows go before the committed row of a higher record, after one of the same.
    auto next = pendingRows.begin();
    SettingRow row;
    db.fetch("SELECT l_bh, 0, l_ztbh, l_zqnm, l_sfzt, l_ztms, d_date, vc_maker, vc_fhr, d_sjc, 0"
             " FROM divrin_set WHERE l_ztbh = ANY($1::integer[]) ORDER BY l_bh",
             PgParams().add(bookArray(scope.books)), [&](const PgRow &r) {
        row.v = readPgVersion(r, &cache);
        for (; next != pendingRows.end() && next->v.bh < row.v.bh; ++next)
            sink(*next);
        const SecurityColumns *security = securityOf(row.v.zqnm);
        if (!security)
            return;
        if (!versions) {
            // A pending addition or modification stands for the record; a pending deletion is
            // shown on the committed values with the deletion's maker and time.
            const auto pending = pendingOf.find(row.v.bh);
            if (pending != pendingOf.end()) {
                if (pending->second.kind != ChangeDeleted)
                    return;
                row.v.kind = ChangeDeleted;
                row.v.maker = pending->second.maker;
                row.v.sjc = pending->second.sjc;
                row.v.version = pending->second.version;
            }
        }
        row.zqdm = security->zqdm;
        row.zqjc = security->zqjc;
        row.zqlb = security->zqlb;
        row.sclb = security->sclb;
        sink(row);
    });
    for (; next != pendingRows.end(); ++next)
        sink(*next);
}

} // namespace divrin::server
