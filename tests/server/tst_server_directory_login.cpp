// Directory operators log in over HTTP and through the host's login window against a real
// divrin-server on a production database made by the administration commands, with a real
// slapd as the company directory.

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <httplib.h>
#include <pugixml.hpp>

#include "serveprocess.h"
#include "slapdserver.h"
#include "support/scriptedhook.h"
#include "zkfa/loginform.h"
#include "zkfa/session.h"

namespace {

// Operator 7 is tied to zhang, 9 to li and 11 to the entry with filter characters. Operator 10's
// account, nobody, is left out on purpose so that the directory does not find it.
const char *const kTree =
    "dn: ou=people,dc=example,dc=com\nobjectClass: organizationalUnit\nou: people\n\n"
    "dn: uid=zhang,ou=people,dc=example,dc=com\nobjectClass: inetOrgPerson\nuid: zhang\ncn: Zhang\nsn: Zhang\nuserPassword: zhang-pass-1\n\n"
    "dn: uid=li,ou=people,dc=example,dc=com\nobjectClass: inetOrgPerson\nuid: li\ncn: Li\nsn: Li\nuserPassword: li-pass-1\n\n"
    "dn: cn=odd,ou=people,dc=example,dc=com\nobjectClass: inetOrgPerson\nuid: a*(b)\\c\ncn: odd\nsn: Odd\nuserPassword: odd-pass-1\n\n";

// Given to "operator add" on standard input for operator 8, the one operator here without a
// directory account.
const QString kLocalPassword = QStringLiteral("local-password-8");

// Runs one administration command to its end and returns an empty string on success. A crash or a
// nonzero exit code returns the output with " (failed)" added, so the result is not empty even
// when the command printed nothing. Standard error is merged in, so its messages reach the
// assertion.
QString runServer(const QStringList &arguments, const QByteArray &input = {})
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(DIVRIN_SERVER_BIN), arguments);
    p.write(input);
    // Ends the command's input, so one that reads a password from it sees the end instead of
    // waiting.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    const QString out = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? QString() : out + QStringLiteral(" (failed)");
}

struct Reply
{
    // Stays 0 when the server gave no HTTP answer at all.
    int status = 0;
    std::string token;
    QString error;
    std::string body;
};

// Fixture with one slapd, one database and one server process for the whole suite. The server
// keeps its count of failed logins between tests, so it matters which operator a test uses:
// FailuresAreThrottledAsLocalOnes leaves operator 11 throttled, and the tests after it log in as 7
// and 8.
class DirectoryLogin : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        QString error;
        testsupport::SlapdOptions options;
        options.ldif = QString::fromUtf8(kTree);
        // Started before the configuration is written, because its address goes into the file.
        s_slapd = testsupport::SlapdServer::start(options, &error).release();
        ASSERT_NE(s_slapd, nullptr) << error.toStdString();

        const QString db = s_dir->filePath(QStringLiteral("divrin.db"));
        const QString config = s_dir->filePath(QStringLiteral("divrin-server.conf"));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // arg() replaces only %1; the %s of UserFilter stays in the file for the server to fill in
        // with the account. FreeFailures is set low so that the throttle is reached after three
        // failures.
        file.write(QStringLiteral("[Login]\nFreeFailures=3\n[Directory]\nUrl=%1\nAllowPlaintext=true\n"
                                  "BaseDn=ou=people,dc=example,dc=com\nUserFilter=(uid=%s)\nTimeoutMs=2000\n")
                       .arg(s_slapd->url()).toUtf8());
        // Closing writes out the buffered text before the other processes read the file.
        file.close();
        const QStringList dbArgs = {QStringLiteral("--db"), db};
        // The commands run in this order: init makes the database that the others write to, and
        // operator 9 has to exist before it is disabled. Only operator 8 gets input, its password
        // on one line; those with --directory-account have no local password to set.
        for (const auto &[arguments, input] : std::initializer_list<std::pair<QStringList, QByteArray>>{
                 {QStringList{"init", "--config", config} + dbArgs, {}},
                 {QStringList{"operator", "add", "--id", "7", "--name", "赵六", "--directory-account", "zhang"} + dbArgs, {}},
                 {QStringList{"operator", "add", "--id", "8", "--name", "钱七"} + dbArgs, kLocalPassword.toUtf8() + "\n"},
                 {QStringList{"operator", "add", "--id", "9", "--name", "孙八", "--directory-account", "li"} + dbArgs, {}},
                 {QStringList{"operator", "disable", "--id", "9"} + dbArgs, {}},
                 {QStringList{"operator", "add", "--id", "10", "--name", "周九", "--directory-account", "nobody"} + dbArgs, {}},
                 {QStringList{"operator", "add", "--id", "11", "--name", "吴十", "--directory-account", "a*(b)\\c"} + dbArgs, {}},
             }) {
            const QString failed = runServer(arguments, input);
            ASSERT_TRUE(failed.isEmpty()) << arguments.join(u' ').toStdString() << ": " << failed.toStdString();
        }
        // Started after the commands, so the operators are there from its first login on. A port
        // of 0 or less means that the server did not come up.
        s_serve = new testsupport::ServeProcess(QStringLiteral(DIVRIN_SERVER_BIN), db, config, {QStringLiteral("--quiet")});
        ASSERT_GT(s_serve->port(), 0) << s_serve->error().toStdString();
    }
    static void TearDownTestSuite()
    {
        // The server goes first, since it uses both slapd and the database file in the directory.
        delete s_serve;
        delete s_slapd;
        delete s_dir;
    }

    // Logs in over a connection of its own. A successful body has a Session element and a refused
    // one a Reply element; pugixml gives an empty string for a missing node, so reading both
    // leaves the absent one empty.
    static Reply login(const char *user, const std::string &password)
    {
        httplib::Client client("127.0.0.1", s_serve->port());
        Reply reply;
        auto res = client.Post("/login", httplib::Params{{"user", user}, {"password", password}});
        if (!res)
            return reply;
        reply.status = res->status;
        reply.body = res->body;
        pugi::xml_document doc;
        if (doc.load_string(res->body.c_str())) {
            reply.token = doc.child("Session").attribute("token").value();
            reply.error = QString::fromUtf8(doc.child("Reply").attribute("error").value());
        }
        return reply;
    }
    // Puts the status in front of the body, as in "200 ...", so that one string serves both for
    // checks and for failure messages.
    static std::string get(const char *path)
    {
        httplib::Client client("127.0.0.1", s_serve->port());
        auto res = client.Get(path);
        return res ? std::to_string(res->status) + " " + res->body : std::string("no answer");
    }

    static QTemporaryDir *s_dir;
    static testsupport::SlapdServer *s_slapd;
    static testsupport::ServeProcess *s_serve;
};

QTemporaryDir *DirectoryLogin::s_dir = nullptr;
testsupport::SlapdServer *DirectoryLogin::s_slapd = nullptr;
testsupport::ServeProcess *DirectoryLogin::s_serve = nullptr;

TEST_F(DirectoryLogin, OverHttp)
{
    struct Case { const char *name; const char *user; std::string password; int status; const char *error; };
    // A wrong password, an unknown operator and an account missing from the directory share one
    // error text, so the reply does not tell which it was. The disabled operator is named as such
    // although the directory password is right. Operator 8 is refused with zhang's password, which
    // is good in the directory but not for a local operator.
    const Case cases[] = {
        {"directory password", "7", "zhang-pass-1", 200, ""},
        {"wrong directory password", "7", "zhang-pass-2", 401, "用户名或密码错误"},
        {"empty password", "7", "", 401, "用户名或密码错误"},
        {"local operator, local password", "8", kLocalPassword.toStdString(), 200, ""},
        {"local operator, a directory password", "8", "zhang-pass-1", 401, "用户名或密码错误"},
        {"disabled operator, right directory password", "9", "li-pass-1", 401, "操作员9已停用"},
        {"account the directory does not know", "10", "zhang-pass-1", 401, "用户名或密码错误"},
        {"filter characters in the account", "11", "odd-pass-1", 200, ""},
        {"unknown operator", "99", "zhang-pass-1", 401, "用户名或密码错误"},
    };
    for (const Case &c : cases) {
        const Reply r = login(c.user, c.password);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
        EXPECT_EQ(r.error, QString::fromUtf8(c.error)) << c.name;
        // A token comes with status 200 and with no other.
        EXPECT_EQ(!r.token.empty(), c.status == 200) << c.name;
    }
    // A rejected password is still an answer from the directory, so the refusals above must not
    // show it as down.
    const std::string metrics = get("/metrics");
    EXPECT_NE(metrics.find("divrin_directory_up 1"), std::string::npos) << metrics;
    EXPECT_NE(get("/health").find("directory=\"ok\""), std::string::npos);
}

TEST_F(DirectoryLogin, FailuresAreThrottledAsLocalOnes)
{
    // Login/FreeFailures is 3: the attempt after the third failure waits, even with the right password.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(login("11", "wrong-pass").status, 401);
    // The password is the right one and gets 200 in OverHttp, so the refusal here comes from the
    // throttle; its different error text confirms that.
    const Reply r = login("11", "odd-pass-1");
    EXPECT_EQ(r.status, 401);
    EXPECT_TRUE(r.error.startsWith(QStringLiteral("登录失败次数过多"))) << r.error.toStdString();
}

TEST_F(DirectoryLogin, ADirectoryDownLeavesLocalOperatorsIn)
{
    s_slapd->stop();
    const Reply directory = login("7", "zhang-pass-1");
    // 503 and not 401: the password could not be checked, which is different from being wrong.
    EXPECT_EQ(directory.status, 503);
    EXPECT_EQ(directory.error, QStringLiteral("目录服务不可用，请稍后再试"));
    EXPECT_EQ(login("8", kLocalPassword.toStdString()).status, 200);
    const std::string health = get("/health");
    // rfind() with position 0 matches only at the start, so this checks that the status is 200.
    EXPECT_EQ(health.rfind("200 ", 0), 0u) << "the database is fine: " << health;
    EXPECT_NE(health.find("directory=\"unavailable\""), std::string::npos) << health;
    EXPECT_NE(get("/metrics").find("divrin_directory_up 0"), std::string::npos);
    // An outage is not the operator's failure: it does not count towards the throttle.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(login("7", "zhang-pass-1").status, 503);
    QString error;
    // The server keeps running with the address from its configuration, so slapd has to come back
    // at the same one. Operator 7 has by now met five 503 replies, more than the three free
    // failures, and the login below must still get in at once.
    ASSERT_TRUE(s_slapd->restart(&error)) << error.toStdString();
    EXPECT_EQ(login("7", "zhang-pass-1").status, 200);
}

TEST_F(DirectoryLogin, ThroughTheHostsLoginWindow)
{
    // Set before the window opens, so that settings are looked up in the test's directory and not
    // in those of the user running the test.
    qputenv("FUNDHOST_CONFIG", s_dir->filePath(QStringLiteral("fundhost.conf")).toUtf8());
    qputenv("XDG_CONFIG_HOME", s_dir->filePath(QStringLiteral("config")).toUtf8());
    RecordingHook hook;
    QStringList errors;
    // Plays the user: the hook calls this for a modal dialog and takes the returned value as its
    // result. Any dialog other than the login window is cancelled.
    hook.onModal = [&errors](QDialog *dialog) {
        auto *form = qobject_cast<zkfa::TLoginForm *>(dialog);
        if (!form)
            return int(ui::mrCancel);
        form->userEdit()->setText(QStringLiteral("7"));
        form->passwordEdit()->setText(QStringLiteral("not-the-directory-password"));
        // A failed attempt leaves the window open with its error text, and the same form is then
        // used for the second try.
        EXPECT_FALSE(form->tryLogin());
        errors << form->errorText();
        form->passwordEdit()->setText(QStringLiteral("zhang-pass-1"));
        // The result is not checked here: if this login failed, showLogin() below would not return
        // true.
        form->tryLogin();
        return form->ModalResult();
    };
    EXPECT_TRUE(zkfa::showLogin(nullptr, QStringLiteral("http://127.0.0.1:%1").arg(s_serve->port()), 0));
    // One error means that the login window came up exactly once. It also guards the access to
    // errors[0].
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("用户名或密码错误"))) << errors[0].toStdString();
    EXPECT_EQ(CurrentUserID(), 7);
    // The session belongs to the whole process, so it is ended here and does not carry over into
    // later tests.
    zkfa::logout();
}

} // namespace
