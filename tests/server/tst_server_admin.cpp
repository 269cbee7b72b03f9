// Administration of a production deployment through the divrin-server program, on both
// stores: init without the demo, operators, books, rights, load, the audit, and the four-eyes
// flow over HTTP on a database made only with these commands.
#include <pwd.h>
#include <unistd.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <httplib.h>
#include <xlsxwriter.h>

#include "pgcluster.h"
#include "serverfixture.h"

using namespace divrin::server;
using namespace divrin::server::testing;

namespace {

// What one run of the program left behind: its exit code, and its standard output followed by its
// standard error in one string, so a test finds a report or an error text in the same place.
struct Outcome
{
    int code = -1;
    QString out;
};

// The fixture keeps no server object and no open connection. Each command is a separate process,
// so the only state passed from one to the next is the database m_db, the configuration file and
// whatever the test writes under m_dir. It starts without the demo data of ServerTest, because
// these tests show what init and the commands after it create.
class Admin : public ::testing::TestWithParam<StoreKind>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Child processes inherit this variable, so a desk configuration would be written under
        // the test's own folder and not in the home of whoever runs the tests. The init test
        // relies on it to show that no such file appears.
        qputenv("FUNDHOST_CONFIG", path("desk/fundhost.conf").toUtf8());
        m_db = newDatabase();
    }

    // SQLite files go when m_dir is destroyed. Databases in the shared cluster outlive the test
    // process, so each one that newDatabase made is dropped by name here.
    void TearDown() override
    {
        for (const QString &name : m_pgDatabases)
            testsupport::sharedCluster().dropDatabase(name);
    }

    // An empty database of the test's store: a new file path or a new PostgreSQL database.
    QString newDatabase()
    {
        // The PostgreSQL database exists already but is made without the demo template. For SQLite
        // only a path is chosen.
        if (GetParam() == StoreKind::Postgres) {
            m_pgDatabases.push_back(testsupport::sharedCluster().createDatabase());
            return testsupport::sharedCluster().url(m_pgDatabases.back());
        }
        // The counter gives each call a folder of its own, db1/divrin.db, then db2/divrin.db.
        // Neither the folder nor the file is made here; the init run that follows has to create
        // them.
        return path(QStringLiteral("db%1/divrin.db").arg(++m_files));
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString path(const char *name) const { return path(QString::fromUtf8(name)); }

    // Runs the program to its end and gives what it left. The input is the whole of its standard
    // input, which is how the tests hand over passwords, so they do not appear among the
    // arguments. A run that takes more than 60 seconds fails the test.
    static Outcome runProgram(const QStringList &args, const QByteArray &input = {}, const QString &sudoUser = {})
    {
        QProcess p;
        // Only a run that pretends to come from sudo gets an environment of its own, a copy of the
        // current one plus SUDO_USER. The other runs inherit the test's environment unchanged.
        if (!sudoUser.isEmpty()) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("SUDO_USER"), sudoUser);
            p.setProcessEnvironment(env);
        }
        p.start(QStringLiteral(DIVRIN_SERVER_BIN), args);
        EXPECT_TRUE(p.waitForStarted());
        p.write(input);
        // Closing the channel gives the program an end of file after the input. Without it a
        // command that reads a password would wait for more, and with empty input it sees the end
        // at once, which the "no password" case needs.
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(60000));
        return Outcome{p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError())};
    }

    // A command on the test's database: divrin-server COMMAND [ACTION] --db DB --config FILE ARGS.
    Outcome admin(const QStringList &words, const QByteArray &input = {}, const QString &db = {},
                  const QString &sudoUser = {})
    {
        QStringList args = words;
        // The operator and book commands have an action word after the command, so their options
        // start at index 2 and those of the others at index 1. For example "operator add --id 1"
        // becomes "operator add --db DB --config FILE --id 1", and "check --deep" becomes "check
        // --db DB --config FILE --deep".
        const int at = words.value(0) == u"operator" || words.value(0) == u"book" ? 2 : 1;
        args.insert(at, QStringLiteral("--db"));
        // An empty db means the fixture's own database. The init test passes others, since it
        // makes several databases in one test.
        args.insert(at + 1, db.isEmpty() ? m_db : db);
        args.insert(at + 2, QStringLiteral("--config"));
        args.insert(at + 3, path("divrin-server.conf"));
        return runProgram(args, input, sudoUser);
    }

    // init, then operators 1 (maker) and 2 (checker) with rights on book 1 and the screen.
    void makeDeployment()
    {
        // An ASSERT that fails in this helper returns from the helper only, and the test that
        // called it goes on. The order matters: a grant is refused when its operator or book does
        // not exist yet, so both operators and the book come first.
        ASSERT_EQ(admin({"init"}).code, 0);
        Outcome r = admin({"operator", "add", "--id", "1", "--name", "张三"}, "maker-secret-1\n");
        ASSERT_EQ(r.code, 0) << r.out.toStdString();
        ASSERT_EQ(admin({"operator", "add", "--id", "2", "--name", "李四"}, "checker-secret-2\n").code, 0);
        ASSERT_EQ(admin({"book", "add", "--id", "1", "--name", "华夏现金增利账套"}).code, 0);
        for (const char *op : {"1", "2"}) {
            // Rights are kept as one sum per operator and book: maintain counts 1, delete 2 and
            // verify 4, so this grant is stored as 7. Both operators get the same rights, so when
            // a verification is refused later it is not for want of a right.
            r = admin({"grant", "--operator", op, "--book", "all", "--rights", "maintain,delete,verify"});
            ASSERT_EQ(r.code, 0) << r.out.toStdString();
            ASSERT_EQ(admin({"grant", "--operator", op, "--screen", "--rights", "maintain"}).code, 0);
        }
    }

    QString writeFile(const char *name, const QByteArray &bytes)
    {
        // Opening for writing empties an existing file, so a test can replace a file under the
        // same name. The bytes reach the disk when f is closed on return, before any command is
        // run on the path given back.
        const QString file = path(name);
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return file;
    }

    // The administration tables as text, to show that a refused command changed none of them.
    QString tables() const
    {
        // The queries are ordered because neither store promises an order of its own, and two
        // snapshots are compared as plain strings. The audit is represented by its row count,
        // which is enough to show that a refused command logged nothing. A NULL cell reads "NULL|"
        // and an empty text "|", so a change from one to the other shows as well.
        QString text;
        for (const char *sql : {"SELECT l_userid, vc_name, vc_pwhash, l_enabled, vc_directory FROM users ORDER BY 1",
                                "SELECT l_ztbh, vc_name FROM books ORDER BY 1",
                                "SELECT l_userid, l_ztbh, l_grant FROM book_grants ORDER BY 1, 2",
                                "SELECT l_userid, vc_form, l_grant FROM form_grants ORDER BY 1, 2",
                                "SELECT l_zqnm, vc_zqdm, vc_zqjc, l_zqlb, l_sclb, l_hblx FROM securities ORDER BY 1",
                                "SELECT COUNT(*) FROM audit_log"}) {
            for (const auto &row : rawRows(m_db, sql)) {
                for (const auto &cell : row)
                    text += QString::fromStdString(cell.value_or("NULL")) + u'|';
                text += u'\n';
            }
        }
        return text;
    }

    // Runs the audit command and parses its output. Since Outcome joins both output streams, any
    // extra text on standard error would make the parse fail and give an empty array, which the
    // callers' size checks then catch.
    QJsonArray auditRows(const QStringList &extra = {})
    {
        const Outcome r = admin(QStringList{"audit", "--json"} + extra);
        EXPECT_EQ(r.code, 0) << r.out.toStdString();
        return QJsonDocument::fromJson(r.out.toUtf8()).array();
    }

    // Holds the configuration file, the SQLite databases and the files to load, and removes them
    // all when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_db;
    // Names of the cluster databases made by newDatabase, for TearDown to drop.
    std::vector<QString> m_pgDatabases;
    int m_files = 0;
};

TEST_P(Admin, InitMakesAProductionDatabaseWithTheReviewOnUnlessTurnedOff)
{
    struct Case
    {
        QStringList options;
        const char *review;
    };
    // Declared outside the loop because the passwd check at the end needs the database of the last
    // case, which has been initialised but has no operators.
    QString db;
    for (const Case &c : {Case{{}, "1"}, Case{{"--review", "on"}, "1"}, Case{{"--review", "off"}, "0"}}) {
        db = newDatabase();
        const Outcome r = admin(QStringList{"init"} + c.options, {}, db);
        ASSERT_EQ(r.code, 0) << r.out.toStdString();
        // Exactly one row is wanted: a missing parameter or a second one would leave the review
        // setting unclear. A NULL value would fail the comparison below too, since an empty
        // optional equals no text.
        const RawRows review = rawRows(db, "SELECT vc_csz FROM sys_params WHERE vc_csdm = 'FHSZ_HLZTZPLSZSFFH'");
        ASSERT_EQ(review.size(), 1u);
        EXPECT_EQ(review[0][0], c.review);
        // The code lists of the pick lists, and nothing of the demo.
        EXPECT_EQ(rawRows(db, "SELECT COUNT(*) FROM dictionaries WHERE vc_name = '证券类别'")[0][0], "6");
        EXPECT_EQ(rawRows(db, "SELECT COUNT(*) FROM dictionaries WHERE vc_name = '交易市场'")[0][0], "4");
        for (const char *sql : {"SELECT COUNT(*) FROM users", "SELECT COUNT(*) FROM books", "SELECT COUNT(*) FROM securities",
                                "SELECT COUNT(*) FROM divrin_set", "SELECT COUNT(*) FROM book_grants"})
            EXPECT_EQ(rawRows(db, sql)[0][0], "0") << sql;
    }
    // The database is new, so the value "maybe" is the only thing to refuse. Exit code 2 marks a
    // command line that is not understood, against 1 for a command that was understood and
    // refused.
    EXPECT_EQ(admin({"init", "--review", "maybe"}, {}, newDatabase()).code, 2);
    // No desk configuration is written by init.
    EXPECT_FALSE(QFile::exists(path("desk/fundhost.conf")));
    // The password has 15 characters and so passes the length rule, which leaves the missing
    // operator as the reason for the refusal.
    const Outcome r = admin({"passwd", "--user", "1"}, "a-long-password\n", db);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.contains(u"operator 1 does not exist")) << r.out.toStdString();
}

TEST_P(Admin, OperatorsAreAddedChangedDisabledListedAndAudited)
{
    ASSERT_EQ(admin({"init"}).code, 0);
    // The line ends in CRLF here, as input from another system may; the command has to accept it
    // like a plain line feed.
    Outcome r = admin({"operator", "add", "--id", "7", "--name", "王五"}, "seven-secret-7\r\n");
    ASSERT_EQ(r.code, 0) << r.out.toStdString();
    // An operator tied to a directory account is added without any input, since no local password
    // is kept for one.
    r = admin({"operator", "add", "--id", "8", "--name", "赵六", "--directory-account", "zhaoliu"});
    ASSERT_EQ(r.code, 0) << r.out.toStdString();
    ASSERT_EQ(admin({"operator", "set", "--id", "7", "--name", "王五五"}).code, 0);
    r = admin({"operator", "disable", "--id", "7"});
    ASSERT_EQ(r.code, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(u"disabled")) << r.out.toStdString();

    r = admin({"operator", "list"});
    ASSERT_EQ(r.code, 0);
    // The fields are separated by tabs: the number, the name, whether the operator is enabled,
    // where the password comes from, and in the last place the rights, a dash when there are none.
    // Operator 7 shows the new name and the disabled state together.
    EXPECT_TRUE(r.out.contains(u"7\t王五五\tno\tset\t-\t-\n")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(u"8\t赵六\tyes\tdirectory:zhaoliu\t-\t-\n")) << r.out.toStdString();
    r = admin({"operator", "list", "--json"});
    const QJsonArray list = QJsonDocument::fromJson(r.out.toUtf8()).array();
    ASSERT_EQ(list.size(), 2) << r.out.toStdString();
    EXPECT_EQ(list[0]["name"].toString(), u"王五五");
    EXPECT_FALSE(list[0]["enabled"].toBool());
    EXPECT_TRUE(list[0]["passwordSet"].toBool());
    // isNull is true for a JSON null but not for a missing key, so this also shows that the key is
    // written for an operator who has not logged in yet.
    EXPECT_TRUE(list[0]["lastLogin"].isNull());
    EXPECT_EQ(list[1]["directoryAccount"].toString(), u"zhaoliu");
    EXPECT_FALSE(list[1]["passwordSet"].toBool());
    // The hash is in the table, never the password.
    EXPECT_FALSE(tables().contains(u"seven-secret-7"));

    // Run through sudo, the row names who ran sudo; SUDO_USER counts only for root.
    ASSERT_EQ(admin({"operator", "enable", "--id", "7"}, {}, {}, QStringLiteral("alice")).code, 0);
    const QJsonArray audit = auditRows();
    // Two adds, one set, one disable and one enable make five rows, oldest first. The init and
    // list runs left none.
    ASSERT_EQ(audit.size(), 5);
    const QStringList commands = {"operator add", "operator add", "operator set", "operator disable", "operator enable"};
    // The expected name is that of the effective user, because the program runs as a child with
    // the same identity as the test.
    const QString me = QString::fromLocal8Bit(getpwuid(geteuid())->pw_name);
    for (int i = 0; i < audit.size(); ++i) {
        EXPECT_EQ(audit[i]["command"].toString(), commands[i]);
        // Only the fifth run, at index 4, was given SUDO_USER. Run as root the row must say alice;
        // run as anyone else the variable is ignored and the row names the real account.
        EXPECT_EQ(audit[i]["systemUser"].toString(), i == 4 && geteuid() == 0 ? QStringLiteral("alice") : me);
        EXPECT_TRUE(QDateTime::fromString(audit[i]["time"].toString(), Qt::ISODate).isValid());
    }
    // An added operator has no earlier state, so "before" is null. The password appears in "after"
    // only as true or false.
    EXPECT_TRUE(audit[0]["before"].isNull());
    EXPECT_EQ(audit[0]["after"]["name"].toString(), u"王五");
    EXPECT_TRUE(audit[0]["after"]["password"].toBool());
    EXPECT_EQ(audit[2]["before"]["name"].toString(), u"王五");
    EXPECT_EQ(audit[2]["after"]["name"].toString(), u"王五五");
    EXPECT_TRUE(audit[3]["before"]["enabled"].toBool());
    EXPECT_FALSE(audit[3]["after"]["enabled"].toBool());
    EXPECT_EQ(auditRows({"--since", "2999-01-01"}).size(), 0);
    // The date given with --since counts as a whole day and is included, so today's date still
    // gives all five rows.
    EXPECT_EQ(auditRows({"--since", QDate::currentDate().toString(Qt::ISODate)}).size(), 5);
    EXPECT_EQ(admin({"audit", "--since", "yesterday"}).code, 2);

    // Untied from the directory, operator 8 has no password until passwd gives it one.
    ASSERT_EQ(admin({"operator", "set", "--id", "8", "--directory-account", "none"}).code, 0);
    EXPECT_TRUE(admin({"operator", "list"}).out.contains(u"8\t赵六\tyes\tnone\t-\t-\n")) << admin({"operator", "list"}).out.toStdString();
    // An empty account is refused and does not count as untying; the word "none" is the way to say
    // that.
    EXPECT_EQ(admin({"operator", "set", "--id", "8", "--directory-account", ""}).code, 1);
    // This passwd is accepted only because operator 8 was untied first. For an operator still tied
    // to a directory account the same command is refused.
    EXPECT_EQ(admin({"passwd", "--user", "8"}, "eight-secret-8\n").code, 0);

    // The rows are in the audit's chain: one changed afterwards breaks it.
    Outcome check = admin({"check", "--deep"});
    // The deep check has to pass on the untouched audit first, or the failure below would not show
    // that the edit caused it.
    EXPECT_EQ(check.code, 0) << check.out.toStdString();
    // Changes a stored row directly, past the program, so nothing recomputes the chain. The failed
    // check must name the table it concerns.
    execSql(m_db, "UPDATE audit_log SET vc_actor = 'mallory' WHERE vc_method = 'operator disable'");
    check = admin({"check", "--deep"});
    EXPECT_EQ(check.code, 1) << check.out.toStdString();
    EXPECT_TRUE(check.out.contains(u"audit_log")) << check.out.toStdString();
}

// Each refusal gives its reason and leaves every table as it was, the audit included.
TEST_P(Admin, BadAdministrationCommandsAreRefusedAndChangeNothing)
{
    makeDeployment();
    // Operator 9 exists only for the case of passwd on a directory account.
    ASSERT_EQ(admin({"operator", "add", "--id", "9", "--name", "目录", "--directory-account", "mulu"}).code, 0);
    // A command with its input, and the exit code and part of the message it must give.
    struct Case
    {
        QStringList words;
        QByteArray input;
        int code;
        const char *text;
    };
    // Code 2 goes with words or options that cannot be parsed or combined, code 1 with a
    // well-formed command that a rule or the database refuses. An unknown right such as "approve"
    // belongs to the second kind. Most refusals of a new operator use the free number 5, so an
    // existing operator cannot be the reason. "1234567890" and "longname12" have exactly 10
    // characters and so pass the length rule; they are refused for matching the ID and the name,
    // the latter without regard to case.
    const Case cases[] = {
        {{"operator", "add", "--id", "1", "--name", "重复"}, "a-long-password\n", 1, "exists already"},
        {{"operator", "add", "--id", "5", "--name", "短"}, "short\n", 1, "at least 10 characters"},
        {{"operator", "add", "--id", "1234567890", "--name", "号"}, "1234567890\n", 1, "ID or name"},
        {{"operator", "add", "--id", "5", "--name", "LongName12"}, "longname12\n", 1, "ID or name"},
        {{"operator", "add", "--id", "5", "--name", "无密码"}, "", 1, "no password"},
        {{"operator", "add", "--id", "x", "--name", "n"}, "a-long-password\n", 2, "--id"},
        {{"operator", "add", "--id", "5", "--name", "  "}, "a-long-password\n", 1, "line of text"},
        {{"operator", "set", "--id", "4", "--name", "无"}, {}, 1, "operator 4 does not exist"},
        {{"operator", "disable", "--id", "4"}, {}, 1, "operator 4 does not exist"},
        {{"operator", "frobnicate", "--id", "1"}, {}, 2, "operator add|set"},
        {{"passwd", "--user", "2"}, "short\n", 1, "at least 10 characters"},
        {{"passwd", "--user", "4"}, "a-long-password\n", 1, "operator 4 does not exist"},
        {{"passwd", "--user", "9"}, "a-long-password\n", 1, "directory account mulu"},
        {{"book", "add", "--id", "1", "--name", "重复"}, {}, 1, "exists already"},
        {{"book", "rename", "--id", "3", "--name", "无"}, {}, 1, "account book 3 does not exist"},
        {{"book", "add", "--id", "0", "--name", "零"}, {}, 2, "--id"},
        {{"grant", "--operator", "1", "--book", "1", "--rights", "maintain,approve"}, {}, 1, "no right is called \"approve\""},
        {{"grant", "--operator", "4", "--book", "1", "--rights", "verify"}, {}, 1, "operator 4 does not exist"},
        {{"grant", "--operator", "1", "--book", "3", "--rights", "verify"}, {}, 1, "account book 3 does not exist"},
        {{"grant", "--operator", "1", "--book", "1", "--screen", "--rights", "verify"}, {}, 2, "either --book"},
        {{"grant", "--operator", "1", "--book", "1"}, {}, 2, "--rights"},
        {{"revoke", "--operator", "1"}, {}, 2, "either --book"},
    };
    // Taken once, after the set-up, so its audit rows are part of the expected state. Each refused
    // command is compared with this same snapshot.
    const QString before = tables();
    for (const Case &c : cases) {
        const Outcome r = admin(c.words, c.input);
        EXPECT_EQ(r.code, c.code) << c.words.join(u' ').toStdString() << "\n" << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(c.text))) << c.words.join(u' ').toStdString() << "\n" << r.out.toStdString();
        EXPECT_EQ(tables(), before) << c.words.join(u' ').toStdString();
    }
}

TEST_P(Admin, RightsAreSetPerBookOnEveryBookAndOnTheScreen)
{
    makeDeployment();
    ASSERT_EQ(admin({"book", "add", "--id", "2", "--name", "南方天天利账套"}).code, 0);
    ASSERT_EQ(admin({"book", "rename", "--id", "2", "--name", "南方账套"}).code, 0);
    Outcome r = admin({"book", "list", "--json"});
    const QJsonArray books = QJsonDocument::fromJson(r.out.toUtf8()).array();
    ASSERT_EQ(books.size(), 2) << r.out.toStdString();
    EXPECT_EQ(books[1]["name"].toString(), u"南方账套");

    ASSERT_EQ(admin({"operator", "add", "--id", "3", "--name", "王五"}, "third-secret-3\n").code, 0);
    // The names of rights may be in Chinese or English, mixed in one list and with a space after
    // the comma. With two books on file, "all" makes two changes.
    r = admin({"grant", "--operator", "3", "--book", "all", "--rights", "维护, verify"});
    ASSERT_EQ(r.code, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(u"2 changed, 0 unchanged")) << r.out.toStdString();
    // A grant replaces what the operator had on that book and does not add to it: book 2 goes from
    // 5 to 2, not to 7.
    ASSERT_EQ(admin({"grant", "--operator", "3", "--book", "2", "--rights", "delete"}).code, 0);
    ASSERT_EQ(admin({"grant", "--operator", "3", "--screen", "--rights", "maintain,delete"}).code, 0);
    // Maintain and verify give 1 + 4 = 5 on book 1, and delete alone gives 2 on book 2. The screen
    // right below is 1 + 2 = 3.
    EXPECT_EQ(rawRows(m_db, "SELECT l_ztbh, l_grant FROM book_grants WHERE l_userid = 3 ORDER BY 1"),
              (RawRows{{"1", "5"}, {"2", "2"}}));
    EXPECT_EQ(rawRows(m_db, "SELECT vc_form, l_grant FROM form_grants WHERE l_userid = 3"), (RawRows{{"ShowDivrinForm", "3"}}));
    r = admin({"operator", "list"});
    EXPECT_TRUE(r.out.contains(u"3\t王五\tyes\tset\t-\t1:maintain,verify 2:delete screen:maintain,delete\n"))
        << r.out.toStdString();

    // The server hands them to the host as they were set.
    auto server = Server::open(m_db, ServerOptions{});
    const LoginResult login = server->login(3, QStringLiteral("third-secret-3"));
    ASSERT_TRUE(login.ok) << login.error.toStdString();
    const CallResult form = server->call(login.token, QStringLiteral("Host_FormGrant"), QStringLiteral("<Param form=\"ShowDivrinForm\"/>"));
    EXPECT_TRUE(form.rowset.contains("l_grant=\"3\"")) << form.rowset.toStdString();

    ASSERT_EQ(admin({"revoke", "--operator", "3", "--book", "1"}).code, 0);
    ASSERT_EQ(admin({"revoke", "--operator", "3", "--screen"}).code, 0);
    EXPECT_EQ(rawRows(m_db, "SELECT l_ztbh, l_grant FROM book_grants WHERE l_userid = 3"), (RawRows{{"2", "2"}}));
    EXPECT_TRUE(rawRows(m_db, "SELECT * FROM form_grants WHERE l_userid = 3").empty());
    // Book 1 was revoked before, so of the two books only book 2 has something to take away: one
    // changed, one unchanged.
    r = admin({"revoke", "--operator", "3", "--book", "all"});
    EXPECT_TRUE(r.out.contains(u"1 changed, 1 unchanged")) << r.out.toStdString();

    const QJsonArray audit = auditRows();
    // The last row belongs to book 2, the only change of the last command. It keeps the rights
    // that were taken, and its null "after" says that no grant remains.
    const QJsonObject last = audit.last().toObject();
    EXPECT_EQ(last["command"].toString(), u"revoke");
    EXPECT_EQ(last["before"]["book"].toInt(), 2);
    EXPECT_EQ(last["before"]["rights"].toString(), u"delete");
    EXPECT_TRUE(last["after"].isNull());
}

// A file with the awkward points of real exports: a UTF-8 byte order mark, one row ending in CRLF
// among others ending in a line feed, and a name in quotes with a comma inside. The HTTP test
// loads it too and needs security 10001 in market 3.
const char kSecurities[] =
    "\xEF\xBB\xBF证券内码,证券代码,证券简称,证券类别,市场类别,货币类型\n"
    "10001,000198,天弘余额货币A,4,3,1\n"
    "10002,LC0001,\"招银日日金1号,机构\",11,3,1\r\n"
    "10003,511990,华宝添益货币ETF,4,1,1\n";

TEST_P(Admin, LoadSynchronisesAllOrNothingAndReportsEachFile)
{
    ASSERT_EQ(admin({"init"}).code, 0);
    const QString securities = writeFile("securities.csv", kSecurities);
    // The books in GBK, as the accounting system writes them; the rights name the operators
    // and books loaded in the same run.
    QProcess iconv;
    iconv.start(QStringLiteral("iconv"), {"-f", "UTF-8", "-t", "GBK"});
    iconv.waitForStarted();
    iconv.write("账套编号,账套名称\n1,华夏现金增利账套\n2,南方天天利账套\n");
    iconv.closeWriteChannel();
    iconv.waitForFinished();
    const QString books = writeFile("books.csv", iconv.readAllStandardOutput());
    // Empty fields are allowed here: operator 1 has no directory account and operator 2 no state.
    const QString operators = writeFile("operators.csv", "操作员编号,操作员名称,目录账号,状态\n1,张三,,启用\n2,李四,lisi,\n");
    // The list of rights is quoted because it contains commas itself. The second row uses the
    // Chinese name for verify, stored as 4.
    const QString grants = writeFile("grants.csv", "操作员编号,账套编号,权限\n1,1,\"maintain,delete,verify\"\n2,2,复核\n");
    const QStringList all = {"load", "--securities", securities, "--books", books, "--operators", operators, "--grants", grants};

    // A dry run gives the counts of a real load and exits with 0, yet stores nothing. The grants
    // must pass although the operators and books they name are only in the other files, not in the
    // database.
    Outcome r = admin(all + QStringList{"--dry-run"});
    ASSERT_EQ(r.code, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("securities %1: 3 added, 0 changed, 0 unchanged, 0 refused").arg(securities)))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(u"dry run: nothing was changed"));
    EXPECT_TRUE(rawRows(m_db, "SELECT * FROM securities").empty());

    r = admin(all);
    ASSERT_EQ(r.code, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("books %1: 2 added, 0 changed, 0 unchanged, 0 refused").arg(books)));
    EXPECT_TRUE(r.out.contains(QStringLiteral("grants %1: 2 added").arg(grants))) << r.out.toStdString();
    // The comma inside the quotes has to stay part of the name and must not split the field.
    EXPECT_EQ(rawRows(m_db, "SELECT vc_zqjc FROM securities WHERE l_zqnm = 10002")[0][0], "招银日日金1号,机构");
    EXPECT_EQ(rawRows(m_db, "SELECT vc_name FROM books WHERE l_ztbh = 2")[0][0], "南方天天利账套");
    EXPECT_EQ(rawRows(m_db, "SELECT vc_directory FROM users WHERE l_userid = 2")[0][0], "lisi");
    EXPECT_EQ(rawRows(m_db, "SELECT l_grant FROM book_grants WHERE l_userid = 2")[0][0], "4");

    // The next day: one security renamed, one new, the others as they were; absent rows stay.
    writeFile("securities.csv", "证券内码,证券代码,证券简称,证券类别,市场类别,货币类型\n"
                                "10001,000198,天弘余额宝,4,3,1\n10002,LC0001,\"招银日日金1号,机构\",11,3,1\n"
                                "10004,000330,汇添富现金宝,4,3,1\n");
    // 10001 has a new name and counts as changed, 10002 is as before although its line end
    // differs, and 10004 is new. 10003 is absent from the file but is not deleted, which makes
    // four rows in the table.
    r = admin({"load", "--securities", securities});
    ASSERT_EQ(r.code, 0) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(u": 1 added, 1 changed, 1 unchanged, 0 refused")) << r.out.toStdString();
    EXPECT_EQ(rawRows(m_db, "SELECT COUNT(*) FROM securities")[0][0], "4");
    const QJsonObject change = auditRows().last().toObject();
    EXPECT_EQ(change["command"].toString(), u"load securities");
    EXPECT_EQ(change["after"]["zqnm"].toInt(), 10004);

    // One bad row among good ones: nothing of the run changes, and the report names each
    // refused row with its line.
    const QString bad = writeFile("bad.csv", "证券内码,证券代码,证券简称,证券类别,市场类别,货币类型\n"
                                             "10001,000198,改名,4,3,1\n"
                                             "10005,LC0009,新的,11,3,1\n"
                                             "10006,LC0010,错类,99,3,1\n"
                                             "10007,LC0011,小数,4.5,3,1\n"
                                             "10008,000330,重码,4,3,1\n"
                                             "10005,LC0012,重复,11,3,1\n"
                                             "10009,,无代码,4,3,1\n");
    const QString before = tables();
    // The books file has no bad row, but it is in the same run, so the refused securities stop it
    // as well.
    r = admin({"load", "--securities", bad, "--books", books});
    EXPECT_EQ(r.code, 1);
    // The counts still tell what the good rows would have done, though none of them was applied.
    EXPECT_TRUE(r.out.contains(QStringLiteral("securities %1: 1 added, 1 changed, 0 unchanged, 5 refused").arg(bad)))
        << r.out.toStdString();
    for (const char *line : {"line 4: 证券类别 99 is not in the code list", "line 5: 证券类别 \"4.5\" is not a whole number",
                             "line 6: 证券代码 000330 in market 3 is security 10004 already", "line 7: 证券内码 10005 is on line 3 already",
                             "line 8: 证券代码 is empty", "load refused: nothing was changed"})
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(line))) << line << "\n" << r.out.toStdString();
    EXPECT_EQ(tables(), before);
    // A dry run of a bad file exits with 1 like the real load, so a script can test a file before
    // loading it.
    r = admin({"load", "--securities", bad, "--dry-run"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(tables(), before);
}

TEST_P(Admin, LoadReadsWorkbooksAndRefusesFilesItCannotRead)
{
    ASSERT_EQ(admin({"init"}).code, 0);
    // An .xlsx with numbers as numbers, written by libxlsxwriter.
    const QString workbook = path("securities.xlsx");
    lxw_workbook *book = workbook_new(workbook.toUtf8().constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    const char *header[] = {"证券内码", "证券代码", "证券简称", "证券类别", "市场类别", "货币类型"};
    for (int c = 0; c < 6; ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), header[c], nullptr);
    // The internal number is a numeric cell and has to be read back as 10001 without a decimal
    // part. The code is written as text, since as a number 000198 would lose its leading zeros.
    worksheet_write_number(sheet, 1, 0, 10001, nullptr);
    worksheet_write_string(sheet, 1, 1, "000198", nullptr);
    worksheet_write_string(sheet, 1, 2, "天弘余额货币A", nullptr);
    worksheet_write_number(sheet, 1, 3, 4, nullptr);
    worksheet_write_number(sheet, 1, 4, 3, nullptr);
    worksheet_write_number(sheet, 1, 5, 1, nullptr);
    // Closing writes the file and frees the workbook, so book and sheet must not be used
    // afterwards and the load can only come after this.
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
    Outcome r = admin({"load", "--securities", workbook});
    ASSERT_EQ(r.code, 0) << r.out.toStdString();
    EXPECT_EQ(rawRows(m_db, "SELECT l_zqnm, vc_zqdm, l_zqlb, l_sclb, l_hblx FROM securities"),
              (RawRows{{"10001", "000198", "4", "3", "1"}}));

    // The bytes FF FE mark little-endian UTF-16. utf16() gives the code units in the order of the
    // machine, so the text agrees with the mark on a little-endian one; each unit takes two bytes,
    // hence size() * 2.
    QByteArray utf16 = QByteArray("\xFF\xFE");
    const QString text = QStringLiteral("证券内码,证券代码,证券简称,证券类别,市场类别,货币类型\n10002,X,Y,4,3,1\n");
    utf16 += QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    struct Case
    {
        const char *file;
        QByteArray bytes;
        const char *reason;
    };
    // Files refused as a whole, before any row is looked at. The header case must name all three
    // missing columns at once, not just the first. The last file begins with the signature of a
    // zip archive but holds none, so it gets as far as the workbook reader and fails there.
    const Case cases[] = {
        {"utf16.csv", utf16, "the file is not text in UTF-8 or GBK"},
        {"latin.csv", "\x80\xFF\xFE\n", "the file is in neither UTF-8 nor GBK"},
        {"columns.csv", "证券内码,证券代码,证券简称\n10002,X,Y\n", "the header has no column 证券类别, 市场类别, 货币类型"},
        {"empty.csv", "", "the file has no header row"},
        {"broken.xlsx", "PK\x03\x04 not really a zip", "cannot read the workbook"},
    };
    // Taken after the workbook was loaded, so the one security from it must survive each refusal
    // below.
    const QString before = tables();
    for (const Case &c : cases) {
        const QString file = writeFile(c.file, c.bytes);
        r = admin({"load", "--securities", file});
        EXPECT_EQ(r.code, 1) << c.file;
        EXPECT_TRUE(r.out.contains(QStringLiteral("securities %1: refused: ").arg(file) + QString::fromUtf8(c.reason)))
            << c.file << "\n" << r.out.toStdString();
    }
    r = admin({"load", "--securities", path("missing.csv")});
    EXPECT_TRUE(r.out.contains(u"cannot read the file")) << r.out.toStdString();
    // A load without any file is a mistake in the command line and not a refused file, hence code
    // 2.
    EXPECT_EQ(admin({"load"}).code, 2);
    EXPECT_EQ(tables(), before);
}

// A small client for one served port. The token is passed with each call and not kept, so the
// maker and the checker can take turns on the same object.
struct Http
{
    explicit Http(int port) : client("127.0.0.1", port) {}

    // Gives the session token after a successful login. After a refusal it gives the body instead,
    // so that a test can look for the reason, and an empty text when no response came. The callers
    // tell a token by its length of 64.
    std::string login(const char *user, const char *password, int *status = nullptr)
    {
        auto res = client.Post("/login", httplib::Params{{"user", user}, {"password", password}});
        if (status)
            *status = res ? res->status : 0;
        if (!res || res->status != 200)
            return res ? res->body : std::string();
        // The offset 7 is the length of token=" and leads to the first character of the value.
        return res->body.substr(res->body.find("token=\"") + 7, 64);
    }

    // The status and the reply of a call.
    std::pair<int, std::string> call(const std::string &token, const char *method, const std::string &body)
    {
        auto res = client.Post(std::string("/call/") + method, httplib::Headers{{"Authorization", "Bearer " + token}},
                               body, "text/xml");
        // Without a response the status is 0 and the body empty, so a check for 200 fails in the
        // ordinary way and no missing result is read.
        return res ? std::pair{res->status, res->body} : std::pair{0, std::string()};
    }

    httplib::Client client;
};

int replyResult(const std::string &body)
{
    // Expects result to be the first attribute of the reply. The number may be negative, as it is
    // for a refused call; -999 stands for a body without such a reply.
    const auto match = QRegularExpression(QStringLiteral("<Reply result=\"(-?\\d+)\"")).match(QString::fromStdString(body));
    return match.hasMatch() ? match.captured(1).toInt() : -999;
}

// The row of a record in a list reply, as attribute text.
QString listRow(const std::string &body, const QString &bh)
{
    // The closing quote after the number keeps record 1 from matching record 12. The pattern needs
    // l_bh as the first attribute of the row and gives an empty text when the record is not
    // listed.
    const auto match = QRegularExpression(QStringLiteral("<z:row l_bh=\"%1\"[^>]*>").arg(bh)).match(QString::fromStdString(body));
    return match.captured(0);
}

QString attribute(const QString &row, const char *name)
{
    // The word boundary keeps a name from matching the end of a longer one: since the underscore
    // counts as a word character, "bh" is not found inside "l_bh". A missing attribute and an
    // empty one both give an empty text.
    return QRegularExpression(QStringLiteral("\\b%1=\"([^\"]*)\"").arg(QLatin1StringView(name))).match(row).captured(1);
}

// The done-when: a database made only with the commands above runs the four-eyes flow over
// HTTP with the review on by default; a disabled operator and one of the directory are refused.
TEST_P(Admin, AProductionDatabaseRunsTheFourEyesFlowOverHttp)
{
    makeDeployment();
    ASSERT_EQ(admin({"load", "--securities", writeFile("securities.csv", kSecurities)}).code, 0);
    ASSERT_EQ(admin({"operator", "add", "--id", "9", "--name", "目录", "--directory-account", "mulu"}).code, 0);

    // If an ASSERT leaves the test early, the destructor of QProcess kills the server. That
    // happens before TearDown, so the database is no longer in use when it is dropped.
    QProcess serve;
    // Port 0 lets the system choose a free port, so tests can run side by side. The server reports
    // the port in its first line of output, which also tells the test when to go on.
    serve.start(QStringLiteral(DIVRIN_SERVER_BIN), {"serve", "--db", m_db, "--config", path("divrin-server.conf"),
                                                    "--listen", "127.0.0.1:0", "--quiet"});
    ASSERT_TRUE(serve.waitForStarted() && serve.waitForReadyRead(10000));
    const auto match = QRegularExpression(QStringLiteral("127.0.0.1:(\\d+)")).match(QString::fromLocal8Bit(serve.readLine()));
    ASSERT_TRUE(match.hasMatch());
    Http http(match.captured(1).toInt());

    const std::string maker = http.login("1", "maker-secret-1"), checker = http.login("2", "checker-secret-2");
    ASSERT_EQ(maker.size(), 64u) << maker;
    ASSERT_EQ(checker.size(), 64u) << checker;
    // The client says the review is off; the server's own parameter keeps the change pending.
    auto [status, body] = http.call(maker, "Divrin_Add", R"(<Param Verify="0" ztbh="1" zqnm="10001" sfzt="1" ztms="1" ztrq=""/>)");
    ASSERT_EQ(status, 200);
    // Two levels are checked: status 200 says that the call was let in and answered, while the
    // result inside the reply says whether the method itself succeeded.
    ASSERT_GE(replyResult(body), 0) << body;
    std::tie(status, body) = http.call(checker, "Divrin_List", R"(<Param Verify="1" ztbh="1" sclb="3"/>)");
    // The database is new and has had a single add, so the first row listed is the record just
    // made.
    const auto bh = QRegularExpression(QStringLiteral("<z:row l_bh=\"(\\d+)\"")).match(QString::fromStdString(body)).captured(1);
    ASSERT_FALSE(bh.isEmpty()) << body;
    QString row = listRow(body, bh);
    // l_xgbz is 1 while the new record waits for its review and 0 once the checker has verified
    // it.
    EXPECT_EQ(attribute(row, "l_xgbz"), u"1") << row.toStdString();
    // The request carries the number of the change as listed, besides that of the record. The same
    // text is sent by both operators, so only the sender can make the difference between refusal
    // and success.
    const std::string verify = QStringLiteral("<Param bh=\"%1\" bbh=\"%2\"/>").arg(bh, attribute(row, "l_bbh")).toStdString();
    // Not by its maker; by the checker.
    std::tie(status, body) = http.call(maker, "Divrin_Verify", verify);
    EXPECT_LT(replyResult(body), 0) << body;
    std::tie(status, body) = http.call(checker, "Divrin_Verify", verify);
    ASSERT_GE(replyResult(body), 0) << body;
    std::tie(status, body) = http.call(checker, "Divrin_List", R"(<Param Verify="1" ztbh="1" sclb="3"/>)");
    row = listRow(body, bh);
    EXPECT_EQ(attribute(row, "l_xgbz"), u"0") << row.toStdString();
    // The row names operator 2, who verified, as proof that the earlier try by the maker left no
    // mark.
    EXPECT_EQ(attribute(row, "vc_fhr"), u"2") << row.toStdString();

    // Disabled: the session ends at once and no login is let in.
    const Outcome r = admin({"operator", "disable", "--id", "2"});
    // The command runs in another process while the server is up. The one session ended is the
    // checker's; the maker's token still works below.
    EXPECT_TRUE(r.out.contains(u"1 session(s) ended")) << r.out.toStdString();
    EXPECT_EQ(http.call(checker, "Host_Context", "").first, 401);
    int loginStatus = 0;
    const std::string refused = http.login("2", "checker-secret-2", &loginStatus);
    EXPECT_EQ(loginStatus, 401);
    // The refusal must say that the operator is disabled, so it differs from that for a wrong
    // password.
    EXPECT_NE(refused.find("已停用"), std::string::npos) << refused;
    EXPECT_EQ(http.call(maker, "Host_Context", "").first, 200);
    // An operator of the directory has no local password, whatever is tried.
    for (const char *password : {"", "mulu", "9"}) {
        // Tried are an empty password, the directory account's name and the operator's own number,
        // the values a missing password might wrongly be taken to equal.
        http.login("9", password, &loginStatus);
        EXPECT_EQ(loginStatus, 401) << password;
    }
    // Asks the server to end and waits for it, so that it has let go of the database before
    // TearDown removes it.
    serve.terminate();
    ASSERT_TRUE(serve.waitForFinished(10000));
}

// A database of the schema before disabled operators and the system user of the audit gains
// the columns when a command opens it; what it held stays.
TEST_P(Admin, AnEarlierSchemaIsBroughtUpToDateOnOpen)
{
    makeDeployment();
    // Turns the current schema back by hand: the three columns go and the version is set to 3. The
    // old version rows are deleted first because the version is read as the highest one in the
    // table.
    execSql(m_db, "ALTER TABLE users DROP COLUMN l_enabled");
    execSql(m_db, "ALTER TABLE users DROP COLUMN vc_directory");
    execSql(m_db, "ALTER TABLE audit_log DROP COLUMN vc_actor");
    execSql(m_db, "DELETE FROM schema_version");
    execSql(m_db, "INSERT INTO schema_version(l_version) VALUES(3)");
    // Disabling needs the column that was just dropped, so the command can succeed only if opening
    // the database has put it back first.
    const Outcome r = admin({"operator", "disable", "--id", "2"});
    ASSERT_EQ(r.code, 0) << r.out.toStdString();
    // The added columns get values that keep existing operators working: enabled, and an empty
    // directory account and not NULL. Operator 2 shows 0 only because of the command above.
    EXPECT_EQ(rawRows(m_db, "SELECT l_userid, l_enabled, vc_directory FROM users ORDER BY 1"),
              (RawRows{{"1", "1", ""}, {"2", "0", ""}}));
    EXPECT_EQ(rawRows(m_db, "SELECT MAX(l_version) FROM schema_version")[0][0], std::to_string(kSchemaVersion));
    const QJsonArray audit = auditRows();
    // The commands of makeDeployment were logged too, but their system user went with the dropped
    // column, and the listing gives only the row written since.
    ASSERT_EQ(audit.size(), 1);
    EXPECT_EQ(audit[0]["command"].toString(), u"operator disable");
}

// Runs each TEST_P above twice, once per store, with the store's name in the test name. Without
// this line the cases would be compiled but not run.
DIVRIN_ON_BOTH_STORES(Admin);

} // namespace
