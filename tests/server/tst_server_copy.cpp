// The copy of a whole deployment between SQLite and PostgreSQL, both ways, with row counts and
// digests per table; targets that hold a deployment are refused.
#include <QProcess>
#include <QRegularExpression>

#include "copy.h"
#include "serverfixture.h"
#include "storeerror.h"

using namespace divrin::server;
using namespace divrin::server::testing;

namespace {

const QString kAllBooks = QStringLiteral("<Param Verify=\"1\" ztbh=\"0\" sclb=\"0\"/>");

// Each test keeps its SQLite files in a temporary directory that goes away with the fixture.
// PostgreSQL databases live on a shared cluster that outlasts the test, so their names are
// collected and dropped by hand in TearDown.
class Copy : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Runs after the test body has returned, so servers and stores held as locals there are
    // already destroyed when the databases are dropped.
    void TearDown() override
    {
        for (const QString &name : m_pgDatabases)
            testsupport::sharedCluster().dropDatabase(name);
    }

    // An empty PostgreSQL database of the test cluster.
    QString emptyPg()
    {
        // The name is recorded before the URL is handed out, so the database is dropped even when
        // the test fails right afterwards.
        m_pgDatabases.push_back(testsupport::sharedCluster().createDatabase());
        return testsupport::sharedCluster().url(m_pgDatabases.back());
    }

    QString file(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    // Opens a server of its own on the database and logs in with the password, so a copy passes
    // only if its users and password data still work. The result of the list call is the number of
    // rows. A failed login is reported, but the call still goes on with whatever token came back.
    static int listed(const QString &db)
    {
        ServerOptions options;
        options.paramCipherKey = kTestKey;
        auto server = Server::open(db, options);
        const LoginResult login = server->login(1, QStringLiteral("1"));
        EXPECT_TRUE(login.ok) << login.error.toStdString();
        return server->call(login.token, QStringLiteral("Divrin_List"), kAllBooks).result;
    }

    static void expectWhole(const CopyReport &report)
    {
        EXPECT_TRUE(report.error.isEmpty()) << report.error.toStdString();
        // A lower bound, so that a report with few or no tables cannot pass the loop below
        // unnoticed.
        EXPECT_GE(report.tables.size(), 15u);
        for (const TableCopy &table : report.tables) {
            EXPECT_TRUE(table.matches()) << table.name.toStdString();
            // The fixed length rules out two empty digests counting as equal.
            EXPECT_EQ(table.sourceDigest.size(), 64) << table.name.toStdString();
        }
    }

    QTemporaryDir m_dir;
    std::vector<QString> m_pgDatabases;
};

TEST_F(Copy, BothWaysOnTheDemoAndAHundredThousandSettingsEveryTableAlike)
{
    // The demo with 100,000 more settings, and a day's work on it: changes, their audit, a
    // return, sessions.
    const QString source = file("source.db");
    InitOptions options = demoOptions();
    options.demoRows = 100000;
    initDatabase(source, options);
    {
        // The block closes this server before the source is listed and copied.
        ServerOptions serverOptions;
        serverOptions.paramCipherKey = kTestKey;
        auto server = Server::open(source, serverOptions);
        const QString maker = server->login(1, QStringLiteral("1")).token;
        const QString checker = server->login(2, QStringLiteral("2")).token;
        // Each day gives its own date, 20310101 to 20310103, so the three settings do not collide.
        // The pattern holds one digit for the day, so the loop must stay below 10.
        for (int day = 1; day <= 3; ++day) {
            ASSERT_GE(server->call(maker, QStringLiteral("Divrin_Add"),
                                   QStringLiteral("<Param ztbh=\"5\" zqnm=\"%1\" sfzt=\"1\" ztms=\"2\" ztrq=\"2031010%2\"/>")
                                       .arg(kFreeSecurity).arg(day)).result, 0);
        }
        // The highest number is the newest pending change. The return names both that number and
        // the version read with it.
        const RawRows pending = rawRows(source, "SELECT l_bh, l_bbh FROM divrin_pending ORDER BY l_bh DESC LIMIT 1");
        const QString bh = QString::fromStdString(pending[0][0].value_or("0"));
        const QString bbh = QString::fromStdString(pending[0][1].value_or("0"));
        ASSERT_GE(server->call(checker, QStringLiteral("Divrin_Return"),
                               QStringLiteral("<Params bh=\"%1\" bbh=\"%2\" thyy=\"日期不对\"/>").arg(bh, bbh)).result, 0);
    }
    // Counted before the copy, so whatever this login writes to the source is already there when
    // the tables are read.
    const int rows = listed(source);
    ASSERT_GT(rows, 100000);

    const QString pg = emptyPg();
    const CopyReport there = copyDeployment(source, pg);
    expectWhole(there);
    const QString back = file("back.db");
    const CopyReport again = copyDeployment(pg, back);
    expectWhole(again);

    // What went out comes back: per table the same rows, and the same counters.
    ASSERT_EQ(there.tables.size(), again.tables.size());
    // Tables are paired by name, so the two reports may list them in different orders.
    for (const TableCopy &out : there.tables) {
        bool found = false;
        for (const TableCopy &in : again.tables) {
            if (in.name != out.name)
                continue;
            found = true;
            // Compares the two ends of the chain, source to PostgreSQL to file. The checks in
            // expectWhole cover each leg only by itself.
            EXPECT_EQ(in.targetDigest, out.sourceDigest) << out.name.toStdString();
            EXPECT_EQ(in.targetRows, out.sourceRows) << out.name.toStdString();
        }
        EXPECT_TRUE(found) << out.name.toStdString();
    }
    EXPECT_EQ(again.counters, there.counters);
    // Equal counters alone would also pass if both were zero; these two show that the source's
    // work reached them.
    EXPECT_GT(there.counters.at(QStringLiteral("setting_ids")), 100000);
    EXPECT_GT(there.counters.at(QStringLiteral("pending_version")), 0);

    // Both copies serve: the same list, the passwords of the source, numbers going on.
    EXPECT_EQ(listed(pg), rows);
    EXPECT_EQ(listed(back), rows);
    auto store = storeFactory(pg)->open();
    // A copy that lost the counter would start handing out numbers that copied settings already
    // use.
    EXPECT_GT(store->newSettingId(), there.counters.at(QStringLiteral("setting_ids")));
    EXPECT_EQ(store->auditCount(), storeFactory(source)->open()->auditCount());
}

TEST_F(Copy, ATargetThatHoldsADeploymentIsRefusedAndLeftAlone)
{
    const QString source = file("demo.db");
    initDatabase(source, demoOptions());

    DemoDatabase occupied(StoreKind::Postgres);
    const std::int64_t audits = storeFactory(occupied.db())->open()->auditCount();
    CopyReport report = copyDeployment(source, occupied.db());
    EXPECT_TRUE(report.error.contains(QStringLiteral("already holds a settings schema"))) << report.error.toStdString();
    EXPECT_EQ(storeFactory(occupied.db())->open()->auditCount(), audits);

    // An empty database as the source is refused too, and the refusal must not leave a target file
    // behind.
    report = copyDeployment(emptyPg(), file("new.db"));
    EXPECT_TRUE(report.error.contains(QStringLiteral("no settings schema"))) << report.error.toStdString();
    EXPECT_FALSE(QFile::exists(file("new.db")));

    const QString other = file("other.db");
    initDatabase(other, demoOptions());
    report = copyDeployment(source, other);
    EXPECT_TRUE(report.error.contains(QStringLiteral("already exists"))) << report.error.toStdString();
}

TEST_F(Copy, ASourceOfANewerSchemaIsRefused)
{
    const QString source = file("demo.db");
    initDatabase(source, demoOptions());
    // Raised relative to the stored version, so the test still holds when the current schema
    // version changes.
    execSql(source, "UPDATE schema_version SET l_version = l_version + 1");
    const CopyReport report = copyDeployment(source, emptyPg());
    EXPECT_TRUE(report.error.contains(QStringLiteral("newer"))) << report.error.toStdString();
}

TEST_F(Copy, TheCommandPrintsEachTableAndFailsWithoutItsDatabases)
{
    const QString source = file("demo.db");
    initDatabase(source, demoOptions());
    const auto run = [](const QStringList &args, QString *out) {
        QProcess p;
        p.start(QStringLiteral(DIVRIN_SERVER_BIN), args);
        // Both output streams are joined afterwards, so the checks find a message whichever one it
        // was printed to.
        EXPECT_TRUE(p.waitForFinished(60000));
        *out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        return p.exitCode();
    };
    QString out;
    ASSERT_EQ(run({"copy", "--from", source, "--to", emptyPg()}, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("digests are equal"))) << out.toStdString();
    // The back-reference demands the same row count twice: "divrin_set 12 12 " matches,
    // "divrin_set 12 13 " does not. The closing space stops 12 from matching the start of 123.
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("divrin_set\\s+(\\d+)\\s+\\1\\s")))) << out.toStdString();
    EXPECT_EQ(run({"copy", "--from", source}, &out), 2);
    EXPECT_TRUE(out.contains(QStringLiteral("--from DB and --to DB are required"))) << out.toStdString();
}

} // namespace
