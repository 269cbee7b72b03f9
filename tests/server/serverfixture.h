#pragma once

// A server on a copy of the demo database, SQLite or PostgreSQL, and helpers to call it, read
// its rowsets and look into its tables.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include "data/adoxml.h"
#include "data/recordset.h"
#include "database.h"
#include "demodata.h"
#include "pgcluster.h"
#include "server.h"
#include "store.h"

namespace divrin::server::testing {

inline const QString kTestKey = QStringLiteral("0123456789ABCDEF");

// Every book operator 1 may use, interbank market: the list the helpers below look in.
inline const QString kListAll = QStringLiteral("<Param Verify=\"1\" ztbh=\"0\" sclb=\"3\"/>");

// Parameter texts as the module sends them.
inline QString addText(int ztbh, std::int64_t zqnm, const char *sfzt, const char *ztms, const char *ztrq,
                       const char *verify = "1")
{
    return QStringLiteral("<Param Verify=\"%1\" ztbh=\"%2\" zqnm=\"%3\" sfzt=\"%4\" ztms=\"%5\" ztrq=\"%6\" />")
        .arg(QString::fromLatin1(verify)).arg(ztbh).arg(zqnm)
        .arg(QString::fromLatin1(sfzt), QString::fromLatin1(ztms), QString::fromLatin1(ztrq));
}

inline QString editText(std::int64_t bh, int ztbh, std::int64_t zqnm, const char *sfzt, const char *ztms,
                        const char *ztrq)
{
    return QStringLiteral("<Param Verify=\"1\" bh=\"%1\" ztbh=\"%2\" zqnm=\"%3\" sfzt=\"%4\" ztms=\"%5\" ztrq=\"%6\" />")
        .arg(bh).arg(ztbh).arg(zqnm)
        .arg(QString::fromLatin1(sfzt), QString::fromLatin1(ztms), QString::fromLatin1(ztrq));
}

inline QString bhText(std::int64_t bh)
{
    return QStringLiteral("<Param bh=\"%1\"/>").arg(bh);
}

// Demo securities by their internal number: the first 24 are accepted, 12 of them free of
// hand-made settings; then refused ones.
constexpr std::int64_t kFreeSecurity = 10013;
constexpr std::int64_t kExchangeFund = 10025;      // 511990, market 1
constexpr std::int64_t kSimpleInterest = 10029;    // 000009, simple-interest type
constexpr std::int64_t kBond = 10035;              // 190205, category 2

enum class StoreKind { Sqlite, Postgres };

inline std::string storeName(const ::testing::TestParamInfo<StoreKind> &info)
{
    return info.param == StoreKind::Sqlite ? "SQLite" : "PostgreSQL";
}

inline InitOptions demoOptions()
{
    InitOptions options;
    options.demo = true;
    options.paramCipherKey = kTestKey;
    return options;
}

// The seeded SQLite database is made once per process and copied for every test.
inline const QString &demoTemplate()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("template.db"));
        initDatabase(file, demoOptions());
        return file;
    }();
    return path;
}

// The seeded PostgreSQL template, made once for every program sharing the test cluster.
inline const QString kPgDemoTemplate = QStringLiteral("divrin_demo");

// A new PostgreSQL database with the demo data; dropped by the caller.
inline QString newPgDemoDatabase()
{
    const testsupport::PgCluster &cluster = testsupport::sharedCluster();
    const QString error = cluster.ensureTemplate(kPgDemoTemplate, [](const QString &url) { initDatabase(url, demoOptions()); });
    if (!error.isEmpty())
        throw std::runtime_error("cannot make the demo template: " + error.toStdString());
    return cluster.createDatabase(kPgDemoTemplate);
}

// Rows of a query as texts (nullopt for NULL), for checks that no method offers.
using RawRows = std::vector<std::vector<std::optional<std::string>>>;

inline RawRows rawRows(const QString &database, const char *sql)
{
    RawRows rows;
    if (isPostgresUrl(database)) {
        PGconn *conn = PQconnectdb(database.toUtf8().constData());
        PGresult *result = PQexec(conn, sql);
        EXPECT_EQ(PQresultStatus(result), PGRES_TUPLES_OK) << PQerrorMessage(conn);
        for (int r = 0; r < PQntuples(result); ++r) {
            rows.emplace_back();
            for (int c = 0; c < PQnfields(result); ++c) {
                if (PQgetisnull(result, r, c))
                    rows.back().emplace_back();
                else
                    rows.back().emplace_back(std::string(PQgetvalue(result, r, c), PQgetlength(result, r, c)));
            }
        }
        PQclear(result);
        PQfinish(conn);
        return rows;
    }
    sqlite3 *db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        rows.emplace_back();
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            if (sqlite3_column_type(stmt, c) == SQLITE_NULL)
                rows.back().emplace_back();
            else
                rows.back().emplace_back(std::string(static_cast<const char *>(sqlite3_column_blob(stmt, c)),
                                                     std::size_t(sqlite3_column_bytes(stmt, c))));
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

// Runs statements that give no rows (a trigger for a fault case, say).
inline void execSql(const QString &database, const char *sql)
{
    if (isPostgresUrl(database)) {
        PGconn *conn = PQconnectdb(database.toUtf8().constData());
        PGresult *result = PQexec(conn, sql);
        EXPECT_EQ(PQresultStatus(result), PGRES_COMMAND_OK) << PQerrorMessage(conn);
        PQclear(result);
        PQfinish(conn);
        return;
    }
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(database.toUtf8().constData(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// A copy of the demo database of one kind for one test, gone at its end: a file in a
// temporary folder, or a database of the test cluster.
class DemoDatabase
{
public:
    explicit DemoDatabase(StoreKind kind)
    {
        if (kind == StoreKind::Postgres) {
            m_pgName = newPgDemoDatabase();
            m_db = testsupport::sharedCluster().url(m_pgName);
            return;
        }
        m_db = m_dir.filePath(QStringLiteral("divrin.db"));
        if (!QFile::copy(demoTemplate(), m_db))
            throw std::runtime_error("cannot copy the demo database");
        QFile::setPermissions(m_db, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    ~DemoDatabase()
    {
        if (!m_pgName.isEmpty())
            testsupport::sharedCluster().dropDatabase(m_pgName);
    }
    DemoDatabase(const DemoDatabase &) = delete;
    DemoDatabase &operator=(const DemoDatabase &) = delete;

    const QString &db() const { return m_db; }

private:
    QTemporaryDir m_dir;
    QString m_db;
    QString m_pgName;
};

class ServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_database = std::make_unique<DemoDatabase>(storeKind());
        m_db = m_database->db();
        m_server = Server::open(m_db, options());
        for (int user = 1; user <= 3; ++user) {
            const LoginResult login = m_server->loginTrusted(user);
            ASSERT_TRUE(login.ok);
            m_tokens[user] = login.token;
        }
    }

    void TearDown() override
    {
        m_server.reset();
        m_database.reset();
    }

    virtual StoreKind storeKind() const { return StoreKind::Sqlite; }

    virtual ServerOptions options() const
    {
        ServerOptions o;
        o.paramCipherKey = kTestKey;
        return o;
    }

    CallResult call(int user, const char *method, const QString &parameters)
    {
        return m_server->call(m_tokens[user], QString::fromLatin1(method), parameters);
    }

    // The rowset of a successful call; fails the test otherwise.
    static std::unique_ptr<data::Recordset> rows(const CallResult &r)
    {
        EXPECT_GE(r.result, 0) << r.error.toStdString();
        QString error;
        auto rs = data::AdoXml::read(r.rowset, &error);
        EXPECT_TRUE(rs) << error.toStdString();
        return rs;
    }

    // The list row of a record, positioned; false when it is not listed.
    static bool seek(data::Recordset &rs, std::int64_t bh)
    {
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
            if (rs.value(QStringLiteral("l_bh")).toInt64() == bh)
                return true;
        }
        return false;
    }

    // Adds by Divrin_Add as `user` and gives the new record's number, the highest listed.
    std::int64_t add(int user, int ztbh, std::int64_t zqnm, const char *sfzt, const char *ztms, const char *ztrq)
    {
        const CallResult r = call(user, "Divrin_Add", addText(ztbh, zqnm, sfzt, ztms, ztrq));
        EXPECT_GE(r.result, 0) << r.error.toStdString();
        auto rs = rows(call(1, "Divrin_List", kListAll));
        std::int64_t last = 0;
        for (rs->moveFirst(); !rs->eof(); rs->moveNext())
            last = std::max(last, rs->value(QStringLiteral("l_bh")).toInt64());
        return last;
    }

    // l_xgbz of the record in operator 1's list, -1 when it is not listed.
    int listedKind(std::int64_t bh)
    {
        auto rs = rows(call(1, "Divrin_List", kListAll));
        return seek(*rs, bh) ? rs->value(QStringLiteral("l_xgbz")).toInt() : -1;
    }

    std::int64_t auditRows() { return store()->auditCount(); }

    // A verify request as a reviewer sends it: the record and the number of the pending change
    // shown to the reviewer, here the current one.
    QString verifyText(std::int64_t bh)
    {
        const SettingRecord record = store()->record(bh);
        return QStringLiteral("<Param bh=\"%1\" bbh=\"%2\"/>").arg(bh).arg(record.pending ? record.pending->bbh : 0);
    }

    // A return as a checker sends it: the record, the number of the pending change shown (the
    // current one) and the reason.
    QString returnText(std::int64_t bh, const QString &reason)
    {
        const SettingRecord record = store()->record(bh);
        return QStringLiteral("<Params bh=\"%1\" bbh=\"%2\" thyy=\"%3\"/>")
            .arg(bh)
            .arg(record.pending ? record.pending->bbh : 0)
            .arg(reason);
    }

    // Uses the store directly, for set-up and for checks that no method offers.
    std::unique_ptr<Store> store() { return storeFactory(m_db)->open(); }
    RawRows raw(const char *sql) const { return rawRows(m_db, sql); }

    QTemporaryDir m_dir;
    std::unique_ptr<DemoDatabase> m_database;
    QString m_db;              // the --db value: a file path or a postgresql:// URL
    std::unique_ptr<Server> m_server;
    QString m_tokens[4];
};

// The same cases on both stores: a fixture OnBothStores<F>, TEST_P and DIVRIN_ON_BOTH_STORES.
template<typename Fixture>
class OnBothStores : public Fixture, public ::testing::WithParamInterface<StoreKind>
{
protected:
    StoreKind storeKind() const override { return this->GetParam(); }
};
using BothStores = OnBothStores<ServerTest>;

#define DIVRIN_ON_BOTH_STORES(fixture) \
    INSTANTIATE_TEST_SUITE_P(Stores, fixture, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres), storeName)

} // namespace divrin::server::testing
