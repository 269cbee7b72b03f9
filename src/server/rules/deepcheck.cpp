/*
 * Checks the stored settings against their audit trail. Within one transaction, deepProblems()
 * starts from what auditChainProblems() finds, reads audit_log to learn the newest row of each
 * record, and gathers the record numbers of both setting tables. It then compares in both
 * directions: the records against their last after-text, and the last audit rows against the
 * records that are there.
 */
#include "deepcheck.h"

#include <map>
#include <set>

#include <QJsonDocument>

#include "auditchain.h"
#include "rowsets.h"
#include "store.h"

namespace divrin::server {

namespace {

std::optional<TableShape> shapeOf(Store &store, const QString &name)
{
    for (TableShape &shape : store.tables()) {
        if (shape.name == name)
            return shape;
    }
    return std::nullopt;
}

// The table's rows, of the named columns only.
void readColumns(Store &store, const QString &table, const QStringList &columns,
                 const std::function<void(const TableRow &)> &sink)
{
    std::optional<TableShape> shape = shapeOf(store, table);
    // A table the store does not list yields no rows rather than an error; without audit_log, each
    // record found would be reported as unrecorded.
    if (!shape)
        return;
    // The callbacks index row[] in the order of the names given here.
    shape->columns.assign(columns.begin(), columns.end());
    store.readTable(*shape, sink);
}

// Two audit texts of the same record: equal as JSON, so that how a writer spaced them does not count.
bool sameJson(const QByteArray &a, const QString &b)
{
    if (a == b.toUtf8())
        return true;
    return QJsonDocument::fromJson(a) == QJsonDocument::fromJson(b.toUtf8());
}

} // namespace

std::vector<QString> deepProblems(Store &store)
{
    Transaction tx(store, false);
    std::vector<QString> problems = auditChainProblems(store);

    struct Last
    {
        std::int64_t id = 0;
        QByteArray after;
    };
    std::map<std::int64_t, Last> last;   // by record: its newest audit row
    readColumns(store, QStringLiteral("audit_log"), {QStringLiteral("l_id"), QStringLiteral("l_bh"), QStringLiteral("vc_after")},
                [&](const TableRow &row) {
                    const std::int64_t bh = row[1].value_or("0").toLongLong();
                    const std::int64_t id = row[0].value_or("0").toLongLong();
                    Last &l = last[bh];
                    // Rows may come in any order, as the highest l_id wins: ids 5, 9, 7 leave 9.
                    // An id must be above 0 to count, since Last starts at 0.
                    if (id > l.id)
                        l = Last{id, row[2].value_or(QByteArray())};
                });
    // A set, so that a number found in both tables is checked once.
    std::set<std::int64_t> records;
    for (const char *table : {"divrin_set", "divrin_pending"}) {
        readColumns(store, QString::fromLatin1(table), {QStringLiteral("l_bh")},
                    [&](const TableRow &row) { records.insert(row[0].value_or("0").toLongLong()); });
    }
    for (const std::int64_t bh : records) {
        const auto found = last.find(bh);
        if (found == last.end()) {
            problems.push_back(QStringLiteral("record %1: no audit row records it").arg(bh));
            continue;
        }
        if (!sameJson(found->second.after, auditJson(store.record(bh))))
            problems.push_back(QStringLiteral("record %1: its values differ from those its last audit row (row %2) "
                                              "recorded").arg(bh).arg(found->second.id));
    }
    // A record whose last audit row leaves it in place, but which is not there.
    for (const auto &[bh, l] : last) {
        // Number 0, which a missing l_bh also becomes, is left out. An empty after-text is what
        // auditJson() gives for a record without versions, so its absence is then expected.
        if (bh != 0 && !l.after.isEmpty() && !records.count(bh))
            problems.push_back(QStringLiteral("record %1: gone, but its last audit row (row %2) leaves it in place")
                                   .arg(bh).arg(l.id));
    }
    tx.commit();
    return problems;
}

} // namespace divrin::server
