/*
 * Copies a whole deployment into a database that holds no schema yet, and proves the copy before
 * it is kept. Everything on the target happens in one write transaction: the schema is created,
 * the tables are copied in chunks and read back, and the counters are set. Only when the digests
 * of both sides and the counters agree is it committed. A StoreError on the way ends up as the
 * report's error text, with the target rolled back.
 */
#include "copy.h"

#include <algorithm>
#include <map>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include "database.h"
#include "store.h"
#include "storeerror.h"

namespace divrin::server {

namespace {

// Bounds the full rows held in memory: 12000 rows are written as 5000, 5000 and 2000.
constexpr std::size_t kChunkRows = 5000;

// An order-free digest: each row is hashed on its own, the sorted row hashes together.
class TableDigest
{
public:
    void add(const TableRow &row)
    {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // A mark of 0 stands for NULL, a mark of 1 comes before length and bytes, so NULL and
        // empty differ and values cannot run together. The length is hashed in the machine's byte
        // order, which suffices because both digests are made in the same run.
        for (const std::optional<QByteArray> &value : row) {
            if (!value) {
                hash.addData(QByteArrayView("\0", 1));
                continue;
            }
            const std::int64_t length = value->size();
            hash.addData(QByteArrayView("\1", 1));
            hash.addData(QByteArrayView(reinterpret_cast<const char *>(&length), sizeof length));
            hash.addData(*value);
        }
        m_rows.push_back(hash.result());
    }

    std::int64_t rows() const { return std::int64_t(m_rows.size()); }

    QByteArray hex()
    {
        // The two databases may return their rows in different orders; sorting takes that out.
        // Equal rows keep one hash each, so a lost duplicate still changes the result.
        std::sort(m_rows.begin(), m_rows.end());
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (const QByteArray &row : m_rows)
            hash.addData(row);
        return hash.result().toHex();
    }

private:
    std::vector<QByteArray> m_rows;
};

// The target's table of the source's name, with the same columns.
void requireSameShape(const TableShape &source, const std::vector<TableShape> &target)
{
    for (const TableShape &own : target) {
        if (own.name != source.name)
            continue;
        // Sorted copies are compared, since only the set of columns must agree. copyTable() gives
        // the source's shape to both stores.
        std::vector<QString> a = own.columns, b = source.columns;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        if (a == b)
            return;
        throw StoreError("table " + source.name.toStdString() + " has other columns in the two databases");
    }
    throw StoreError("table " + source.name.toStdString() + " of the source is not known to the target");
}

TableCopy copyTable(Store &source, Store &target, const TableShape &table)
{
    TableCopy copy;
    copy.name = table.name;
    TableDigest sourceDigest, targetDigest;
    std::vector<TableRow> chunk;
    source.readTable(table, [&](const TableRow &row) {
        sourceDigest.add(row);
        chunk.push_back(row);
        if (chunk.size() == kChunkRows) {
            target.writeTable(table, chunk);
            chunk.clear();
        }
    });
    // Writes the last, partly filled chunk.
    if (!chunk.empty())
        target.writeTable(table, chunk);
    // Reads back what the target now holds, inside its still open transaction, instead of relying
    // on the rows that were sent.
    target.readTable(table, [&](const TableRow &row) { targetDigest.add(row); });
    copy.sourceRows = sourceDigest.rows();
    copy.targetRows = targetDigest.rows();
    copy.sourceDigest = sourceDigest.hex();
    copy.targetDigest = targetDigest.hex();
    return copy;
}

} // namespace

CopyReport copyDeployment(const QString &from, const QString &to)
{
    CopyReport report;
    // Must be settled before the target is opened, which may create the file. It decides at the
    // end whether a failed copy may delete it.
    const bool newFile = !isPostgresUrl(to) && !QFileInfo::exists(to);
    try {
        // An existing file of 0 bytes is accepted as a target, but does not count as new and so
        // stays after a failure.
        if (!isPostgresUrl(to) && !newFile && QFileInfo(to).size() > 0)
            throw StoreError("database " + to.toStdString() + " already exists; nothing was changed");
        const std::unique_ptr<Store> source = storeFactory(from)->open();
        requireKnownSchema(*source, from);
        if (source->schemaVersion() != kSchemaVersion)
            throw StoreError("database " + databaseName(from).toStdString()
                             + " has an older schema; open it once with this divrin-server (any command) to bring it up to date");
        const std::unique_ptr<Store> target = storeFactory(to, 10000, true)->open();

        // The write lock is taken before the version is looked at, so no other writer can create a
        // schema between the check and createSchema().
        Transaction write(*target, true);
        if (target->schemaVersion() > 0)
            throw StoreError("database " + databaseName(to).toStdString() + " already holds a settings schema; nothing was changed");
        target->createSchema();
        Transaction read(*source, false);
        const std::vector<TableShape> targetTables = target->tables();
        const std::vector<TableShape> sourceTables = source->tables();
        for (const TableShape &table : sourceTables)
            requireSameShape(table, targetTables);
        // Each source table has its counterpart by now, so a different count means that the target
        // has one more.
        if (sourceTables.size() != targetTables.size())
            throw StoreError("the target has tables that the source lacks");
        for (const TableShape &table : sourceTables)
            report.tables.push_back(copyTable(*source, *target, table));
        report.counters = source->counters();
        target->setCounters(report.counters);
        if (target->counters() != report.counters)
            throw StoreError("the counters differ after the copy; nothing was changed");
        read.commit();

        for (const TableCopy &table : report.tables) {
            // A throw here leaves the write transaction uncommitted, and its destructor rolls
            // back. The report may then still list tables, so its error has to be looked at first.
            if (!table.matches())
                throw StoreError("table " + table.name.toStdString() + " differs after the copy; nothing was changed");
        }
        write.commit();
    } catch (const StoreError &e) {
        report.error = QString::fromStdString(e.what());
    }
    // Leaving the try block has already rolled back and closed both stores, so the files can go.
    // SQLite keeps the two suffixed ones beside the database in WAL mode.
    if (!report.error.isEmpty() && newFile) {
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(to + QString::fromLatin1(suffix));
    }
    return report;
}

} // namespace divrin::server
