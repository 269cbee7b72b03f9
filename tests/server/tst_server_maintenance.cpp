// divrin-server backup and check: copies of a database that a serving server writes, and the
// checks that tell a sound database from a damaged one or one of another schema version.
#include <atomic>
#include <thread>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include "serverfixture.h"

namespace {

using divrin::server::testing::DemoDatabase;
using divrin::server::testing::StoreKind;

// kAdded and kAudited spell these two numbers out in their SQL text, so a change here has to be
// made there too, or the counts would look for settings the writer never adds.
constexpr int kBook = 5;
constexpr int kSecurity = 10013;   // no setting of the demo data on it

struct Outcome
{
    int code = -1;
    QString output;
};

// Runs the server program to its end, with `input` as its standard input, and returns its exit
// code and its text. The output is standard output followed by standard error, not the order in
// which the lines were printed. It waits up to a minute for the end, so a server that is meant to
// keep serving is started through a QProcess of its own instead.
Outcome run(const QStringList &args, const QByteArray &input = {})
{
    QProcess p;
    p.start(QStringLiteral(DIVRIN_SERVER_BIN), args);
    EXPECT_TRUE(p.waitForStarted());
    p.write(input);
    // Closing the channel gives the program an end of file once the input is written; a command
    // that reads its standard input to the end would otherwise wait until the timeout.
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError())};
}

// Reads one number, the first column of the first row, on a connection of its own. It opens
// read-only, so a missing file is a test failure and is not created as an empty database.
std::int64_t count(const QString &db, const char *sql)
{
    sqlite3 *handle = nullptr;
    EXPECT_EQ(sqlite3_open_v2(db.toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *stmt = nullptr;
    // Stays -1 when the statement cannot be prepared or gives no row, so that a missing table is
    // not mistaken for a count of 0.
    std::int64_t value = -1;
    if (sqlite3_prepare_v2(handle, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        value = sqlite3_column_int64(stmt, 0);
    // The statement goes before the connection, because sqlite3_close refuses to close while a
    // statement is open. Finalizing the null statement of a failed prepare does nothing.
    sqlite3_finalize(stmt);
    sqlite3_close(handle);
    return value;
}

// Changes a database directly, without the server. The ASSERT leaves this helper and not the
// calling test, and sqlite3_open would create a file that is missing, so callers make the copy
// first.
void exec(const QString &db, const char *sql)
{
    sqlite3 *handle = nullptr;
    ASSERT_EQ(sqlite3_open(db.toUtf8().constData(), &handle), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(handle, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(handle);
    sqlite3_close(handle);
}

// The pending additions the writer made, and the audit rows written with them.
const char *const kAdded = "SELECT COUNT(*) FROM divrin_pending WHERE l_ztbh = 5 AND l_zqnm = 10013";
// Looks up audit rows by the record numbers of the pending additions. With one audit row for each
// addition it equals the count of kAdded; an addition whose audit row is missing from the copy
// makes it smaller.
const char *const kAudited =
    "SELECT COUNT(*) FROM audit_log WHERE vc_method = 'Divrin_Add' "
    "AND l_bh IN (SELECT l_bh FROM divrin_pending WHERE l_ztbh = 5 AND l_zqnm = 10013)";

// Gives each test a temporary directory of its own with a freshly initialised demo database in it,
// so a test may damage or fill its data without touching another's.
class Maintenance : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_db = path("live/divrin.db");
        // Child processes inherit the environment as it is when they start, so this has to be set
        // before the first run. The path lies in the temporary directory and goes away with it.
        qputenv("FUNDHOST_CONFIG", path("host/fundhost.conf").toUtf8());
        // Nothing here creates the directory "live"; a successful init has made it along with the
        // database.
        const Outcome init = run({"init", "--db", m_db, "--demo"});
        ASSERT_EQ(init.code, 0) << init.output.toStdString();
    }

    QString path(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    // Removes the directory and all databases in it when the fixture is destroyed, which is after
    // the processes local to a test body are gone.
    QTemporaryDir m_dir;
    QString m_db;
};

// Adds settings on distinct dates one by one until told to stop, counting the acknowledged ones.
class Writer
{
public:
    // Logs in on the caller's thread and then starts the writing thread. The text searched for is
    // 7 characters long, so the token begins 7 after its position and the next 64 characters are
    // taken. A failed login is not reported here: the token stays empty and the additions are sent
    // with it.
    explicit Writer(int port) : m_client("127.0.0.1", port)
    {
        auto res = m_client.Post("/login", httplib::Params{{"user", "1"}, {"password", "1"}});
        if (res && res->status == 200)
            m_token = res->body.substr(res->body.find("token=\"") + 7, 64);
        // Started last, when the token is set and the other members are initialised. From here on
        // the client belongs to the writing thread, and the test reads nothing but the atomics.
        m_thread = std::thread([this] { write(); });
    }
    // Lets the request under way finish, then joins. The join is needed on each way out, also when
    // an ASSERT leaves the test early, since destroying a thread that is still joinable ends the
    // whole program.
    ~Writer()
    {
        m_stop = true;
        m_thread.join();
    }

    // Counts answers that have arrived. The server may already have committed one more addition
    // whose answer is still on its way, so this is a lower bound of what the database holds.
    int acknowledged() const { return m_done; }
    bool failed() const { return m_failed; }

    // Waits (bounded) until `n` additions are acknowledged.
    bool waitFor(int n) const
    {
        // 3000 waits of 10 ms make a limit of about 30 seconds. A failed writer ends the wait at
        // once, since its count will not grow any more.
        for (int i = 0; i < 3000 && m_done < n && !m_failed; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return m_done >= n;
    }

private:
    // Body of the thread: sends up to 2000 additions, each after the answer to the one before, and
    // ends at the first that is not accepted.
    void write()
    {
        const httplib::Headers auth{{"Authorization", "Bearer " + m_token}};
        for (int i = 0; i < 2000 && !m_stop; ++i) {
            // A new day for each addition keeps the settings from clashing as duplicates: i = 0
            // gives 20300101, and i = 1999 would give 20350623.
            const std::string date = QDate(2030, 1, 1).addDays(i).toString(QStringLiteral("yyyyMMdd")).toStdString();
            const std::string body = "<Param Verify=\"1\" ztbh=\"" + std::to_string(kBook) + "\" zqnm=\"" +
                                     std::to_string(kSecurity) + "\" sfzt=\"1\" ztms=\"2\" ztrq=\"" + date + "\"/>";
            auto res = m_client.Post("/call/Divrin_Add", auth, body, "text/xml");
            // An addition counts as acknowledged when the answer arrived, has status 200 and
            // carries result 1. Anything else stops the writer, so that the test sees the failure
            // and not just a slower count.
            if (!res || res->status != 200 || res->body.find("result=\"1\"") == std::string::npos) {
                m_failed = true;
                return;
            }
            ++m_done;
        }
    }

    httplib::Client m_client;
    std::string m_token;
    // Atomic, as these three are shared between the writing thread and the test without a lock.
    std::atomic<int> m_done{0};
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST_F(Maintenance, BackupOfAServerThatWritesIsAConsistentCopyOfItsMoment)
{
    QProcess serve;
    // Port 0 lets the system choose a free port, so that tests running side by side do not
    // collide. The chosen port is known from the line the server prints, which is why that line is
    // awaited and parsed next.
    serve.start(QStringLiteral(DIVRIN_SERVER_BIN), {"serve", "--db", m_db, "--listen", "127.0.0.1:0", "--quiet"});
    ASSERT_TRUE(serve.waitForStarted());
    ASSERT_TRUE(serve.waitForReadyRead(10000));
    const auto match = QRegularExpression(QStringLiteral("listening on http://127.0.0.1:(\\d+)"))
                           .match(QString::fromLocal8Bit(serve.readLine()));
    ASSERT_TRUE(match.hasMatch());

    std::vector<std::int64_t> copied;
    {
        Writer writer(match.captured(1).toInt());
        // The rounds wait for at least 15, 30 and 45 acknowledged additions, so each backup has
        // something to copy and runs while further ones arrive.
        for (int round = 1; round <= 3; ++round) {
            ASSERT_TRUE(writer.waitFor(round * 15)) << "the writer made " << writer.acknowledged();
            // Has to be read before the backup starts. Additions acknowledged while it runs may or
            // may not be in the copy, so the copy is held to at least this number and not to an
            // exact one.
            const int before = writer.acknowledged();
            const QString copy = path(qPrintable(QStringLiteral("backups/copy%1.db").arg(round)));
            QDir().mkpath(QFileInfo(copy).absolutePath());
            const Outcome backup = run({"backup", "--db", m_db, "--to", copy});
            ASSERT_EQ(backup.code, 0) << backup.output.toStdString();
            EXPECT_FALSE(writer.failed());

            // Every acknowledged change is in the copy, each with its audit row, and the copy is
            // one file (no write-ahead log beside it), private to its owner, that checks clean.
            const std::int64_t added = count(copy, kAdded);
            EXPECT_GE(added, before);
            EXPECT_EQ(count(copy, kAudited), added);
            EXPECT_FALSE(QFileInfo::exists(copy + QStringLiteral("-wal")));
            EXPECT_EQ(QFile::permissions(copy) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
            const Outcome check = run({"check", "--db", copy});
            EXPECT_EQ(check.code, 0) << check.output.toStdString();
            EXPECT_TRUE(check.output.contains(QStringLiteral("integrity: ok")));
            copied.push_back(added);
        }
        // The writer is checked and, at the end of this scope, joined while the server is still
        // up. Stopping the server first would make the request under way fail.
        EXPECT_FALSE(writer.failed());
    }
    // Asks the server to stop, which is a SIGTERM on Unix; it is expected to end by itself with
    // code 0 and not to be killed.
    serve.terminate();
    ASSERT_TRUE(serve.waitForFinished(10000));
    EXPECT_EQ(serve.exitCode(), 0);
    EXPECT_LT(copied.front(), copied.back());
    // The writer adds and never deletes, so the last copy cannot hold more additions than the live
    // database does once everything has stopped.
    EXPECT_LE(copied.back(), count(m_db, kAdded));
}

// Fixes the exit codes as well: 1 for a backup that is refused, 2 for a command line that lacks an
// argument.
TEST_F(Maintenance, BackupRefusesAnExistingTargetAndABadSource)
{
    const QString target = path("taken.db");
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    Outcome r = run({"backup", "--db", m_db, "--to", target});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.output.contains(QStringLiteral("already exists"))) << r.output.toStdString();
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The unchanged content shows that the target was not truncated before the refusal.
    EXPECT_EQ(f.readAll(), QByteArray("keep me"));

    r = run({"backup", "--db", path("missing.db"), "--to", path("out.db")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.output.contains(QStringLiteral("does not exist"))) << r.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("out.db")));
    // A refused backup leaves neither the target nor a half-written file beside it.
    EXPECT_FALSE(QFileInfo::exists(path("out.db.partial")));

    EXPECT_EQ(run({"backup", "--db", m_db}).code, 2);   // no --to
}

// Each case works on its own copy of the database, so the damage of one does not reach the next
// and m_db stays sound throughout.
TEST_F(Maintenance, CheckTellsADamagedDatabaseAndAnotherSchemaVersion)
{
    Outcome r = run({"check", "--db", m_db});
    ASSERT_EQ(r.code, 0) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains(QStringLiteral("integrity: ok")));
    // arg() fills both places marked %1 with the same version: a fresh database has the version of
    // the program that made it.
    EXPECT_TRUE(r.output.contains(QStringLiteral("schema version: %1 (this server: %1)").arg(divrin::server::kSchemaVersion))) << r.output.toStdString();

    // Scrambled cells of the settings index.
    const QString damaged = path("damaged.db");
    ASSERT_TRUE(QFile::copy(m_db, damaged));
    const std::int64_t page = count(damaged, "SELECT rootpage FROM sqlite_master WHERE name = 'divrin_set_book'");
    const std::int64_t pageSize = count(damaged, "PRAGMA page_size");
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // SQLite numbers its pages from 1, so page times page size is the end of the index's root
        // page. With root page 5 and pages of 4096 bytes the end is 20480, and the 300 bytes from
        // 20172 to 20471 are scrambled. Cells fill a page from its end, so the change hits index
        // entries and leaves the page header at the front intact.
        const qint64 end = page * pageSize - 8;
        ASSERT_TRUE(f.seek(end - 300));
        QByteArray cells = f.read(300);
        for (char &c : cells)
            c = char(c ^ 0x5a);
        // Reading moved the position to the end of the block, so it is set back for the changed
        // bytes to replace the old ones and not the bytes after them.
        ASSERT_TRUE(f.seek(end - 300));
        f.write(cells);
    }
    r = run({"check", "--db", damaged});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.output.contains(QStringLiteral("restore it from a backup"))) << r.output.toStdString();
    EXPECT_FALSE(r.output.contains(QStringLiteral("integrity: ok")));

    // A database of a later version is reported, and not served.
    const QString later = path("later.db");
    ASSERT_TRUE(QFile::copy(m_db, later));
    // Added beside the version already recorded, not in its place; the 7 is the one that check and
    // serve have to go by.
    exec(later, "INSERT INTO schema_version(l_version) VALUES(7)");
    r = run({"check", "--db", later});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.output.contains(QStringLiteral("schema version: 7 (this server: %1)").arg(divrin::server::kSchemaVersion))) << r.output.toStdString();
    // run() suits serve here because the server has to refuse and exit. If it did serve, the wait
    // would run into its timeout and the test would fail.
    r = run({"serve", "--db", later, "--listen", "127.0.0.1:0"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.output.contains(QStringLiteral("schema version 7"))) << r.output.toStdString();

    // A database that records no version holds the first schema: reported, and upgraded (and
    // marked) when a program opens it for use.
    const QString earlier = path("earlier.db");
    ASSERT_TRUE(QFile::copy(m_db, earlier));
    exec(earlier, "DROP TABLE schema_version");
    r = run({"check", "--db", earlier});
    EXPECT_EQ(r.code, 0) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains(QStringLiteral("schema version: 1 (this server: %1), upgraded").arg(divrin::server::kSchemaVersion))) << r.output.toStdString();
    // Stands for any program that opens the database for use; the new password comes in on
    // standard input. The version is read afterwards to see that the upgrade was recorded.
    ASSERT_EQ(run({"passwd", "--db", earlier, "--user", "1"}, "secret-password\n").code, 0);
    EXPECT_EQ(count(earlier, "SELECT MAX(l_version) FROM schema_version"), divrin::server::kSchemaVersion);

    // A file that is no database at all.
    const QString junk = path("junk.db");
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'x'));
    }
    EXPECT_EQ(run({"check", "--db", junk}).code, 1);
}

TEST_F(Maintenance, TheConfigurationFileNamesTheDatabaseAndTheAddress)
{
    const QString config = path("etc/divrin-server.conf");
    QDir().mkpath(QFileInfo(config).absolutePath());
    {
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[Server]\nDatabase=%1\nListen=127.0.0.1:0\n").arg(m_db).toUtf8());
    }
    // No --db is given, so the path found in the output can only have come from the configuration
    // file.
    Outcome r = run({"check", "--config", config});
    EXPECT_EQ(r.code, 0) << r.output.toStdString();
    EXPECT_TRUE(r.output.contains(m_db));

    QProcess serve;
    serve.start(QStringLiteral(DIVRIN_SERVER_BIN), {"serve", "--config", config, "--quiet"});
    ASSERT_TRUE(serve.waitForStarted());
    ASSERT_TRUE(serve.waitForReadyRead(10000));
    EXPECT_TRUE(QString::fromLocal8Bit(serve.readLine()).startsWith(QStringLiteral("listening on http://127.0.0.1:")));
    serve.terminate();
    ASSERT_TRUE(serve.waitForFinished(10000));
    EXPECT_EQ(serve.exitCode(), 0);

    // The command line wins over the file.
    r = run({"check", "--config", config, "--db", path("missing.db")});
    // The file names a sound database and the command line a missing one, so the failure shows
    // which of the two was used.
    EXPECT_EQ(r.code, 1);
}

// init --demo writes its new key into the file an administrator edited: the key's line
// changes, every other line stays (comments and a key of the same name in another section).
TEST_F(Maintenance, InitWritesTheKeyIntoTheConfigurationAndKeepsTheRest)
{
    // Split at the line ends this gives nine pieces, numbered from 0, the last one empty. Piece 7
    // is the key under [Security]; piece 3 has the same key name under [Server] and must stay as
    // it is.
    const QByteArray before =
        "; the deployment's settings\n"
        "[Server]\n"
        "Listen=127.0.0.1:0\n"
        "ParamCipherKey=not this one\n"
        "\n"
        "[Security]\n"
        "; 16 hexadecimal digits\n"
        "ParamCipherKey = 0123456789ABCDEF\n";
    const QString config = path("etc/divrin-server.conf");
    QDir().mkpath(QFileInfo(config).absolutePath());
    {
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(before);
    }
    // Initialises a second database in the same directory, so the one from SetUp is left alone.
    const Outcome r = run({"init", "--db", path("other/divrin.db"), "--config", config, "--demo"});
    ASSERT_EQ(r.code, 0) << r.output.toStdString();
    QFile f(config);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    const QList<QByteArray> expected = before.split('\n');
    // An ASSERT, because the loop below uses one index for both lists. It also catches a key that
    // was appended as a new line instead of replacing the old one.
    ASSERT_EQ(lines.size(), expected.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The replaced line is written without the spaces around the equals sign, so it is matched
        // by its form; the new key itself is not known in advance.
        if (i == 7)
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^ParamCipherKey=[0-9A-F]{16}$"))
                            .match(QString::fromLatin1(lines[i])).hasMatch()) << lines[i].toStdString();
        else
            EXPECT_EQ(lines[i], expected[i]);
    }
    EXPECT_NE(lines[7], QByteArray("ParamCipherKey=0123456789ABCDEF"));
    // The file was created above with default permissions, so after init has put a key into it,
    // reading by group and others has to be gone.
    EXPECT_EQ(QFile::permissions(config) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
}

// check on a demo database of each store, then on copies that break one rule of the data each:
// the rule is named with the number of rows that break it.
class CheckStores : public ::testing::TestWithParam<StoreKind>
{
};

TEST_P(CheckStores, CheckTellsWhichRuleOfTheDataIsBroken)
{
    {
        DemoDatabase sound(GetParam());
        const Outcome r = run({"check", "--db", sound.db()});
        EXPECT_EQ(r.code, 0) << r.output.toStdString();
        EXPECT_TRUE(r.output.contains(QStringLiteral("integrity: ok"))) << r.output.toStdString();
        EXPECT_TRUE(r.output.contains(QStringLiteral("schema version: %1 (this server: %1)").arg(divrin::server::kSchemaVersion))) << r.output.toStdString();
        // The URL of a database is printed without a password.
        EXPECT_FALSE(r.output.contains(QStringLiteral("password=")));
    }
    // Each case is a statement that breaks one rule and the text check has to print for it. These
    // texts go into a regular expression unescaped, so one with special characters would need
    // escaping.
    const struct
    {
        const char *breaking;
        const char *reported;
    } cases[] = {
        {"DELETE FROM books WHERE l_ztbh = 5", "settings on an account book that does not exist"},
        {"DELETE FROM securities WHERE l_zqnm IN (SELECT l_zqnm FROM divrin_pending)",
         "pending changes of a security that does not exist"},
        {"UPDATE divrin_pending SET l_xgbz = 7", "pending changes of an unknown kind"},
        {"DELETE FROM divrin_set WHERE l_bh IN (SELECT l_bh FROM divrin_pending WHERE l_xgbz = 3)",
         "pending modifications or deletions of a setting that is not committed"},
        {"DELETE FROM users WHERE l_userid = 3", "account-book rights of an operator who does not exist"},
    };
    for (const auto &c : cases) {
        // A fresh database for each case, so that a report can come from this case's statement
        // alone.
        DemoDatabase broken(GetParam());
        divrin::server::testing::execSql(broken.db(), c.breaking);
        const Outcome r = run({"check", "--db", broken.db()});
        EXPECT_EQ(r.code, 1) << c.breaking;
        // The optional s accepts "1 row" as well as "4 rows", since the number depends on the demo
        // data.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("integrity: \\d+ rows?: ") + QString::fromLatin1(c.reported))
                        .match(r.output).hasMatch()) << c.breaking << "\n" << r.output.toStdString();
        EXPECT_TRUE(r.output.contains(QStringLiteral("restore it from a backup")));
    }
}

// check --deep on a database with calls and logins on it, then on copies where one value, one
// audit row or the chain's end was changed behind the server's back: each is found and named.
TEST_P(CheckStores, DeepCheckFindsAChangedValueAndEveryChangeToTheAudit)
{
    // Builds a database with a history: a refused login, a login, three additions and a logout.
    // The two logins and the logout make the 3 login_audit rows expected below. The server is
    // local to the lambda and is closed before the database is returned, so check and the
    // tampering work on one nobody else has open.
    const auto used = [&] {
        auto database = std::make_unique<DemoDatabase>(GetParam());
        divrin::server::ServerOptions options;
        options.paramCipherKey = divrin::server::testing::kTestKey;
        auto server = divrin::server::Server::open(database->db(), options);
        EXPECT_FALSE(server->login(2, QStringLiteral("wrong")).ok);
        const divrin::server::LoginResult login = server->login(1, QStringLiteral("1"));
        EXPECT_TRUE(login.ok);
        for (int day = 1; day <= 3; ++day) {
            // The three days give 20310101, 20310102 and 20310103, since two additions for the
            // same date would clash.
            const QString add = QStringLiteral("<Param Verify=\"1\" ztbh=\"5\" zqnm=\"10013\" sfzt=\"1\" ztms=\"2\" ztrq=\"2031%1\" />")
                                    .arg(QDate(2031, 1, day).toString(u"MMdd"));
            EXPECT_GE(server->call(login.token, QStringLiteral("Divrin_Add"), add).result, 0);
        }
        server->logout(login.token);
        return database;
    };
    {
        const auto sound = used();
        const Outcome r = run({"check", "--db", sound->db(), "--deep"});
        EXPECT_EQ(r.code, 0) << r.output.toStdString();
        EXPECT_TRUE(r.output.contains(QStringLiteral("audit and values: ok"))) << r.output.toStdString();
        const Outcome digest = run({"audit-digest", "--db", sound->db()});
        EXPECT_EQ(digest.code, 0) << digest.output.toStdString();
        // Anchored at both ends, so the digest output is exactly these two lines with tabs between
        // the parts. Anything else printed, also on standard error, fails the match.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^audit_log\t\\d+ rows\t[0-9a-f]{64}\nlogin_audit\t3 rows\t[0-9a-f]{64}\n$"))
                        .match(digest.output).hasMatch()) << digest.output.toStdString();
    }
    const struct
    {
        const char *tampering;
        // A regular expression here, hence the escaped brackets. A changed row is named itself,
        // but a deleted one shows at its successor: without row 3 the chain breaks at row 4. The
        // newest row has no successor, so its loss is told by the count kept with the chain's
        // head, 2 rows against 3.
        const char *reported;
    } cases[] = {
        {"UPDATE divrin_set SET vc_maker = '3' WHERE l_bh = (SELECT MIN(l_bh) FROM divrin_set)",
         "audit: record \\d+: its values differ from those its last audit row \\(row \\d+\\) recorded"},
        {"UPDATE divrin_pending SET l_ztms = 1 WHERE l_bh = (SELECT MAX(l_bh) FROM divrin_pending)",
         "audit: record \\d+: its values differ"},
        {"DELETE FROM divrin_set WHERE l_bh = (SELECT MIN(l_bh) FROM divrin_set)",
         "audit: record \\d+: gone, but its last audit row \\(row \\d+\\) leaves it in place"},
        {"UPDATE audit_log SET vc_reason = 'ok' WHERE l_id = 3", "audit: audit_log row 3: the chain breaks here"},
        {"DELETE FROM audit_log WHERE l_id = 3", "audit: audit_log row 4: the chain breaks here"},
        {"INSERT INTO audit_log(d_time, l_userid, vc_method, l_bh, vc_after, vc_digest) "
         "SELECT d_time, l_userid, vc_method, l_bh, vc_after, vc_digest FROM audit_log WHERE l_id = 5",
         "audit: audit_log row \\d+: the chain breaks here"},
        {"UPDATE login_audit SET l_userid = 1 WHERE vc_event = 'failed'", "audit: login_audit row \\d+: the chain breaks here"},
        {"DELETE FROM login_audit WHERE l_id = (SELECT MAX(l_id) FROM login_audit)",
         "audit: login_audit: 2 rows, but the chain's head was written after 3 rows"},
    };
    for (const auto &c : cases) {
        const auto tampered = used();
        divrin::server::testing::execSql(tampered->db(), c.tampering);
        const Outcome r = run({"check", "--db", tampered->db(), "--deep"});
        EXPECT_EQ(r.code, 1) << c.tampering << "\n" << r.output.toStdString();
        // The run fails although this line says ok, because the rules of the data still hold; the
        // failure comes from the deep part alone.
        EXPECT_TRUE(r.output.contains(QStringLiteral("integrity: ok"))) << r.output.toStdString();
        EXPECT_TRUE(QRegularExpression(QString::fromLatin1(c.reported)).match(r.output).hasMatch())
            << c.tampering << "\n" << r.output.toStdString();
        // The database's own check does not see it: only the deep one does.
        EXPECT_EQ(run({"check", "--db", tampered->db()}).code, 0) << c.tampering;
    }
}

TEST_P(CheckStores, BackupOfAPostgresqlDatabaseIsLeftToPgDump)
{
    // The skip returns from the test before a database is created.
    if (GetParam() != StoreKind::Postgres)
        GTEST_SKIP() << "SQLite databases are copied by backup";
    DemoDatabase database(GetParam());
    QTemporaryDir dir;
    const Outcome r = run({"backup", "--db", database.db(), "--to", dir.filePath(QStringLiteral("copy.db"))});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.output.contains(QStringLiteral("pg_dump"))) << r.output.toStdString();
    // The directory is new and empty, so a file here could only come from the refused backup.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("copy.db"))));
}

// Runs each test of CheckStores once for each store, with the store's name in the name of the
// test.
INSTANTIATE_TEST_SUITE_P(Stores, CheckStores, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         divrin::server::testing::storeName);

} // namespace
