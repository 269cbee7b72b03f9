/*
 * Checks the client's session layer: login, business calls, form grants, settings and the login
 * window. BussinessMethod and GetFormGrantFunc take no session argument; they use one process-wide
 * transport that loginHttp, setTransport or showLogin installs and logout removes, so a test that
 * logs in also logs out. DemoServer answers over HTTP or in-process, while ScriptedTransport gives
 * prepared replies, mostly failures. The code page and the paths of the configuration files are
 * process-wide as well, which is why HostConfig and some tests put them back when they are done.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QApplication>
#include <QLineEdit>
#include <QSet>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include "support/gtestqt.h"

#include "data/ansicodepage.h"
#include "demoserver.h"
#include "scriptedtransport.h"
#include "zkfa/bussinessmethod.h"
#include "zkfa/grants.h"
#include "zkfa/httptransport.h"
#include "zkfa/loginform.h"
#include "support/scriptedhook.h"
#include "zkfa/session.h"
#include "zklib/inifile.h"

namespace {

// Created on first use and shared by the tests that do not need to stop it. It is not deleted, so
// its end never depends on the order in which static objects are destroyed. Changes made to it
// remain for later tests of the same process.
DemoServer &demo()
{
    static DemoServer *server = new DemoServer;
    return *server;
}

// Runs each test once for each transport, so both have to behave alike. The parameter is true for
// HTTP and false for in-process calls.
class ZkfaServer : public ::testing::TestWithParam<bool>
{
protected:
    // Logs in as the operator over the transport the parameter names: HTTP or in-process.
    void login(int user)
    {
        QString error;
        // ASSERT_TRUE returns only from login(), not from the test that called it, so after a
        // failed login the test body still runs on.
        if (GetParam())
            ASSERT_TRUE(zkfa::loginHttp(demo().startHttp(), user, QString::fromLatin1(DemoServer::kPassword), &error))
                << error.toStdString();
        else
            ASSERT_TRUE(zkfa::setTransport(demo().embedded(user), &error)) << error.toStdString();
    }
    // Runs after a failed assertion in the test body too, so no session leaks into the next test.
    void TearDown() override { zkfa::logout(); }
};

// A port that nobody listens on.
int deadPort()
{
    // With the port left at 0, bind lets the kernel pick a free one. The socket never listens and
    // is closed again, so a later connection to this port is refused at once instead of timing
    // out.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // getsockname reads this as the size of the buffer and writes back the size used, so it has to
    // be set beforehand.
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), length);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    // The kernel stores the port in network byte order; ntohs turns it into the host's order for
    // use in an address.
    return ntohs(address.sin_port);
}

} // namespace

// The login alone has to fill the context: number, name and the path of the operator's own
// settings file. Operator 2 gets users/2.ini. After logout the number falls back to 0.
TEST_P(ZkfaServer, LoginGivesTheOperatorContext)
{
    login(2);
    EXPECT_EQ(CurrentUserID(), 2);
    EXPECT_EQ(zkfa::currentUserName(), QStringLiteral("李四"));
    EXPECT_TRUE(IniFilename().endsWith(QStringLiteral("/fundhost/users/2.ini")));
    zkfa::logout();
    EXPECT_EQ(CurrentUserID(), 0);
}

TEST_P(ZkfaServer, BusinessMethodSuccessAndFailure)
{
    login(1);
    data::Variant data;
    QString error;
    // The sign of the result is what counts: 0 or more is success, below 0 is failure. Data and
    // error are output arguments, reused here from call to call.
    EXPECT_GE(BussinessMethod(QStringLiteral("Host_Dictionary"), QStringLiteral("<Param name=\"交易市场\"/>"), data, error), 0);
    const auto rows = XmlToRecordSet(data);
    ASSERT_NE(rows, nullptr);
    EXPECT_GT(rows->recordCount(), 0);
    EXPECT_GE(rows->fieldIndex(QStringLiteral("vc_text")), 0);

    // A failure with the server's text; the data stays empty.
    EXPECT_LT(BussinessMethod(QStringLiteral("Host_Dictionary"), "<Param name=\"没有这个字典\"/>", data, error), 0);
    EXPECT_TRUE(error.contains(QStringLiteral("没有这个字典"))) << error.toStdString();
    // The successful call before had filled data, so this proves that a failure clears it and does
    // not leave the old rows to be taken for an answer.
    EXPECT_TRUE(data.isEmpty());

    EXPECT_LT(BussinessMethod(QStringLiteral("No_Such_Method"), QString(), data, error), 0);
    EXPECT_FALSE(error.isEmpty());
}

TEST_P(ZkfaServer, NarrowFormRoundTripsChineseText)
{
    login(1);
    // Encodes the text in the current ANSI code page, so the call gets bytes instead of a QString
    // and has to decode them itself before sending.
    const QByteArray narrow = data::AnsiCodePage::fromUnicode(QStringLiteral("<Param name=\"测试字典甲\"/>"));
    ASSERT_NE(narrow, QStringLiteral("<Param name=\"测试字典甲\"/>").toUtf8());   // really GBK bytes
    data::Variant data;
    QString error;
    EXPECT_LT(BussinessMethod(QStringLiteral("Host_Dictionary"), narrow, data, error), 0);
    // The name is unknown to the server on purpose: the error repeats it, so the text has made the
    // trip to the server and back, and any wrong decoding would show.
    EXPECT_TRUE(error.contains(QStringLiteral("测试字典甲"))) << error.toStdString();

    EXPECT_GE(BussinessMethod(QStringLiteral("Host_Dictionary"),
                              data::AnsiCodePage::fromUnicode(QStringLiteral("<Param name=\"用户账套\"/>")), data, error), 0);
    const auto rows = XmlToRecordSet(data);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->recordCount(), 5);
}

TEST_P(ZkfaServer, FormGrantByWindowName)
{
    login(1);
    // Set after the login and still expected to count, so the grant must not be fixed at login
    // time. It stays in the shared server afterwards.
    demo().setFormGrant(1, QStringLiteral("TShowDivrinForm"), 6);
    QWidget screen;
    screen.setObjectName(QStringLiteral("TShowDivrinForm"));
    EXPECT_EQ(GetFormGrantFunc(&screen), 6);
    EXPECT_EQ(GetFormGrantFunc(QStringLiteral("TShowDivrinForm")), 6);
    QWidget unnamed;                                   // the class name stands in; the default grant
    EXPECT_EQ(GetFormGrantFunc(&unnamed), 1);
    // The cast selects the overload for windows. A null window gives 0, no grant at all, unlike
    // the 1 for a window without an entry.
    EXPECT_EQ(GetFormGrantFunc(static_cast<const QWidget *>(nullptr)), 0);
}

// The suffix replaces the parameter's index in the test names, so a failure shows which transport
// it concerns.
INSTANTIATE_TEST_SUITE_P(Transports, ZkfaServer, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Http" : "InProcess"; });

// Three ways for a login to fail before any session exists: a wrong password, a port where nothing
// listens and an address with an unsupported scheme. Each has to return false with a text for the
// operator.
TEST(ZkfaHttp, BadCredentialsAndDeadServerGiveClearTexts)
{
    const QString url = demo().startHttp();
    QString error;
    EXPECT_FALSE(zkfa::loginHttp(url, 1, QStringLiteral("wrong"), &error));
    EXPECT_FALSE(error.isEmpty());
    // A refused login must not leave a half-ready transport behind, since later calls would use
    // it.
    EXPECT_EQ(zkfa::transport(), nullptr);

    error.clear();
    const int port = deadPort();
    const QString dead = QStringLiteral("http://127.0.0.1:%1").arg(port);
    EXPECT_FALSE(zkfa::loginHttp(dead, 1, QStringLiteral("x"), &error, 2000));
    // The cause in Chinese and the server it concerns; no word of the library's.
    EXPECT_EQ(error, QStringLiteral("无法连接应用服务器 127.0.0.1:%1：连接被拒绝（服务器没有启动，或地址、端口有误）")
                         .arg(port));

    EXPECT_FALSE(zkfa::loginHttp(QStringLiteral("ftp://x"), 1, QStringLiteral("x"), &error));
    EXPECT_FALSE(error.isEmpty());
}

// Uses a server of its own, because stopping the shared one would break the tests after it.
TEST(ZkfaHttp, ServerGoingAwayAfterLoginGivesANegativeResult)
{
    DemoServer own;
    QString error;
    ASSERT_TRUE(zkfa::loginHttp(own.startHttp(), 1, QString::fromLatin1(DemoServer::kPassword), &error, 2000));
    data::Variant data;
    // Succeeds first, so the failure after stopHttp() can only come from the server's absence. It
    // also fills data, which the failing call then has to empty.
    EXPECT_GE(BussinessMethod(QStringLiteral("Host_Context"), QString(), data, error), 0);
    own.stopHttp();
    EXPECT_LT(BussinessMethod(QStringLiteral("Host_Context"), QString(), data, error), 0);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(data.isEmpty());
    zkfa::logout();                   // logging out of a dead server is harmless
}

namespace {

// The inodes of this process's sockets: /proc/net/tcp lists every process's connections, and
// another test's connection may happen to use the same port numbers.
QSet<QByteArray> ownSocketInodes()
{
    QSet<QByteArray> inodes;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // The entries are links to names that are not files, and QDir lists such links only with the
    // System filter.
    for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        // QFile resolves the target against the directory of the link and returns a path, so
        // fileName() is needed to get back to the plain name.
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        const QString name = QFileInfo(target).fileName();
        // The prefix is 8 characters long and the closing bracket is 1 more. For socket:[12345],
        // 14 characters, mid(8, 14 - 9) gives the five digits 12345.
        if (name.startsWith(QLatin1String("socket:[")))
            inodes.insert(name.mid(8, name.size() - 9).toLatin1());
    }
    return inodes;
}

// The local ports of this process's established IPv4 connections to a loopback port.
QList<int> clientPortsTo(int port)
{
    QList<int> ports;
    const QSet<QByteArray> own = ownSocketInodes();
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return ports;
    // Read whole: the kernel makes the table as it is read, and a line-by-line read of a long
    // one (a busy machine) can come back short.
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {   // line 0 is the header
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        // After simplified() the fields are parted by single blanks: 1 is the local address, 2 the
        // remote one, 3 the state and 9 the inode. The size check also drops the empty piece after
        // the last line break.
        if (fields.size() < 10 || fields[3] != "01" || !own.contains(fields[9]))   // 01: ESTABLISHED
            continue;
        const QList<QByteArray> local = fields[1].split(':');
        const QList<QByteArray> remote = fields[2].split(':');
        // Addresses read as IP:port in hexadecimal, so 1F90 means 8080. Only the remote port is
        // compared: a server end in this same process has the port on its local side and is passed
        // over.
        if (local.size() == 2 && remote.size() == 2 && remote[1].toInt(nullptr, 16) == port)
            ports << local[1].toInt(nullptr, 16);
    }
    return ports;
}

} // namespace

// A server of its own makes sure that connections of other tests are not counted. The client's
// local port serves as the identity of a connection.
TEST(ZkfaHttp, CallsShareOneKeepAliveConnection)
{
    DemoServer own;
    const QString url = own.startHttp();
    QString error;
    ASSERT_TRUE(zkfa::loginHttp(url, 1, QString::fromLatin1(DemoServer::kPassword), &error)) << error.toStdString();
    // Login, the context and both calls go over one connection that the server keeps open.
    QSet<int> seen;
    for (int i = 0; i < 2; ++i) {
        data::Variant data;
        EXPECT_GE(BussinessMethod(QStringLiteral("Host_Context"), QString(), data, error), 0);
        const QList<int> ports = clientPortsTo(QUrl(url).port());
        EXPECT_EQ(ports.size(), 1) << "call " << i;
        seen.unite(QSet<int>(ports.begin(), ports.end()));
    }
    // One connection in each round would not be enough: a client that reconnected for each call
    // would also show one at a time, but with different local ports, and the set would hold two.
    EXPECT_EQ(seen.size(), 1);
    zkfa::logout();
}

TEST(ZkfaHttp, UnknownSessionIsRefused)
{
    // Built directly and not installed as the session's transport, so no login stands behind the
    // call. The server has to refuse it with a text.
    zkfa::HttpTransport http(demo().startHttp());
    const zkfa::CallReply reply = http.call(QStringLiteral("Host_Context"), QString());   // never logged in
    EXPECT_LT(reply.result, 0);
    EXPECT_FALSE(reply.error.isEmpty());
}

// Checks what BussinessMethod makes of a reply: result, error text and data pass through
// unchanged, and an exception from the transport turns into a result of -1 with a text that names
// the method.
TEST(ZkfaFaults, ScriptedErrorsReachTheCallerAsTheyCame)
{
    struct Case { int result; const char *error; QByteArray data; bool throws; int expected; const char *expectedError; };
    const Case cases[] = {
        {-1, "账套不存在", {}, false, -1, "账套不存在"},
        {-2, "", {}, false, -2, ""},                       // failure without a text
        {0, "", {}, false, 0, ""},                         // success without data
        {0, "", {}, true, -1, "调用业务方法Divrin_List失败"},
    };
    for (const Case &c : cases) {
        // setTransport reads the operator's context through the new transport at once. The script
        // refuses that read, so the call returns false, yet the transport stays installed and
        // serves the business call below.
        const bool contextRead = zkfa::setTransport(std::make_unique<ScriptedTransport>(
            [&c](const QString &method, const QString &) -> zkfa::CallReply {
                if (method == QLatin1String("Host_Context"))
                    return {-1, QStringLiteral("no"), {}};
                if (c.throws)
                    throw std::runtime_error("boom");
                return {c.result, QString::fromUtf8(c.error), c.data};
            }));
        EXPECT_FALSE(contextRead);
        // Both outputs start with old content, so the checks also prove that it is replaced, even
        // by an empty text or empty data.
        data::Variant data(QStringLiteral("stale"));
        QString error(QStringLiteral("stale"));
        EXPECT_EQ(BussinessMethod(QStringLiteral("Divrin_List"), QString(), data, error), c.expected);
        // Only the beginning is compared, because the message for an exception may go on after the
        // fixed part.
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.expectedError))) << error.toStdString();
        // Every text starts with the empty one, so the check before proves nothing for these cases
        // and emptiness is tested on its own.
        if (!*c.expectedError) {
            EXPECT_TRUE(error.isEmpty());
        }
        EXPECT_TRUE(data.isEmpty());
    }
    zkfa::logout();

    data::Variant data;
    QString error;
    // After logout the calls must still return normally: a negative result with a text for a
    // business method, 0 for a grant.
    EXPECT_LT(BussinessMethod(QStringLiteral("Divrin_List"), QString(), data, error), 0);   // no transport
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(GetFormGrantFunc(QStringLiteral("x")), 0);
}

TEST(ZkfaFaults, NarrowTextIsSentAsUnicode)
{
    QStringList log;
    zkfa::setTransport(std::make_unique<ScriptedTransport>(
        [](const QString &, const QString &) { return zkfa::CallReply{0, {}, {}}; }, &log));
    data::Variant data;
    QString error;
    BussinessMethod(QStringLiteral("Divrin_Del"), data::AnsiCodePage::fromUnicode(QStringLiteral("<Param x=\"删除\"/>")), data, error);
    ASSERT_FALSE(log.isEmpty());
    // The log holds one line for each call, method and parameters with a blank between them. The
    // last one is taken because setTransport has already made a call of its own.
    EXPECT_EQ(log.last(), QStringLiteral("Divrin_Del <Param x=\"删除\"/>"));
    zkfa::logout();
}

// Plays the operator inside the modal window: first a wrong password, then the right one. The
// window must survive the first try and end with a result that showLogin takes as success.
TEST(ZkfaHttp, LoginWindowStaysOpenOnFailureAndLogsInOnSuccess)
{
    const QString url = demo().startHttp();
    RecordingHook hook;
    QStringList errors;
    // Runs in place of the dialog's event loop, and its return value becomes the dialog's result.
    // Any other dialog is cancelled, so an unexpected window cannot block the test.
    hook.onModal = [&errors](QDialog *dialog) {
        auto *form = qobject_cast<zkfa::TLoginForm *>(dialog);
        if (!form)
            return int(ui::mrCancel);
        form->userEdit()->setText(QStringLiteral("3"));
        form->passwordEdit()->setText(QStringLiteral("wrong"));
        EXPECT_FALSE(form->tryLogin());
        errors << form->errorText();
        // The failed try empties the password field, so the right one has to be entered again
        // before the next try.
        EXPECT_TRUE(form->passwordEdit()->text().isEmpty());
        form->passwordEdit()->setText(QString::fromLatin1(DemoServer::kPassword));
        form->tryLogin();
        return form->ModalResult();
    };
    EXPECT_TRUE(zkfa::showLogin(nullptr, url, 0));
    // One entry means that the handler met the login window exactly once. The check also guards
    // the access to errors[0].
    ASSERT_EQ(errors.size(), 1);
    EXPECT_FALSE(errors[0].isEmpty());
    EXPECT_EQ(CurrentUserID(), 3);
    zkfa::logout();

    hook.onModal = [](QDialog *) { return int(ui::mrCancel); };
    EXPECT_FALSE(zkfa::showLogin(nullptr, url, 1));
    EXPECT_EQ(zkfa::transport(), nullptr);
}

// What the operator sees first: the whole server address, and the keyboard in the first field
// still to fill.
TEST(ZkfaLoginWindow, ShowsTheWholeAddressAndStartsInTheFirstEmptyField)
{
    // Each case leaves a different field empty, named in focused, where the keyboard has to start.
    // With address and user given, that is the password.
    struct Case { const char *url; const char *user; const char *focused; };
    const Case cases[] = {
        {"http://127.0.0.1:18777", "1", "edtPassword"},
        {"http://127.0.0.1:18777", "", "edtUser"},
        {"", "1", "edtServer"},
    };
    for (const Case &c : cases) {
        zkfa::TLoginForm form;
        form.urlEdit()->setText(QString::fromLatin1(c.url));
        form.userEdit()->setText(QString::fromLatin1(c.user));
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.activateWindow();
        // Activation is up to the window system and arrives later through events. Until then
        // focusWidget() is null, and the next line would read through a null pointer.
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }));
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(c.focused)) << c.url << " " << c.user;
        const QString address = QStringLiteral("http://192.168.100.200:18080");
        form.urlEdit()->setText(address);
        form.urlEdit()->setCursorPosition(0);
        QStyleOptionFrame option;
        // The style works out the area left for text inside the frame from the widget's current
        // state, so the field must have its final size. That area, not the width of the widget,
        // has to hold the long address.
        option.initFrom(form.urlEdit());
        const QRect text = form.urlEdit()->style()->subElementRect(QStyle::SE_LineEditContents, &option, form.urlEdit());
        EXPECT_GE(text.width(), form.urlEdit()->fontMetrics().horizontalAdvance(address)) << "the address is cut";
    }
}

namespace {

// Points the host's configuration file at a temporary one with the given text while it lives.
class HostConfig
{
public:
    // The old value is saved in the initialiser list, before the body redirects the variable.
    // Objects of this class may be nested, as long as they end in reverse order.
    explicit HostConfig(const QByteArray &text) : m_saved(qgetenv("FUNDHOST_CONFIG"))
    {
        const QString path = m_dir.filePath(QStringLiteral("fundhost.conf"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
        qputenv("FUNDHOST_CONFIG", path.toUtf8());
    }
    // Puts back the code page as well, because applying a configuration changes it for the whole
    // process and later tests expect GBK.
    ~HostConfig()
    {
        qputenv("FUNDHOST_CONFIG", m_saved);
        data::AnsiCodePage::setName(QStringLiteral("GBK"));
    }

private:
    // Deletes the directory and the file in it when the object goes. Members are destroyed after
    // the destructor's body, so the variable has already left the file by then.
    QTemporaryDir m_dir;
    QByteArray m_saved;
};

} // namespace

// Values that cannot be used fall back without harm: a time-out that is no number or is negative
// gives the default, and an unknown code page leaves GBK in force but is reported.
TEST(ZkfaSettings, TimeOutAndCodePageComeFromTheHostConfiguration)
{
    struct Case { const char *text; int timeout; const char *codePage; bool codePageOk; };
    const Case cases[] = {
        {"[Server]\nTimeoutMs=1500\n[Host]\nAnsiCodePage=GB18030\n", 1500, "GB18030", true},
        {"", zkfa::kDefaultTimeoutMs, "GBK", true},                       // nothing set: defaults
        {"[Server]\nTimeoutMs=soon\n", zkfa::kDefaultTimeoutMs, "GBK", true},
        {"[Server]\nTimeoutMs=-5\n[Host]\nAnsiCodePage=NO-SUCH-PAGE\n", zkfa::kDefaultTimeoutMs, "GBK", false},
    };
    for (const Case &c : cases) {
        // Lives for one pass only, so each case starts from the restored variable and GBK, not
        // from the result of the case before.
        HostConfig config(c.text);
        EXPECT_EQ(zkfa::httpTimeoutSetting(), c.timeout) << c.text;
        QString error;
        EXPECT_EQ(zkfa::applyCodePageSetting(&error), c.codePageOk) << c.text;
        EXPECT_EQ(data::AnsiCodePage::name(), QString::fromLatin1(c.codePage)) << c.text;
        EXPECT_EQ(error.isEmpty(), c.codePageOk) << c.text;
    }

    // A login under a code page that iconv does not know is refused with the reason.
    auto transport = demo().embedded(1);       // the demo server points the variable at its own file
    // Has to come after embedded(1), which sets the same variable; the other way round the demo
    // server's file would be read and the bad code page never seen.
    HostConfig bad("[Host]\nAnsiCodePage=NO-SUCH-PAGE\n");
    QString error;
    EXPECT_FALSE(zkfa::setTransport(std::move(transport), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("NO-SUCH-PAGE"))) << error.toStdString();
    zkfa::logout();
}

// The desk's file (/etc/fundhost/fundhost.conf) under the operator's own: the operator's keys win.
TEST(ZkfaSettings, TheOperatorsFileIsReadOverTheDesksFile)
{
    QTemporaryDir dir;
    const QString deskFile = dir.filePath(QStringLiteral("etc/fundhost.conf"));
    QDir().mkpath(dir.filePath(QStringLiteral("etc")));
    {
        QFile f(deskFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Server]\nUrl=http://desk.example:8480\nTimeoutMs=1500\nCaFile=/etc/fundhost/ca.pem\n"
                "[Security]\nParamCipherKey=0123456789ABCDEF\n");
    }
    const QByteArray saved = qgetenv("FUNDHOST_SYSTEM_CONFIG");
    qputenv("FUNDHOST_SYSTEM_CONFIG", deskFile.toUtf8());
    struct Case { const char *own; const char *url; int timeout; const char *key; };
    // The files are merged key by key, not as a whole. In the second case address and time-out
    // come from the operator's file, while the key is still the desk's; in the third it is the
    // reverse.
    const Case cases[] = {
        {"", "http://desk.example:8480", 1500, "0123456789ABCDEF"},
        {"[Server]\nUrl=https://own.example:8443\nTimeoutMs=700\n", "https://own.example:8443", 700, "0123456789ABCDEF"},
        {"[Security]\nParamCipherKey=FEDCBA9876543210\n", "http://desk.example:8480", 1500, "FEDCBA9876543210"},
    };
    for (const Case &c : cases) {
        HostConfig own(c.own);
        EXPECT_EQ(zkfa::serverUrlSetting(), QString::fromLatin1(c.url)) << c.own;
        EXPECT_EQ(zkfa::httpTimeoutSetting(), c.timeout) << c.own;
        // None of the operator's files sets this key, so the desk's value has to show through in
        // every case.
        EXPECT_EQ(zkfa::caFileSetting(), QStringLiteral("/etc/fundhost/ca.pem")) << c.own;
        EXPECT_EQ(zkfa::hostSetting(QStringLiteral("Security/ParamCipherKey")).toString(), QString::fromLatin1(c.key)) << c.own;
    }

    // The login window offers the desk's server first, then what this account logged in with last.
    const QString url = demo().startHttp();
    HostConfig own("");
    QString shownUrl, shownUser;
    RecordingHook hook;
    // Switches the handler between two roles: while false it only notes what the window offers and
    // cancels, once true it fills in the fields and logs in.
    bool logIn = false;
    hook.onModal = [&](QDialog *dialog) {
        auto *form = qobject_cast<zkfa::TLoginForm *>(dialog);
        if (!form)
            return int(ui::mrCancel);
        shownUrl = form->urlEdit()->text();
        shownUser = form->userEdit()->text();
        if (!logIn)
            return int(ui::mrCancel);
        form->urlEdit()->setText(url);
        form->userEdit()->setText(QStringLiteral("2"));
        form->passwordEdit()->setText(QString::fromLatin1(DemoServer::kPassword));
        form->tryLogin();
        return form->ModalResult();
    };
    // An empty address and user 0 mean that nothing was given, so the window has to fill its
    // fields from the settings or from the last login.
    EXPECT_FALSE(zkfa::showLogin(nullptr, QString(), 0));
    EXPECT_EQ(shownUrl, QStringLiteral("http://desk.example:8480"));
    EXPECT_EQ(shownUser, QString());
    logIn = true;
    ASSERT_TRUE(zkfa::showLogin(nullptr, QString(), 0));
    zkfa::logout();
    logIn = false;
    // Opened again after one successful login: address and user now come from memory, ahead of the
    // desk's file. The cancelled window before had left nothing to remember.
    EXPECT_FALSE(zkfa::showLogin(nullptr, QString(), 0));
    EXPECT_EQ(shownUrl, url);
    EXPECT_EQ(shownUser, QStringLiteral("2"));
    // What the host is given wins over what was remembered.
    EXPECT_FALSE(zkfa::showLogin(nullptr, QStringLiteral("http://given.example:1"), 3));
    EXPECT_EQ(shownUrl, QStringLiteral("http://given.example:1"));
    EXPECT_EQ(shownUser, QStringLiteral("3"));
    // Nothing of it went into a configuration file.
    QFile deskAfter(deskFile);
    ASSERT_TRUE(deskAfter.open(QIODevice::ReadOnly));
    EXPECT_FALSE(deskAfter.readAll().contains("Login"));
    // The operator's file was created empty and must still have size 0, so the last login is kept
    // somewhere else.
    EXPECT_TRUE(QFile(zkfa::hostConfigPath()).size() == 0);
    // This variable lies outside HostConfig's care, so the test restores it itself.
    qputenv("FUNDHOST_SYSTEM_CONFIG", saved);
}

TEST(ZkfaSettings, ServerThatNeverAnswersEndsAtTheConfiguredTimeOut)
{
    // A socket that listens but never reads: the connection opens, the answer never comes.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), length), 0);
    // From here on the kernel completes connections by itself, up to the backlog, though nobody
    // calls accept. The client therefore gets past connecting and hangs waiting for the answer.
    ASSERT_EQ(::listen(fd, 4), 0);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(ntohs(address.sin_port));

    HostConfig config("[Server]\nTimeoutMs=300\n");
    QElapsedTimer clock;
    clock.start();
    QString error;
    // No time-out is passed, so the 300 ms from the configuration have to apply.
    EXPECT_FALSE(zkfa::loginHttp(url, 1, QStringLiteral("x"), &error));
    // The bound lies far above 300 ms, to allow for a slow machine, and far below the default.
    EXPECT_LT(clock.elapsed(), 10000);          // the 30-second default did not apply
    EXPECT_TRUE(error.contains(QStringLiteral("超时"))) << error.toStdString();
    // As with a wrong password, a login that timed out leaves no transport installed.
    EXPECT_EQ(zkfa::transport(), nullptr);
    ::close(fd);
}

TEST(ZkfaFaults, NarrowTextUnderAnUnknownCodePageFailsWithoutThrowing)
{
    QStringList log;
    zkfa::setTransport(std::make_unique<ScriptedTransport>(
        [](const QString &, const QString &) { return zkfa::CallReply{0, {}, {}}; }, &log));
    // Drops the context call that setTransport made, so that any entry found at the end comes from
    // the business call.
    log.clear();
    // Changed only after the transport is in place, because setTransport refuses an unknown code
    // page.
    data::AnsiCodePage::setName(QStringLiteral("NO-SUCH-PAGE"));
    data::Variant data(QStringLiteral("stale"));
    QString error;
    // Starts at 0, which counts as success, so the check below fails unless the call really
    // returned a negative result.
    int result = 0;
    EXPECT_NO_THROW(result = BussinessMethod(QStringLiteral("Divrin_Del"), QByteArray("<Param bh=\"1\"/>"), data, error));
    // Restored before the checks, so the rest of the test and those after it work with a known
    // code page again.
    data::AnsiCodePage::setName(QStringLiteral("GBK"));
    EXPECT_LT(result, 0);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(data.isEmpty());
    EXPECT_TRUE(log.isEmpty());                 // nothing half-converted was sent
    zkfa::logout();
}
