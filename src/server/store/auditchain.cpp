/*
 * Computes the digests that link audit rows into chains and checks stored chains against them. A
 * row's values become ChainValues, valuesDigest() condenses these to 32 bytes, and nextDigest()
 * joins that to the digest of the row before. auditChainProblems() repeats the same steps over the
 * rows read from the store, in order of their number, and compares the end with what chainHeads()
 * found. Column order, NULL handling and number format therefore have to be the same when writing
 * and when checking.
 */
#include "auditchain.h"

#include <algorithm>
#include <map>

#include <QCryptographicHash>

#include "store.h"
#include "storetext.h"

namespace divrin::server {

namespace {

// The columns of a table's shape, by name; -1 for one it lacks.
std::vector<int> columnIndexes(const TableShape &shape, const std::vector<const char *> &names)
{
    // The positions serve as indexes into a TableRow, so they follow the shape's column order and
    // not that of names.
    std::vector<int> indexes;
    for (const char *name : names) {
        const auto at = std::find(shape.columns.begin(), shape.columns.end(), QLatin1StringView(name));
        indexes.push_back(at == shape.columns.end() ? -1 : int(at - shape.columns.begin()));
    }
    return indexes;
}

std::optional<TableShape> shapeOf(Store &store, const QString &name)
{
    for (TableShape &shape : store.tables()) {
        if (shape.name == name)
            return shape;
    }
    return std::nullopt;
}

} // namespace

// The column lists must keep the order in which chainValues() returns its values; a change to
// either gives other digests for rows already stored. The order of the tables counts too, as
// auditChainProblems() pairs them with the heads by position.
const std::vector<ChainedTable> &chainedTables()
{
    static const std::vector<ChainedTable> tables = {
        {"audit_log",
         {"d_time", "l_userid", "vc_method", "l_bh", "vc_before", "vc_after", "vc_reason", "l_notify", "vc_actor"}},
        {"login_audit", {"l_time", "l_userid", "vc_address", "vc_event", "l_count"}},
    };
    return tables;
}

ChainValues chainValues(const AuditEntry &e)
{
    // Empty text is chained as NULL for the optional columns, and so is a notifyUser of 0. The
    // method stays a value even when empty. This must match what readTable gives back, or an
    // untouched row would break the chain.
    const auto optional = [](const QString &text) {
        return text.isEmpty() ? std::optional<QByteArray>() : text.toUtf8();
    };
    return {dateTimeText(e.time).toUtf8(), QByteArray::number(e.userId), e.method.toUtf8(),
            QByteArray::number(qlonglong(e.bh)), optional(e.before), optional(e.after), optional(e.reason),
            e.notifyUser ? QByteArray::number(e.notifyUser) : std::optional<QByteArray>(), optional(e.actor)};
}

ChainValues chainValues(const LoginEvent &e)
{
    return {QByteArray::number(qlonglong(e.time)), QByteArray::number(e.userId), e.address.toUtf8(), e.event.toUtf8(),
            QByteArray::number(e.count)};
}

// The values "ab", NULL and "" are hashed as "2:ab;-;0:;". The length in front keeps neighbours
// apart: "a", "bc" and "ab", "c" would be the same bytes without it.
QByteArray valuesDigest(const ChainValues &values)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const std::optional<QByteArray> &value : values) {
        if (!value) {
            hash.addData(QByteArrayView("-;"));
            continue;
        }
        hash.addData(QByteArray::number(value->size()) + ':');
        hash.addData(*value);
        hash.addData(QByteArrayView(";"));
    }
    return hash.result();
}

QByteArray nextDigest(const QByteArray &previous, const QByteArray &valuesDigest)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The previous digest goes in as its raw bytes, not as hex text. For the first row it is empty
    // and adds nothing, so that row's digest is the SHA-256 of its values' digest alone.
    hash.addData(QByteArray::fromHex(previous));
    hash.addData(valuesDigest);
    return hash.result().toHex();
}

std::vector<ChainHead> chainHeads(Store &store)
{
    // Each chained table starts with an empty head of 0 rows, which stays when audit_chain is
    // absent or has no row for it. Names that are not chained tables are passed over.
    std::map<QString, ChainHead> found;
    for (const ChainedTable &table : chainedTables())
        found[QString::fromLatin1(table.name)] = ChainHead{QString::fromLatin1(table.name), {}, 0};
    if (const auto shape = shapeOf(store, QStringLiteral("audit_chain"))) {
        const std::vector<int> at = columnIndexes(*shape, {"vc_table", "vc_digest", "l_rows"});
        store.readTable(*shape, [&](const TableRow &row) {
            const QString name = QString::fromUtf8(row[std::size_t(at[0])].value_or(QByteArray()));
            if (found.count(name))
                found[name] = ChainHead{name, row[std::size_t(at[1])].value_or(QByteArray()),
                                        row[std::size_t(at[2])].value_or("0").toLongLong()};
        });
    }
    std::vector<ChainHead> heads;
    for (const ChainedTable &table : chainedTables())
        heads.push_back(found[QString::fromLatin1(table.name)]);
    return heads;
}

std::vector<QString> auditChainProblems(Store &store)
{
    std::vector<QString> problems;
    // The heads are read apart from the rows, hence the caller's transaction: a row appended in
    // between could look like a mismatch.
    const std::vector<ChainHead> heads = chainHeads(store);
    for (std::size_t t = 0; t < chainedTables().size(); ++t) {
        const ChainedTable &table = chainedTables()[t];
        const QString name = QString::fromLatin1(table.name);
        const std::optional<TableShape> shape = shapeOf(store, name);
        if (!shape) {
            problems.push_back(QStringLiteral("%1: the table is missing").arg(name));
            continue;
        }
        // The row number and the stored digest are placed behind the covered columns, at positions
        // size and size + 1 of the index list. The values' digest does not include them.
        std::vector<const char *> wanted = table.columns;
        wanted.push_back("l_id");
        wanted.push_back("vc_digest");
        const std::vector<int> at = columnIndexes(*shape, wanted);
        // An index of -1 must not reach the row access below, so such a table is reported and
        // left.
        if (std::count(at.begin(), at.end(), -1)) {
            problems.push_back(QStringLiteral("%1: columns of the chain are missing").arg(name));
            continue;
        }
        // Rows come in no set order: gathered by number, each with its values' digest only.
        struct Link
        {
            std::int64_t id;
            QByteArray values;
            QByteArray digest;
        };
        std::vector<Link> links;
        store.readTable(*shape, [&](const TableRow &row) {
            ChainValues values;
            for (std::size_t i = 0; i < table.columns.size(); ++i)
                values.push_back(row[std::size_t(at[i])]);
            links.push_back(Link{row[std::size_t(at[table.columns.size()])].value_or("0").toLongLong(),
                                 valuesDigest(values), row[std::size_t(at[table.columns.size() + 1])].value_or(QByteArray())});
        });
        std::sort(links.begin(), links.end(), [](const Link &a, const Link &b) { return a.id < b.id; });
        QByteArray digest;
        bool broken = false;
        for (const Link &link : links) {
            // The recomputed digest is carried on, not the stored one. With row 2 of rows 1, 2 and
            // 3 deleted, row 3 is checked against the digest after row 1 and the break is reported
            // at row 3.
            digest = nextDigest(digest, link.values);
            if (link.digest != digest) {
                problems.push_back(QStringLiteral("%1 row %2: the chain breaks here (the row was changed, or one "
                                                  "before it was deleted or inserted)").arg(name).arg(link.id));
                broken = true;
                // Later digests build on this one, so going on would only repeat the same break.
                break;
            }
        }
        // After a break the digest stops short of the last row, and comparing it with the head
        // would say nothing more.
        if (broken)
            continue;
        const ChainHead &head = heads[t];
        // Rows cut off at the end leave a chain without a break: of 5 rows with the last deleted,
        // 4 still follow on, but the head says 5. A table without rows agrees with an empty head.
        if (std::int64_t(links.size()) != head.rows || digest != head.digest) {
            problems.push_back(QStringLiteral("%1: %2 rows, but the chain's head was written after %3 rows (rows at "
                                              "its end were deleted or added, or the head was changed)")
                                   .arg(name).arg(links.size()).arg(head.rows));
        }
    }
    return problems;
}

} // namespace divrin::server
