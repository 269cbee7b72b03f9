// The programs as a user runs them: divrin-server init --demo and serve on a loopback port,
// fundhost against it or embedded, each writing its screenshot on the offscreen platform.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A loopback port that nothing listens on: bound once by the kernel's choice, then let go.
int unusedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    int port = -1;
    // The kernel's choice is known only after getsockname has written it back into address. If
    // either call fails, port stays -1.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// What one finished or abandoned program left behind. The tests assert finished before they look
// at exitCode, since a code says nothing about a program that never started or ran out of time.
struct ProgramRun
{
    int exitCode = -1;
    bool finished = false;
    QString out;
    QString err;
};

// Each test has its own home: configuration, data and the server's database.
class Programs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        // The programs inherit the real environment, but their configuration and data paths are
        // moved into the temporary home, so a run neither reads nor changes the user's own files
        // there.
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("FUNDHOST_CONFIG"), file("fundhost.conf"));
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), file("config"));
        m_env.insert(QStringLiteral("XDG_DATA_HOME"), file("data"));
        // A screen of a common size: the offscreen platform's own is 800×800, and the host's
        // first window fits its screen.
        useScreen(1920, 1080);
    }

    void useScreen(int width, int height)
    {
        // The offscreen platform reads its screen from this file when a program starts. A second
        // call replaces the file, and only programs started afterwards see the new size.
        QFile screens(file("screens.json"));
        ASSERT_TRUE(screens.open(QIODevice::WriteOnly | QIODevice::Truncate));
        screens.write(QStringLiteral(R"({"screens":[{"name":"s","x":0,"y":0,"width":%1,"height":%2,)"
                                     R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})")
                          .arg(width)
                          .arg(height)
                          .toUtf8());
        screens.close();
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + screens.fileName());
    }

    void TearDown() override
    {
        // The server is asked to end and gets 10 seconds before it is killed. A test that started
        // none passes straight through.
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(10000)) {
                m_server.kill();
                m_server.waitForFinished(5000);
            }
        }
    }

    // Only builds a path inside the home; neither the file nor its directory is created.
    QString file(const char *name) const { return m_home.filePath(QString::fromLatin1(name)); }
    void setEnvironment(const char *name, const QString &value) { m_env.insert(QString::fromLatin1(name), value); }

    // Runs a program to its end and collects both output streams. It blocks the test for up to 10
    // seconds for the start and then timeoutMs for the run, 2 minutes by default.
    ProgramRun run(const QString &program, const QStringList &arguments, int timeoutMs = 120000)
    {
        QProcess process;
        process.setProcessEnvironment(m_env);
        process.start(program, arguments);
        ProgramRun r;
        r.finished = process.waitForStarted(10000) && process.waitForFinished(timeoutMs);
        if (!r.finished)
            process.kill();
        // A crash is reported as -1, so that it can't pass for an exit code of 0.
        r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        r.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        r.err = QString::fromLocal8Bit(process.readAllStandardError());
        return r;
    }

    ProgramRun fundhost(const QStringList &arguments) { return run(QStringLiteral(FUNDHOST_PATH), arguments); }

    // divrin-server init --demo, then serve on a port of the kernel's choosing; the URL.
    QString startServer()
    {
        // init must come before serve, as it creates the database that serve opens. It also writes
        // the desk configuration to the file that FUNDHOST_CONFIG names, so a host started later
        // finds it.
        const QString db = file("server/divrin.db");
        QDir().mkpath(QFileInfo(db).absolutePath());
        // The desk shares the demo's key, as an administrator gives it to a desk.
        const ProgramRun init = run(QStringLiteral(DIVRIN_SERVER_PATH), {"init", "--db", db, "--demo", "--desk-config", file("fundhost.conf")});
        EXPECT_EQ(init.exitCode, 0) << init.err.toStdString();
        m_server.setProcessEnvironment(m_env);
        // Port 0 leaves the choice to the kernel, so the real port can be learned only from what
        // the server prints.
        m_server.start(QStringLiteral(DIVRIN_SERVER_PATH), {"serve", "--db", db, "--listen", "127.0.0.1:0", "--quiet"});
        if (!m_server.waitForStarted(10000))
            return {};
        static const QRegularExpression listening(QStringLiteral("listening on (http://127\\.0\\.0\\.1:\\d+)"));
        QString printed;
        // Output may arrive in pieces, so it is gathered and the whole text is searched again each
        // time. The 20 seconds apply to each wait, not to the loop; the wait also fails when the
        // server ends.
        while (m_server.waitForReadyRead(20000)) {
            printed += QString::fromLocal8Bit(m_server.readAllStandardOutput());
            const auto match = listening.match(printed);
            if (match.hasMatch())
                return match.captured(1);
        }
        ADD_FAILURE() << "the server did not say where it listens: " << printed.toStdString()
                      << QString::fromLocal8Bit(m_server.readAllStandardError()).toStdString();
        // The empty URL tells the caller to stop, which the tests do with ASSERT_FALSE.
        return {};
    }

    // A real picture: a PNG of a window's size whose pixels are not all alike.
    static void expectScreenshot(const QString &path)
    {
        // The ASSERT macros leave only this helper when they fail, not the test that called it.
        ASSERT_TRUE(QFileInfo(path).size() > 0) << path.toStdString();
        QImage image;
        ASSERT_TRUE(image.load(path, "PNG"));
        EXPECT_GE(image.width(), 800);
        EXPECT_GE(image.height(), 500);
        // Every seventh pixel in both directions is compared with the corner. The smallest
        // accepted picture, 800×500, gives 115 × 72 = 8280 samples, and more than 100 must differ,
        // so a window painted in one colour fails.
        const QRgb corner = image.pixel(0, 0);
        int differing = 0;
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7)
                differing += image.pixel(x, y) != corner;
        EXPECT_GT(differing, 100);
    }

private:
    // Declared first and so destroyed last: the directory is removed only after m_server is gone.
    QTemporaryDir m_home;
    QProcessEnvironment m_env;
    QProcess m_server;
};

TEST_F(Programs, HostAgainstTheServerOnLoopbackWritesItsScreenshot)
{
    // The server has to run before the host, both for its URL and for the configuration that init
    // writes. It keeps running until TearDown.
    const QString url = startServer();
    ASSERT_FALSE(url.isEmpty());
    const QString shot = file("host.png");
    const ProgramRun host = fundhost({"--server", url, "--user", "1", "--password", "1", "--screenshot", shot});
    ASSERT_TRUE(host.finished);
    EXPECT_EQ(host.exitCode, 0) << host.err.toStdString();
    expectScreenshot(shot);
}

TEST_F(Programs, EmbeddedHostSeedsTheOperatorsDatabaseAndWritesItsScreenshot)
{
    const QString shot = file("embedded.png");
    const ProgramRun host = fundhost({"--embedded", "--user", "2", "--screenshot", shot});
    ASSERT_TRUE(host.finished);
    EXPECT_EQ(host.exitCode, 0) << host.err.toStdString();
    // The path lies under the XDG_DATA_HOME that SetUp chose, which shows that the host made its
    // database there.
    EXPECT_TRUE(QFileInfo::exists(file("data/fundhost/demo.db")));
    expectScreenshot(shot);
}

// With the desktop scaled by 1.5 on a 1600×1000 screen the host's designed 1180×720 would be
// 1770×1080 pixels, past the screen's edges: the first window fits the screen instead.
TEST_F(Programs, TheFirstWindowFitsAScaledScreen)
{
    // Replaces the 1920×1080 screen of SetUp before the host starts.
    useScreen(1600, 1000);
    setEnvironment("QT_SCALE_FACTOR", QStringLiteral("1.5"));
    const QString shot = file("scaled.png");
    const ProgramRun host = fundhost({"--embedded", "--user", "1", "--screenshot", shot});
    ASSERT_TRUE(host.finished);
    ASSERT_EQ(host.exitCode, 0) << host.err.toStdString();
    QImage image;
    ASSERT_TRUE(image.load(shot, "PNG"));
    // The picture is measured in device pixels, the same unit as the screen. The lower bounds
    // below catch a window that fits only because it shrank far too much: 1400 pixels are about
    // 933 units at a scale of 1.5.
    EXPECT_LE(image.width(), 1600);
    EXPECT_LE(image.height(), 1000);
    EXPECT_GE(image.width(), 1400);   // it still uses the screen
    EXPECT_GE(image.height(), 850);
}

TEST_F(Programs, FailuresExitNonZeroWithTheReasonAndWriteNoPicture)
{
    const QString url = startServer();
    ASSERT_FALSE(url.isEmpty());
    // The server still holds its own port at this point, so the kernel can't hand out the same one
    // as the dead address.
    const QString dead = QStringLiteral("http://127.0.0.1:%1").arg(unusedPort());
    QDir().mkpath(file("plugins"));
    // The file has a library's name but plain text inside, so the module zkjunk is found by name
    // and fails on loading. The same directory serves the case of a module that isn't there.
    QFile junk(file("plugins/libzkjunk.so"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("no library");
    junk.close();

    QFile garbage(file("garbage.db"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("this is no SQLite file, and must stay as it is");
    garbage.close();

    // All cases share this path. None may create it, so its absence is checked after each run.
    const QString shot = file("never.png");
    const struct
    {
        const char *name;
        QStringList arguments;
        // A piece of text that standard error must contain. For the dead server it is the URL
        // itself, so the message has to name the address that failed.
        QString reason;
    } cases[] = {
        {"dead server", {"--server", dead, "--user", "1", "--password", "1"}, dead},
        {"wrong password", {"--server", url, "--user", "1", "--password", "wrong"}, QStringLiteral("密码")},
        {"not a library", {"--embedded", "--plugins", file("plugins"), "--module", "zkjunk"}, QStringLiteral("zkjunk")},
        {"no such module", {"--embedded", "--plugins", file("plugins"), "--module", "zkdivrin"}, QStringLiteral("没有模块 zkdivrin")},
        {"not a database", {"--embedded", "--db", file("garbage.db")}, QStringLiteral("无法打开数据库")},
        {"bad option", {"--embedded", "--user", "x"}, QStringLiteral("operator ID")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case asks for a screenshot, otherwise a missing picture would prove nothing.
        const ProgramRun host = fundhost(c.arguments + QStringList{"--screenshot", shot});
        ASSERT_TRUE(host.finished);
        EXPECT_NE(host.exitCode, 0);
        EXPECT_TRUE(host.err.contains(c.reason)) << host.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(shot));
    }
    // The text written above is 46 bytes long; another size means that the host wrote to the file.
    EXPECT_EQ(QFileInfo(file("garbage.db")).size(), 46) << "a file that is no database is left alone";
}

} // namespace
