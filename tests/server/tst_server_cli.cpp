// The divrin-server program's commands and the embedded transport, on files of their own.
#include <csignal>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "data/adoxml.h"
#include "embeddedtransport.h"
#include "server.h"
#include "testcerts.h"
#include "serverfixture.h"

using namespace divrin::server;

namespace {

// Runs the divrin-server program as a child process and checks what can be seen of it from
// outside: exit codes, printed text, files and their modes, HTTP answers, log lines and notify
// messages. SetUp gives every test its own temporary directory, so databases, configurations and
// logs are not shared. run() is for commands that end by themselves, startServe() for a server
// that stays up and is then reached over its port, often with a token from loginToken(). init has
// to come before the commands that work on a database, as it creates that and the configuration
// holding the key. Two tests also work inside the test process, one through Server and one through
// EmbeddedTransport.
class Cli : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its directory.
        ASSERT_TRUE(m_dir.isValid());
        // These are names so far, not files: init must find no database at m_db, and some tests
        // check whether the host configuration came into being.
        m_db = m_dir.filePath(QStringLiteral("demo.db"));
        m_hostConfig = m_dir.filePath(QStringLiteral("host/fundhost.conf"));
        // Set in the test's own process, so that children inherit it and the embedded transport
        // sees it as well. Without it a test could read or write the configuration of the user who
        // runs it.
        qputenv("FUNDHOST_CONFIG", m_hostConfig.toUtf8());
    }

    // Runs one command to its end and returns its exit code. `out` is overwritten, not appended
    // to, and gets standard output followed by standard error, so the order in which lines of the
    // two streams were printed is lost.
    int run(const QStringList &args, QString *out = nullptr, const QByteArray &input = {})
    {
        QProcess p;
        p.start(QStringLiteral(DIVRIN_SERVER_BIN), args);
        // EXPECT and not ASSERT, here and below: the ASSERT macros return without a value, which a
        // function returning int cannot do.
        EXPECT_TRUE(p.waitForStarted());
        if (!input.isEmpty())
            p.write(input);
        // Gives the child end of file on its standard input once `input` is written. A command
        // that reads from there, as passwd does, would otherwise wait for more until the timeout.
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(60000));
        if (out)
            *out = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
        return p.exitCode();
    }

    // Where init puts the configuration when no --config is given: beside the database. The tests
    // that edit or read the key depend on this name.
    QString serverConfig() const { return m_dir.filePath(QStringLiteral("divrin-server.conf")); }

    // Starts `serve` on a free loopback port (on m_db unless told); gives the port, 0 when it did
    // not come up.
    int startServe(QProcess &serve, const QStringList &extra, const QString &db = {})
    {
        // Port 0 lets the system choose a free port, so servers running side by side do not
        // collide. The number is then known from the printed line alone. `extra` comes last and
        // carries each test's own options.
        serve.start(QStringLiteral(DIVRIN_SERVER_BIN),
                    QStringList{"serve", "--db", db.isEmpty() ? m_db : db, "--listen", "127.0.0.1:0"} + extra);
        // The first output on standard output counts as the sign that the server is up. One that
        // ends without printing there, or is silent for 10 seconds, gives 0. The caller owns
        // `serve`; if an assertion ends the test early, the QProcess destructor kills the child.
        if (!serve.waitForStarted() || !serve.waitForReadyRead(10000))
            return 0;
        const QString line = QString::fromLocal8Bit(serve.readLine());
        m_listening = line;
        // The pattern is not anchored, so it finds the address in a plain line as well as inside a
        // JSON one, and it takes http and https alike.
        const auto match = QRegularExpression(QStringLiteral("listening on https?://127.0.0.1:(\\d+)")).match(line);
        EXPECT_TRUE(match.hasMatch()) << line.toStdString();
        return match.hasMatch() ? match.captured(1).toInt() : 0;
    }

    // Logs in over HTTP and gives the session token, or an empty string when there is no answer or
    // the status is not 200. Tests of a wrong password count on the empty string.
    static std::string loginToken(httplib::Client &client, const char *user, const char *password)
    {
        auto res = client.Post("/login", httplib::Params{{"user", user}, {"password", password}});
        if (!res || res->status != 200)
            return {};
        // The text token=" is 7 characters long, so with a match at offset 10 the value starts at
        // 17, and the 64 characters of the token are taken from there.
        return res->body.substr(res->body.find("token=\"") + 7, 64);
    }

    // Deletes the directory with everything in it when the fixture is destroyed. The QProcess
    // objects are locals of the test bodies, so they are gone by then and no child still uses the
    // files.
    QTemporaryDir m_dir;
    QString m_db;
    // The file FUNDHOST_CONFIG points to; its folder does not exist at the start.
    QString m_hostConfig;
    QString m_listening;   // the line startServe read
};

// The demo's key goes into the server's configuration; a desk configuration only where one
// is asked for, and never over one that exists.
TEST_F(Cli, InitDemoWritesTheKeyPrivatelyAndADeskConfigurationOnlyWhereAsked)
{
    QString out;
    ASSERT_EQ(run({"init", "--db", m_db, "--demo"}, &out), 0) << out.toStdString();
    // A demo operator's password is its number unless --password is given, which is why other
    // tests log in as 1 with 1 and 2 with 2.
    EXPECT_TRUE(out.contains(QStringLiteral("operator 2 password: 2"))) << out.toStdString();
    // Password and token hashes and the audit: the database is its owner's alone.
    struct stat info{};
    ASSERT_EQ(::stat(m_db.toLocal8Bit().constData(), &info), 0);
    // The mask 0777 drops the file type bits from st_mode; 0600 leaves reading and writing to the
    // owner and nothing to group and others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const QString key = QSettings(serverConfig(), QSettings::IniFormat).value("Security/ParamCipherKey").toString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{16}$")).match(key).hasMatch()) << key.toStdString();
    // Although FUNDHOST_CONFIG names this file, init without --desk-config must leave it alone.
    EXPECT_FALSE(QFileInfo::exists(m_hostConfig));

    const QString otherDb = m_dir.filePath(QStringLiteral("other/demo.db"));
    const QString desk = m_dir.filePath(QStringLiteral("desk/fundhost.conf"));
    // Neither the folder "other" nor the folder "desk" exists yet, so this also shows that init
    // creates them.
    ASSERT_EQ(run({"init", "--db", otherDb, "--demo", "--desk-config", desk}, &out), 0) << out.toStdString();
    QSettings host(desk, QSettings::IniFormat);
    // The desk gets the key of the server made in the same run, not one of its own. The database
    // is named by its absolute path, so the entry does not depend on the folder a desk is started
    // from.
    EXPECT_EQ(host.value("Security/ParamCipherKey").toString(),
              QSettings(m_dir.filePath(QStringLiteral("other/divrin-server.conf")), QSettings::IniFormat)
                  .value("Security/ParamCipherKey").toString());
    EXPECT_EQ(host.value("Server/Database").toString(), QFileInfo(otherDb).absoluteFilePath());
    // Both files hold the key, so both must be closed to group and others.
    for (const QString &file : {serverConfig(), desk}) {
        struct stat st {};
        ASSERT_EQ(::stat(file.toLocal8Bit().constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << file.toStdString();
    }
    // Kept as raw bytes: comparing settings would miss a rewrite that holds the same values in
    // another form.
    const QByteArray deskBefore = [&] { QFile f(desk); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    const QString thirdDb = m_dir.filePath(QStringLiteral("third/demo.db"));
    EXPECT_EQ(run({"init", "--db", thirdDb, "--demo", "--desk-config", desk}, &out), 1);
    EXPECT_TRUE(out.contains(QStringLiteral("exists"))) << out.toStdString();
    // The existing desk file must be noticed before the database is made; otherwise a refused
    // command would leave a new database behind.
    EXPECT_FALSE(QFileInfo::exists(thirdDb));
    QFile deskFile(desk);
    ASSERT_TRUE(deskFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(deskFile.readAll(), deskBefore);
    // Exit code 2 stands for a mistake in the command line, here --desk-config without --demo,
    // while 1 stands for a well-formed command that could not be carried out.
    EXPECT_EQ(run({"init", "--db", thirdDb, "--desk-config", desk}, &out), 2);

    // A second init refuses and changes nothing.
    const QByteArray before = [&] { QFile f(m_db); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    EXPECT_EQ(run({"init", "--db", m_db, "--demo"}, &out), 1);
    EXPECT_TRUE(out.contains(QStringLiteral("already exists")));
    QFile f(m_db);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    // The key is compared as well as the database, since a refused init could leave the one alone
    // and still replace the other.
    EXPECT_EQ(QSettings(serverConfig(), QSettings::IniFormat).value("Security/ParamCipherKey").toString(), key);
}

// A bad key in the configuration must stop an enciphered value before it reaches the table, while
// plain values go on working.
TEST_F(Cli, SetParamEnciphersOnlyUnderAKeyTheServerUses)
{
    ASSERT_EQ(run({"init", "--db", m_db, "--demo"}), 0);
    // The temporary QSettings writes the file in its destructor at the end of the statement, so
    // the next child reads the new value. The key has the right length of 16 characters, but
    // letters such as Z and S are not hexadecimal digits, so it is the check of the digits that
    // must refuse it.
    QSettings(serverConfig(), QSettings::IniFormat).setValue("Security/ParamCipherKey", "ZZZZSECRETKEY123");
    for (const char *mode : {"1", "2"}) {
        QString out;
        EXPECT_EQ(run({"set-param", "--db", m_db, "--code", "FHSZ_NEW", "--value", "7", "--encrypt-mode", mode}, &out), 1);
        EXPECT_TRUE(out.contains(QStringLiteral("须为16位大写十六进制数字"))) << out.toStdString();
    }
    // Reads the table directly, so a row that was stored despite exit code 1 would show.
    EXPECT_TRUE(divrin::server::testing::rawRows(m_db, "SELECT * FROM sys_params WHERE vc_csdm = 'FHSZ_NEW'").empty());
    // A plain value needs no key.
    EXPECT_EQ(run({"set-param", "--db", m_db, "--code", "FHSZ_NEW", "--value", "7"}), 0);
}

// desk-config prints what every desk of the deployment shares, for the administrator to install.
TEST_F(Cli, DeskConfigPrintsTheServersAddressAndKey)
{
    // Without --demo, init still has to create a key.
    ASSERT_EQ(run({"init", "--db", m_db}), 0);
    const QString key = QSettings(serverConfig(), QSettings::IniFormat).value("Security/ParamCipherKey").toString();
    ASSERT_FALSE(key.isEmpty());
    // Not run(), which joins the two streams: the printed configuration must be taken from
    // standard output alone, as an administrator redirecting it would get it.
    QProcess p;
    p.start(QStringLiteral(DIVRIN_SERVER_BIN), {"desk-config", "--config", serverConfig(), "--server",
                                                "https://fund.example.com:8443", "--ca-file", "/etc/fundhost/ca.pem"});
    ASSERT_TRUE(p.waitForFinished(10000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // QSettings reads from a file, so the output goes to one first. The block around the QFile
    // closes it, which flushes the text before QSettings opens it.
    const QString printed = m_dir.filePath(QStringLiteral("printed.conf"));
    {
        QFile f(printed);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(p.readAllStandardOutput());
    }
    QSettings desk(printed, QSettings::IniFormat);
    EXPECT_EQ(desk.value("Server/Url").toString(), QStringLiteral("https://fund.example.com:8443"));
    EXPECT_EQ(desk.value("Server/CaFile").toString(), QStringLiteral("/etc/fundhost/ca.pem"));
    EXPECT_EQ(desk.value("Security/ParamCipherKey").toString(), key);
    // Exactly these three keys: nothing else from the server's configuration may be handed to the
    // desks.
    EXPECT_EQ(desk.allKeys().size(), 3) << desk.allKeys().join(u',').toStdString();

    QString out;
    EXPECT_EQ(run({"desk-config", "--config", serverConfig(), "--server", "fund.example.com"}, &out), 2);
    EXPECT_EQ(run({"desk-config", "--config", serverConfig()}, &out), 2);
    EXPECT_EQ(run({"desk-config", "--config", m_dir.filePath(QStringLiteral("none.conf")), "--server", "http://h:1"}, &out), 1);
    EXPECT_TRUE(out.contains(QStringLiteral("none.conf"))) << out.toStdString();
    // A configuration without a key gives no desk configuration.
    const QString keyless = m_dir.filePath(QStringLiteral("keyless.conf"));
    {
        QFile f(keyless);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Server]\nListen=127.0.0.1:8480\n");
    }
    EXPECT_EQ(run({"desk-config", "--config", keyless, "--server", "http://h:1"}, &out), 1);
    EXPECT_TRUE(out.contains(QStringLiteral("no valid Security/ParamCipherKey"))) << out.toStdString();
}

// Makes the changes through the commands, then opens the same database with Server in this process
// to see that they have taken effect there.
TEST_F(Cli, PasswdAndSetParamChangeWhatTheServerUses)
{
    ASSERT_EQ(run({"init", "--db", m_db, "--demo"}), 0);
    QString out;
    // The password comes on standard input with a line break at its end. The login below uses it
    // without one, so passwd must cut it off.
    ASSERT_EQ(run({"passwd", "--db", m_db, "--user", "2"}, &out, "new secret\n"), 0) << out.toStdString();
    EXPECT_EQ(run({"passwd", "--db", m_db, "--user", "9"}, &out, "x\n"), 1);
    // The review switched off through an enciphered value.
    ASSERT_EQ(run({"set-param", "--db", m_db, "--fund", "0", "--code", "fhsz_hlztzplszsffh", "--value", "0",
                   "--encrypt-mode", "2"}, &out), 0) << out.toStdString();
    // 7 is not a mode set-param accepts, which makes it a command line mistake and not a failure
    // of the store.
    EXPECT_EQ(run({"set-param", "--db", m_db, "--code", "A", "--value", "1", "--encrypt-mode", "7"}), 2);

    ServerOptions options;
    // The parameter above was stored enciphered, so the server must be opened with the key init
    // wrote to be able to read it.
    options.paramCipherKey = QSettings(serverConfig(), QSettings::IniFormat).value("Security/ParamCipherKey").toString();
    auto server = Server::openSqlite(m_db, options);
    // The old demo password must stop working, not merely the new one start to.
    EXPECT_FALSE(server->login(2, QStringLiteral("2")).ok);
    const LoginResult login = server->login(2, QStringLiteral("new secret"));
    ASSERT_TRUE(login.ok);
    // A result of 0 or more means success. This adds the row that the list below is searched for,
    // so the test cannot go on without it.
    ASSERT_GE(server->call(login.token, QStringLiteral("Divrin_Add"),
                           QStringLiteral("<Param Verify=\"1\" ztbh=\"5\" zqnm=\"10013\" sfzt=\"0\" ztms=\"\" ztrq=\"\" />")).result, 0);
    const CallResult list = server->call(login.token, QStringLiteral("Divrin_List"),
                                         QStringLiteral("<Param Verify=\"1\" ztbh=\"5\" sclb=\"3\"/>"));
    auto rs = data::AdoXml::read(list.rowset);
    ASSERT_TRUE(rs);
    // Narrows the rowset to the row just added. recordCount() then counts the rows that pass the
    // filter, so the 1 also rules out a double entry.
    rs->setFilter(QStringLiteral("l_zqnm=10013"));
    rs->moveFirst();
    ASSERT_EQ(rs->recordCount(), 1);
    // With the review switched off, the new row must carry 0 here; this shows that the enciphered
    // value was read back properly.
    EXPECT_EQ(rs->value(QStringLiteral("l_xgbz")).toInt(), 0);
}

// The files are first opened up to 0644, so that the 0600 found later can only come from serve
// tightening them at its start, not from init.
TEST_F(Cli, ServeKeepsTheDatabaseItsJournalAndTheKeyToTheirOwner)
{
    ASSERT_EQ(run({"init", "--db", m_db, "--demo"}), 0);
    // Copied in by hand, readable by all.
    for (const QString &file : {m_db, serverConfig()})
        ASSERT_EQ(::chmod(file.toLocal8Bit().constData(), 0644), 0);
    QProcess serve;
    const int port = startServe(serve, {"--quiet"});
    ASSERT_GT(port, 0);
    httplib::Client client("127.0.0.1", port);
    ASSERT_FALSE(loginToken(client, "1", "1").empty());   // a write: the journal files are there
    // Checked while the server runs, because SQLite removes the -wal and -shm files when the last
    // connection closes in order.
    for (const QString &file : {m_db, m_db + "-wal", m_db + "-shm", serverConfig()}) {
        struct stat st {};
        ASSERT_EQ(::stat(file.toLocal8Bit().constData(), &st), 0) << file.toStdString();
        EXPECT_EQ(st.st_mode & 0777, 0600u) << file.toStdString();
    }
    serve.terminate();
    ASSERT_TRUE(serve.waitForFinished(10000));
}

// Walks through a whole session step by step, without startServe(), so that a failure names the
// very step: start, address line, login, call, stop.
TEST_F(Cli, ServeAnswersOnALoopbackPortAndStopsOnTerm)
{
    ASSERT_EQ(run({"init", "--db", m_db, "--demo"}), 0);
    QProcess serve;
    serve.start(QStringLiteral(DIVRIN_SERVER_BIN), {"serve", "--db", m_db, "--listen", "127.0.0.1:0", "--quiet"});
    ASSERT_TRUE(serve.waitForStarted());
    ASSERT_TRUE(serve.waitForReadyRead(10000));
    const QString line = QString::fromLocal8Bit(serve.readLine());
    // Stricter than startServe(): without a certificate the line has to say http, not https.
    const auto match = QRegularExpression(QStringLiteral("listening on http://127.0.0.1:(\\d+)")).match(line);
    ASSERT_TRUE(match.hasMatch()) << line.toStdString();

    httplib::Client client("127.0.0.1", match.captured(1).toInt());
    auto res = client.Post("/login", httplib::Params{{"user", "1"}, {"password", "1"}});
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    const std::string token = res->body.substr(res->body.find("token=\"") + 7, 64);
    // The token travels in the Authorization header, and the parameters are the XML body of the
    // request.
    res = client.Post("/call/Divrin_List", httplib::Headers{{"Authorization", "Bearer " + token}},
                      R"(<Param Verify="1" ztbh="1" sclb="3"/>)", "text/xml");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_NE(res->body.find("<xml"), std::string::npos);

    // On Unix terminate() sends SIGTERM.
    serve.terminate();
    ASSERT_TRUE(serve.waitForFinished(10000));
    // A process killed by the signal itself would be reported as CrashExit. NormalExit together
    // with code 0 shows that serve handled the signal and shut down in order.
    EXPECT_EQ(serve.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(serve.exitCode(), 0);
}

// The access log tells each request's result and outcome; the server's own lines (a store
// failure among them) are one line each, with time and level, and JSON under --log-format json.
TEST_F(Cli, EveryRequestGivesOneAccessLineWithItsOutcomeAndNoSecrets)
{
    // A password with a text of its own, so that it can be searched for in the log; the default
    // "2" would be found in many harmless places.
    ASSERT_EQ(run({"init", "--db", m_db, "--demo", "--password", "pa55word"}), 0);
    for (const char *format : {"text", "json"}) {
        // Every format gets a copy of its own, since the run below drops a table from it.
        const QString db = m_dir.filePath(QStringLiteral("%1.db").arg(QLatin1StringView(format)));
        ASSERT_TRUE(QFile::copy(m_db, db));
        QProcess serve;
        const int port = startServe(serve, {"--log-format", format}, db);
        ASSERT_GT(port, 0);
        // The start line must follow the chosen format too, so in JSON mode it has to parse as a
        // whole.
        if (std::string(format) == "json") {
            EXPECT_EQ(QJsonDocument::fromJson(m_listening.toUtf8()).object().value(u"level").toString(), QStringLiteral("info"))
                << m_listening.toStdString();
        }
        httplib::Client client("127.0.0.1", port);
        const std::string token = loginToken(client, "2", "pa55word");
        ASSERT_FALSE(token.empty());
        EXPECT_TRUE(loginToken(client, "3", "wrong").empty());
        const httplib::Headers bearer{{"Authorization", "Bearer " + token}};
        // The value in the body is one no log line may repeat. The call is answered with status
        // 200 but result -1, which gives the refused outcome checked below.
        auto res = client.Post("/call/Divrin_Item", bearer, R"(<Param bh="SECRETVALUE"/>)", "text/xml");
        ASSERT_TRUE(res);
        // The token in the query shows whether the log drops the query: the line must have the
        // status right after /health.
        ASSERT_TRUE(client.Get("/health?token=" + token));
        // A store that fails under a call: its table gone behind the server's back.
        sqlite3 *raw = nullptr;
        ASSERT_EQ(sqlite3_open(db.toUtf8().constData(), &raw), SQLITE_OK);
        // Done over a second connection while the server keeps its own open, so the failure comes
        // in the middle of its work and not at start-up.
        ASSERT_EQ(sqlite3_exec(raw, "DROP TABLE divrin_pending", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
        res = client.Post("/call/Divrin_List", bearer, R"(<Param Verify="1" ztbh="1" sclb="3"/>)", "text/xml");
        ASSERT_TRUE(res);
        // The client gets a general message; the name of the missing table belongs in the server's
        // log, where it is looked for below.
        EXPECT_NE(res->body.find("服务器内部错误"), std::string::npos) << res->body;
        serve.terminate();
        ASSERT_TRUE(serve.waitForFinished(10000));
        // Read after the process has ended, so that the lines written during the stop are
        // included.
        const QStringList lines = QString::fromUtf8(serve.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
        const std::string all = lines.join(u'\n').toStdString();
        // A line is written when its answer has gone, which on separate connections need not
        // be in the order of the requests.
        const auto line = [&lines](const char *part) {
            for (const QString &l : lines) {
                if (l.contains(QLatin1StringView(part)))
                    return l;
            }
            return QString();
        };
        // Holds for both formats, so it comes before the two part ways.
        for (const QString &l : lines) {
            EXPECT_FALSE(l.contains(QString::fromStdString(token)));
            EXPECT_FALSE(l.contains(u"pa55word"));
            EXPECT_FALSE(l.contains(u"SECRETVALUE"));
        }
        if (std::string(format) == "text") {
            // Anchored at both ends, so a field added, dropped or moved in the line breaks the
            // match. A successful login has no call result and shows "-", while the refused ones
            // below show -1.
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\S+Z 127\\.0\\.0\\.1 user=2 POST /login 200 "
                                                          "\\d+\\.\\d\\dms \\d+B result=- ok$"))
                            .match(line("user=2 POST /login")).hasMatch()) << all;
            EXPECT_TRUE(line("user=3 POST /login").contains(u" 401 ")) << all;
            EXPECT_TRUE(line("user=3 POST /login").endsWith(u" result=-1 refused")) << all;
            EXPECT_TRUE(line("Divrin_Item").contains(u" user=2 POST /call/Divrin_Item 200 ")) << all;
            // Status 200 alone does not tell whether a call went through. "refused" marks a call
            // turned down by the rules, "error" one that broke on the store.
            EXPECT_TRUE(line("Divrin_Item").endsWith(u" result=-1 refused")) << all;
            EXPECT_TRUE(line("Divrin_List").endsWith(u" result=-1 error")) << all;
            EXPECT_TRUE(line("/health").contains(u" user=- GET /health 200 ")) << all;
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\S+Z divrin-server: error: store error: .*divrin_pending"))
                            .match(line("store error")).hasMatch()) << all;
            EXPECT_TRUE(line("stopping on SIGTERM").contains(u"divrin-server: info: ")) << all;
            // The text format is done; what follows reads the lines as JSON.
            continue;
        }
        // Both kinds of line, access lines and the server's own, must be JSON objects with a time
        // in UTC, so that one reader can take them all.
        for (const QString &l : lines) {
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(l.toUtf8(), &error);
            EXPECT_TRUE(doc.isObject()) << "not a JSON object: " << l.toStdString();
            EXPECT_TRUE(doc.object().value(u"time").toString().endsWith(u'Z')) << l.toStdString();
        }
        const QJsonObject call = QJsonDocument::fromJson(line("Divrin_Item").toUtf8()).object();
        EXPECT_EQ(call.value(u"address").toString(), QStringLiteral("127.0.0.1"));
        // toInt() gives 0 for a string, so a number written in quotes would fail here and in the
        // checks of status and result below.
        EXPECT_EQ(call.value(u"operator").toInt(), 2);
        EXPECT_EQ(call.value(u"method").toString(), QStringLiteral("POST"));
        EXPECT_EQ(call.value(u"path").toString(), QStringLiteral("/call/Divrin_Item"));
        EXPECT_EQ(call.value(u"status").toInt(), 200);
        EXPECT_EQ(call.value(u"result").toInt(), -1);
        EXPECT_EQ(call.value(u"outcome").toString(), QStringLiteral("refused"));
        // Size and duration vary from run to run, so only their kind and sign are checked.
        EXPECT_GT(call.value(u"bytes").toInt(), 0);
        EXPECT_TRUE(call.value(u"ms").isDouble());
        // Found by operator, because two lines have the path /login. The search text has no space
        // after the colon, so it relies on compact JSON.
        const QJsonObject failedLogin = QJsonDocument::fromJson(line("\"operator\":3").toUtf8()).object();
        EXPECT_EQ(failedLogin.value(u"path").toString(), QStringLiteral("/login")) << all;
        EXPECT_EQ(failedLogin.value(u"outcome").toString(), QStringLiteral("refused")) << all;
        const QJsonObject failedCall = QJsonDocument::fromJson(line("Divrin_List").toUtf8()).object();
        EXPECT_EQ(failedCall.value(u"outcome").toString(), QStringLiteral("error")) << all;
        // isNull() is false for a field that is missing, so the field has to be there and hold
        // null.
        EXPECT_TRUE(QJsonDocument::fromJson(line("/health").toUtf8()).object().value(u"operator").isNull());
        const QJsonObject storeError = QJsonDocument::fromJson(line("store error").toUtf8()).object();
        EXPECT_EQ(storeError.value(u"level").toString(), QStringLiteral("error")) << all;
        EXPECT_TRUE(storeError.value(u"message").toString().contains(u"divrin_pending")) << all;
    }
}

// With Server/AccessLog the access lines go to that file, and SIGHUP opens it again after a
// rotation moved it; the server's own lines stay on standard error.
TEST_F(Cli, AccessLogGoesToItsFileAndIsReopenedOnHangUp)
{
    ASSERT_EQ(run({"init", "--db", m_db, "--demo"}), 0);
    const QString log = m_dir.filePath(QStringLiteral("access.log"));
    // Written to the file at the end of this statement, before serve starts and reads it.
    QSettings(serverConfig(), QSettings::IniFormat).setValue(QStringLiteral("Server/AccessLog"), log);
    QProcess serve;
    const int port = startServe(serve, {"--config", serverConfig()});
    ASSERT_GT(port, 0);
    httplib::Client client("127.0.0.1", port);
    // A file that cannot be opened reads as empty, so waiting can begin before the server has
    // created it.
    const auto read = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    // The line of a request is written once its answer has gone: wait for it.
    const auto waitForLines = [&](const QString &path, int lines) {
        // Looks up to 200 times, 10 ms apart, so for about 2 seconds. After that it returns what
        // is there, and the caller's check fails instead of the test hanging.
        for (int i = 0; i < 200 && read(path).count(u'\n') < lines; ++i)
            QThread::msleep(10);
        return read(path);
    };
    ASSERT_TRUE(client.Get("/health"));
    EXPECT_EQ(waitForLines(log, 1).count(u"GET /health 200"), 1);

    // Renaming does not affect a file that is already open: the server goes on writing to the
    // moved one until SIGHUP makes it open the configured path again.
    ASSERT_TRUE(QFile::rename(log, log + QStringLiteral(".1")));
    ::kill(pid_t(serve.processId()), SIGHUP);
    // Until the server has reopened, its lines still go to the moved file.
    for (int i = 0; i < 200 && !QFileInfo::exists(log); ++i)
        QThread::msleep(10);
    // Sent after the new file has appeared; a request made earlier could still be logged in the
    // moved one and upset both counts below.
    ASSERT_TRUE(client.Get("/metrics"));
    EXPECT_EQ(waitForLines(log, 1).count(u"GET /metrics 200"), 1) << read(log).toStdString();
    // The moved file keeps the single line from before the rotation; nothing was lost and nothing
    // was added to it.
    EXPECT_EQ(read(log + QStringLiteral(".1")).count(u'\n'), 1);
    serve.terminate();
    ASSERT_TRUE(serve.waitForFinished(10000));
    EXPECT_EQ(serve.exitCode(), 0);
    const QString errors = QString::fromUtf8(serve.readAllStandardError());
    // Access lines must go to one place, not to standard error as well.
    EXPECT_FALSE(errors.contains(u"GET /")) << errors.toStdString();
    EXPECT_TRUE(errors.contains(u"info: access log reopened")) << errors.toStdString();
    EXPECT_TRUE(errors.contains(u"info: stopped")) << errors.toStdString();
}

// A configuration file that is not there or cannot be read is named as such, for every command
// that reads it; a start-up failure under --log-format json is a JSON line too.
TEST_F(Cli, AMissingOrUnreadableConfigurationFileIsSaid)
{
    ASSERT_EQ(run({"init", "--db", m_db, "--demo"}), 0);
    const QString missing = m_dir.filePath(QStringLiteral("nowhere.conf"));
    QString out;
    // In the third case --db and --listen are given too, yet a configuration file named on the
    // command line must exist all the same.
    for (const QStringList &args : {QStringList{"serve", "--config", missing},
                                    QStringList{"check", "--config", missing},
                                    QStringList{"serve", "--db", m_db, "--listen", "127.0.0.1:0", "--config", missing}}) {
        EXPECT_EQ(run(args, &out), 1) << args.join(u' ').toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("the configuration file %1 does not exist").arg(missing))) << out.toStdString();
    }
    // A folder exists but cannot be read as a file. This works for root as well, whom a file
    // without read permission would not stop.
    const QString folder = m_dir.filePath(QStringLiteral("folder.conf"));
    ASSERT_TRUE(QDir().mkdir(folder));
    EXPECT_EQ(run({"serve", "--config", folder}, &out), 1);
    EXPECT_TRUE(out.contains(QStringLiteral("the configuration file %1 cannot be read").arg(folder))) << out.toStdString();

    // Holds the port, so that the second serve fails when it tries to listen. It is not stopped by
    // hand; the QProcess destructor kills it at the end of the test.
    QProcess blocker;
    const int port = startServe(blocker, {"--quiet"});
    ASSERT_GT(port, 0);
    EXPECT_EQ(run({"serve", "--db", m_db, "--listen", QStringLiteral("127.0.0.1:%1").arg(port), "--log-format", "json"}, &out), 1);
    // `out` holds both streams, so no line of either may be plain text. Text that is not JSON
    // parses to an empty object.
    for (const QString &line : out.split(u'\n', Qt::SkipEmptyParts)) {
        const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
        EXPECT_FALSE(object.isEmpty()) << line.toStdString();
    }
    EXPECT_TRUE(out.contains(u"\"level\":\"error\"")) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("cannot listen on 127.0.0.1:%1").arg(port))) << out.toStdString();
}

// Under a service manager (NOTIFY_SOCKET, WATCHDOG_USEC, as systemd sets them for Type=notify
// and WatchdogSec) serve says READY=1 once it listens, feeds the watchdog at half its interval
// and says STOPPING=1 on SIGTERM.
TEST_F(Cli, ServeTellsTheServiceManagerItIsReadyAliveAndStopping)
{
    ASSERT_EQ(run({"init", "--db", m_db, "--demo"}), 0);
    const QString path = m_dir.filePath(QStringLiteral("notify"));
    // A datagram socket keeps message borders, so one recv() gives one message, and it queues what
    // arrives while nobody is reading.
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a small fixed array. Strictly less leaves room for the closing zero that
    // strcpy() writes, so this check must come before the copy.
    ASSERT_LT(std::size_t(path.toLocal8Bit().size()), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.toLocal8Bit().constData());
    // Bound before serve starts; otherwise READY=1 would have nowhere to go.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    // 100000 microseconds, so recv() returns after at most 0.1 seconds without a message and
    // receive() can look at its deadline again.
    const timeval timeout{0, 100000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    // The messages that came within `ms`.
    const auto receive = [fd](int ms) {
        QStringList messages;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            char buffer[512];
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got > 0)
                messages += QString::fromUtf8(buffer, int(got)).split(u'\n', Qt::SkipEmptyParts);
        }
        return messages;
    };

    QProcess serve;
    // setProcessEnvironment() replaces the child's whole environment, so it starts from a copy of
    // the present one; FUNDHOST_CONFIG and the rest would otherwise be missing.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NOTIFY_SOCKET"), path);
    // In microseconds: 0.2 seconds, so the watchdog is due every 0.1 seconds.
    environment.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("200000"));
    serve.setProcessEnvironment(environment);
    ASSERT_GT(startServe(serve, {"--quiet"}), 0);
    const QStringList running = receive(1000);
    ASSERT_FALSE(running.isEmpty());
    // First in the list, so no watchdog message may come before the server says it is ready.
    EXPECT_EQ(running.first(), QStringLiteral("READY=1")) << running.join(u' ').toStdString();
    // About 10 would fit into the 1000 ms; asking for 5 leaves room for a slow machine.
    EXPECT_GE(running.count(QStringLiteral("WATCHDOG=1")), 5) << running.join(u' ').toStdString();   // every 100 ms
    EXPECT_FALSE(running.contains(QStringLiteral("STOPPING=1")));
    serve.terminate();
    ASSERT_TRUE(serve.waitForFinished(10000));
    EXPECT_EQ(serve.exitCode(), 0);
    // The message stays queued in the socket after its sender has ended, so it can be fetched now.
    EXPECT_TRUE(receive(300).contains(QStringLiteral("STOPPING=1")));
    ::close(fd);
}

// The commands run beside a live server and share nothing with it but the database, so a session
// they end must be turned away on its very next request.
TEST_F(Cli, PasswdEndsTheOperatorsSessionsAndSessionsListsAndRevokesThem)
{
    ASSERT_EQ(run({"init", "--db", m_db, "--demo"}), 0);
    QProcess serve;
    const int port = startServe(serve, {"--quiet"});
    ASSERT_GT(port, 0);
    httplib::Client client("127.0.0.1", port);
    // Both sessions must exist before the list is printed, as its lines are counted.
    const std::string two = loginToken(client, "2", "2"), one = loginToken(client, "1", "1");
    ASSERT_FALSE(two.empty());
    // Makes a call with the token and gives the HTTP status: 200 while the session lives, 401 once
    // it has ended, 0 when no answer came.
    const auto status = [&](const std::string &token) {
        auto res = client.Post("/call/Host_Context", httplib::Headers{{"Authorization", "Bearer " + token}}, "", "text/xml");
        return res ? res->status : 0;
    };
    QString out;
    ASSERT_EQ(run({"sessions", "--db", m_db}, &out), 0) << out.toStdString();
    // Three line breaks: one heading line and one line for each of the two sessions.
    EXPECT_EQ(out.count(u'\n'), 3) << out.toStdString();
    // The leading line break in the pattern means the row cannot be the first line. The last
    // column is 8 hexadecimal digits, far short of the 64 characters of a token, and the check
    // below makes sure the token itself is not printed.
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("\n2\t\\S+\t\\S+\t127.0.0.1\t[0-9a-f]{8}\n"))))
        << out.toStdString();
    EXPECT_FALSE(out.contains(QString::fromStdString(two)));

    ASSERT_EQ(run({"passwd", "--db", m_db, "--user", "2"}, &out, "another secret\n"), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(u"1 session(s) ended")) << out.toStdString();
    EXPECT_EQ(status(two), 401);
    // Changing the password of operator 2 must not end the session of operator 1.
    EXPECT_EQ(status(one), 200);
    ASSERT_EQ(run({"sessions", "--db", m_db, "--revoke", "1"}, &out), 0);
    EXPECT_TRUE(out.contains(u"1 session(s) of operator 1 ended")) << out.toStdString();
    EXPECT_EQ(status(one), 401);
    EXPECT_EQ(run({"sessions", "--db", m_db, "--revoke", "x"}), 2);
    serve.terminate();
    ASSERT_TRUE(serve.waitForFinished(10000));
}

// init, passwd, set-param and serve on a PostgreSQL database named by its URL; the URL's
// password never appears in what the program prints.
TEST_F(Cli, EveryCommandTakesAPostgresUrl)
{
    const testsupport::PgCluster &cluster = testsupport::sharedCluster();
    const QString name = cluster.createDatabase();
    // The password is added so that it can be searched for in the output, of successful commands
    // and refused ones alike.
    const QString url = cluster.url(name) + QStringLiteral("&password=not-to-be-shown");
    // A URL has no folder for a configuration to lie in, so the file is named with --config.
    // passwd below does without it.
    const QString config = m_dir.filePath(QStringLiteral("pg.conf"));
    QString out;
    ASSERT_EQ(run({"init", "--db", url, "--demo", "--config", config}, &out), 0) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("not-to-be-shown"))) << out.toStdString();
    // As with a database file, a second init must refuse; here it is the schema already present
    // that stops it.
    EXPECT_EQ(run({"init", "--db", url, "--config", config}, &out), 1);
    EXPECT_TRUE(out.contains(QStringLiteral("already holds a settings schema"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("not-to-be-shown"))) << out.toStdString();
    ASSERT_EQ(run({"passwd", "--db", url, "--user", "2"}, &out, "pg secret 22\n"), 0) << out.toStdString();
    ASSERT_EQ(run({"set-param", "--db", url, "--code", "FHSZ_ZTRQTS", "--value", "7", "--config", config}, &out), 0)
        << out.toStdString();

    QProcess serve;
    const int port = startServe(serve, {"--config", config, "--quiet"}, url);
    ASSERT_GT(port, 0);
    httplib::Client client("127.0.0.1", port);
    const std::string token = loginToken(client, "2", "pg secret 22");
    ASSERT_FALSE(token.empty());
    // The default sent along is 0 while set-param stored 7, so the 7 looked for is not an echo of
    // the request.
    auto res = client.Post("/call/Get_Account_SysParam", httplib::Headers{{"Authorization", "Bearer " + token}},
                      R"(<Param FundID="0" Param="FHSZ_ZTRQTS" Default="0" Desc=""/>)", "text/xml");
    ASSERT_TRUE(res);
    EXPECT_NE(res->body.find("7"), std::string::npos) << res->body;
    serve.terminate();
    ASSERT_TRUE(serve.waitForFinished(10000));

    // A database of a newer schema than this program knows is refused, with the reason.
    divrin::server::testing::execSql(url, "UPDATE schema_version SET l_version = l_version + 1");
    EXPECT_EQ(run({"serve", "--db", url, "--listen", "127.0.0.1:0", "--config", config}, &out), 1);
    EXPECT_TRUE(out.contains(QStringLiteral("newer than the version"))) << out.toStdString();
    // Comes last, because PostgreSQL does not drop a database that still has connections.
    cluster.dropDatabase(name);
}

TEST_F(Cli, ServeSpeaksTlsWithTheCertificateItIsGiven)
{
    // The certificates are made anew in the test's directory; `error` is empty when that worked.
    const testsupport::TestCertificates certs = testsupport::makeTestCertificates(m_dir.path());
    ASSERT_TRUE(certs.error.isEmpty()) << certs.error.toStdString();
    ASSERT_EQ(run({"init", "--db", m_db, "--demo"}), 0);
    QProcess serve;
    const int port = startServe(serve, {"--quiet", "--tls-cert", certs.serverCert, "--tls-key", certs.serverKey});
    ASSERT_GT(port, 0);
    httplib::SSLClient client("127.0.0.1", port);
    // The client trusts the test authority and verifies against it, so an answer shows that the
    // server presented the certificate it was given.
    client.set_ca_cert_path(certs.caCert.toStdString());
    client.enable_server_certificate_verification(true);
    auto res = client.Post("/login", httplib::Params{{"user", "1"}, {"password", "1"}});
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
    // Plain HTTP gets no answer from it.
    httplib::Client plain("127.0.0.1", port);
    // A TLS server may just wait for a proper handshake; 3 seconds keep the test from waiting long
    // for an answer that is not to come.
    plain.set_read_timeout(3, 0);
    auto refused = plain.Post("/login", httplib::Params{{"user", "1"}, {"password", "1"}});
    // A broken connection and an error status are both fine, as long as the login does not
    // succeed.
    EXPECT_TRUE(!refused || refused->status != 200);
    serve.terminate();
    ASSERT_TRUE(serve.waitForFinished(10000));

    QString out;
    // A certificate without its key is a command line mistake and gives 2. A key file passed as
    // the certificate is a complete command whose contents do not fit, so it fails at start-up
    // with 1.
    EXPECT_EQ(run({"serve", "--db", m_db, "--listen", "127.0.0.1:0", "--tls-cert", certs.serverCert}, &out), 2);
    EXPECT_EQ(run({"serve", "--db", m_db, "--listen", "127.0.0.1:0", "--tls-cert", certs.serverKey, "--tls-key",
                   certs.serverKey}, &out), 1);
    EXPECT_TRUE(out.contains(u"cannot listen")) << out.toStdString();
}

TEST_F(Cli, CommandLineMistakesGiveUsage)
{
    QString out;
    EXPECT_EQ(run({}, &out), 2);
    // Neither --listen nor a configuration that could supply the address: a usage mistake, and the
    // message must name the option.
    EXPECT_EQ(run({"serve", "--db", m_db}, &out), 2);
    EXPECT_TRUE(out.contains(QStringLiteral("--listen")));
    EXPECT_EQ(run({"frobnicate", "--db", m_db}, &out), 2);
    EXPECT_EQ(run({"serve", "--db", m_db, "--listen", "127.0.0.1:0"}, &out), 1);   // no database there
    // serve must not set up a database of its own. An empty file at that path is accepted, one
    // with content is not.
    EXPECT_FALSE(QFileInfo::exists(m_db) && QFileInfo(m_db).size() > 0);
}

// The transport runs the server's code inside the calling process, without port or password; the
// operator number is enough.
TEST_F(Cli, EmbeddedTransportSeedsANewDatabaseAndCallsInProcess)
{
    QString error;
    auto transport = EmbeddedTransport::open(m_db, 1, &error);
    ASSERT_TRUE(transport) << error.toStdString();
    EXPECT_EQ(transport->userName(), QStringLiteral("张三"));
    // Unlike init without --desk-config, opening a new database this way does write the key into
    // the host configuration.
    EXPECT_FALSE(QSettings(m_hostConfig, QSettings::IniFormat).value("Security/ParamCipherKey").toString().isEmpty());

    zkfa::CallReply reply = transport->call(QStringLiteral("Divrin_List"), QStringLiteral("<Param Verify=\"1\" ztbh=\"1\" sclb=\"3\"/>"));
    ASSERT_GE(reply.result, 0) << reply.error.toStdString();
    auto rs = data::AdoXml::read(reply.data);
    ASSERT_TRUE(rs);
    EXPECT_GT(rs->recordCount(), 0);
    // A refused call comes back as a negative result with a message, so callers must look at
    // `result` before they use `data`.
    reply = transport->call(QStringLiteral("Divrin_Del"), QStringLiteral("<Params Verify=\"1\" bh=\"x\"/>"));
    EXPECT_LT(reply.result, 0);
    EXPECT_FALSE(reply.error.isEmpty());

    // The object outlives its session: calls after logout() are still answered, but with a
    // refusal.
    transport->logout();
    reply = transport->call(QStringLiteral("Host_Context"), QString());
    EXPECT_LT(reply.result, 0);

    // A second new database keeps the host's key, so the module's key fits both.
    const QString key = QSettings(m_hostConfig, QSettings::IniFormat).value("Security/ParamCipherKey").toString();
    // The returned transport is a temporary, gone at the end of the statement; what counts here
    // are the configurations it leaves behind.
    ASSERT_TRUE(EmbeddedTransport::open(m_dir.filePath(QStringLiteral("second/demo.db")), 1, &error)) << error.toStdString();
    EXPECT_EQ(QSettings(m_hostConfig, QSettings::IniFormat).value("Security/ParamCipherKey").toString(), key);
    // The new server configuration takes over the host's key instead of making its own, so both
    // files must agree.
    EXPECT_EQ(QSettings(m_dir.filePath(QStringLiteral("second/divrin-server.conf")), QSettings::IniFormat)
                  .value("Security/ParamCipherKey").toString(), key);

    // An existing database is opened as it is; an unknown operator is refused.
    auto again = EmbeddedTransport::open(m_db, 2, &error);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->userId(), 2);
    // Gives a null pointer, with the refused operator's number in the error text.
    EXPECT_FALSE(EmbeddedTransport::open(m_db, 9, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("9")));
}

} // namespace
