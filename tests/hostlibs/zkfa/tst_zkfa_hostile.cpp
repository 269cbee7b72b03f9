// The HTTP transport, and fundhost, against servers of the tests' own that misbehave: one that
// answers and hangs up before it has read a large request, one whose answer has no end, one that
// drips. The host lives through each (no SIGPIPE), stays small, comes back by the deadline with a
// text that names the bound, and the next call works.
#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "hostileserver.h"
#include "zkfa/httptransport.h"
#include "zkfa/session.h"

namespace {

using namespace std::chrono_literals;

const std::string kGood = R"(<Reply result="0" error=""/>)";

bool isLogin(const std::string &head)
{
    return head.rfind("POST /login", 0) == 0;
}

// Answers every request of a connection with `hostile` for the first request that reaches the
// server and a good reply after that; `hostile` returns false to hang up.
HostileServer::Behaviour firstRequest(std::function<bool(int fd, const std::string &head)> hostile)
{
    auto served = std::make_shared<std::atomic<int>>(0);
    return [served, hostile](int fd) {
        for (;;) {
            const std::string head = HostileServer::readHead(fd);
            if (head.empty())
                return;
            if (served->fetch_add(1) == 0) {
                if (!hostile(fd, head))
                    return;
                continue;
            }
            if (!HostileServer::skip(fd, HostileServer::contentLength(head)) || !HostileServer::send(fd, HostileServer::answer(200, kGood)))
                return;
        }
    };
}

// An answer whose body is `total` bytes: with a Content-Length, chunked, or until the connection
// closes; or whose headers are (framing "headers"). Stops when the client hangs up.
bool endlessBody(int fd, std::uint64_t total, const std::string &framing)
{
    if (framing == "headers") {
        std::string lines;
        while (lines.size() < (1 << 20))
            lines += "X-More: " + std::string(8000, 'a') + "\r\n";
        if (!HostileServer::send(fd, "HTTP/1.1 200 OK\r\n"))
            return false;
        for (std::uint64_t sent = 0; sent < total; sent += lines.size())
            if (!HostileServer::send(fd, lines))
                return false;
        return false;
    }
    const bool chunked = framing == "chunked";
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n";
    if (framing == "length")
        head += "Content-Length: " + std::to_string(total) + "\r\n";
    else if (chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else
        head += "Connection: close\r\n";
    auto piece = [chunked](const std::string &bytes) {
        if (!chunked)
            return bytes;
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
        return size + bytes + "\r\n";
    };
    const std::string open = R"(<Reply result="0" error="">)";
    if (!HostileServer::send(fd, head + "\r\n" + piece(open)))
        return false;
    const std::string block = piece(std::string(1 << 20, 'x'));
    for (std::uint64_t sent = open.size(); sent < total; sent += 1 << 20)
        if (!HostileServer::send(fd, block))
            return false;
    return false;
}

// Hands out a token of 64 MiB, then refuses the request that carries it by its first bytes.
HostileServer::Behaviour tokenServer()
{
    return [](int fd) {
        for (;;) {
            const std::string head = HostileServer::readHead(fd, 65536);
            if (head.empty())
                return;
            if (!isLogin(head)) {
                HostileServer::send(fd, HostileServer::answer(431, "", "Connection: close\r\n"));
                HostileServer::closeAfterAnswer(fd);
                return;
            }
            HostileServer::skip(fd, HostileServer::contentLength(head));
            const std::string session = R"(<Session token=")" + std::string(64u << 20, 'a') + R"(" user="1" name="x"/>)";
            if (!HostileServer::send(fd, HostileServer::answer(200, session)))
                return;
        }
    };
}

long peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

class Hostile : public ::testing::Test
{
protected:
    // The transport's own guard is what is tested, not a disposition inherited from whoever
    // started the test.
    void SetUp() override { std::signal(SIGPIPE, SIG_DFL); }
};

TEST_F(Hostile, AServerThatHangsUpMidRequestNeverKillsTheHost)
{
    struct Case
    {
        const char *what;
        HostileServer::Behaviour behaviour;
        bool login;           // log in first (the token comes from the server)
        std::size_t body;     // the call's parameter text
    };
    const Case cases[] = {
        // Refused before the body is read, as a front end does with a body over its limit.
        {"413 before a 65 MB body",
         firstRequest([](int fd, const std::string &) {
             HostileServer::send(fd, HostileServer::answer(413, R"(<Reply result="-1" error="too large"/>)", "Connection: close\r\n"));
             HostileServer::closeAfterAnswer(fd);
             return false;
         }),
         false, 65u << 20},
        {"64 MiB token", tokenServer(), true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HostileServer server(c.behaviour);
        zkfa::HttpTransport http(server.url());
        if (c.login) {
            QString error;
            ASSERT_TRUE(http.login(1, QStringLiteral("x"), &error)) << error.toStdString();
        }
        const zkfa::CallReply reply = http.call(QStringLiteral("Divrin_Import"), QString(qsizetype(c.body), u'x'));
        EXPECT_LT(reply.result, 0);
        EXPECT_FALSE(reply.error.isEmpty());
    }
}

// The same as the operator meets it: fundhost logs in to a server that hands out a token of
// 64 MiB and then refuses the request that carries it. The host reports the failure and exits;
// before, it ended by SIGPIPE.
TEST_F(Hostile, FundhostLivesThroughAServerThatHangsUp)
{
    HostileServer server(tokenServer());
    QTemporaryDir dir;
    const std::string config = dir.filePath(QStringLiteral("fundhost.conf")).toStdString();
    const std::string shot = dir.filePath(QStringLiteral("shot.png")).toStdString();
    const std::string errors = dir.filePath(QStringLiteral("stderr.txt")).toStdString();
    const std::string url = server.url().toStdString();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("FUNDHOST_CONFIG", config.c_str(), 1);
        const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(err, 2);
        ::execl(FUNDHOST_PATH, FUNDHOST_PATH, "--server", url.c_str(), "--user", "1", "--password", "x",
                "--screenshot", shot.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    QFile err(QString::fromStdString(errors));
    err.open(QIODevice::ReadOnly);
    const QString text = QString::fromLocal8Bit(err.readAll());
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status) << "; " << text.toStdString();
    EXPECT_EQ(WEXITSTATUS(status), 1) << text.toStdString();
    EXPECT_TRUE(text.contains(u"fundhost: ")) << text.toStdString();
}

TEST_F(Hostile, RepliesOverTheLimitAreRefusedInEveryFraming)
{
    constexpr std::uint64_t kMost = 1u << 20;
    struct Case
    {
        const char *framing;
        std::uint64_t bytes;
        bool refused;
    };
    const Case cases[] = {
        {"length", kMost + 1, true}, {"chunked", 2 * kMost, true}, {"close", 2 * kMost, true},
        {"length", kMost, false},   // exactly the most is taken
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.framing << " " << c.bytes);
        HostileServer server(firstRequest([&c](int fd, const std::string &head) {
            HostileServer::skip(fd, HostileServer::contentLength(head));
            if (c.refused)
                return endlessBody(fd, c.bytes, c.framing);
            const std::string open = R"(<Reply result="7" error="">)", close = "</Reply>";
            return HostileServer::send(fd, HostileServer::answer(200, open + std::string(c.bytes - open.size() - close.size(), 'x') + close));
        }));
        zkfa::HttpLimits limits;
        limits.maxReplyBytes = qint64(kMost);
        zkfa::HttpTransport http(server.url(), limits);
        const zkfa::CallReply reply = http.call(QStringLiteral("Divrin_List"), QString());
        if (c.refused) {
            EXPECT_EQ(reply.result, -1);
            EXPECT_TRUE(reply.error.contains(u"MaxReplyBytes") && reply.error.contains(u"上限")) << reply.error.toStdString();
        } else {
            EXPECT_EQ(reply.result, 7) << reply.error.toStdString();
        }
        // The connection is not left half read: the next call is answered.
        EXPECT_EQ(http.call(QStringLiteral("Divrin_List"), QString()).result, 0);
    }
}

// A server that answers 1 GiB: the default limit stops it, and the host's peak stays small.
// Headers without end are cut at a fixed most of their own.
TEST_F(Hostile, AGigabyteAnswerLeavesTheHostSmall)
{
    struct Case { const char *framing, *expected; };
    const Case cases[] = {{"length", "MaxReplyBytes"}, {"chunked", "MaxReplyBytes"}, {"close", "MaxReplyBytes"},
                          {"headers", "应答头超过了"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.framing);
        HostileServer server(firstRequest([&c](int fd, const std::string &head) {
            HostileServer::skip(fd, HostileServer::contentLength(head));
            return endlessBody(fd, 1ull << 30, c.framing);
        }));
        zkfa::HttpTransport http(server.url());
        const zkfa::CallReply reply = http.call(QStringLiteral("Divrin_List"), QString());
        EXPECT_EQ(reply.result, -1);
        EXPECT_TRUE(reply.error.contains(QString::fromUtf8(c.expected))) << reply.error.toStdString();
        EXPECT_EQ(http.call(QStringLiteral("Divrin_List"), QString()).result, 0);
    }
    std::printf("peak resident memory: %ld MB\n", peakMegabytes());
#if !defined(__SANITIZE_ADDRESS__)
    // (Under AddressSanitizer freed blocks stay in its quarantine: the peak is not the host's.)
    EXPECT_LT(peakMegabytes(), 600);
#endif
}

TEST_F(Hostile, ADripEndsAtTheDeadline)
{
    // Each stops after 5 s on its own; every wait of the client is far below its 30 s time-out.
    auto drip = [](int fd, const std::string &head, const std::string &start) {
        HostileServer::skip(fd, HostileServer::contentLength(head));
        if (!HostileServer::send(fd, start))
            return false;
        for (int i = 0; i < 50; ++i) {
            std::this_thread::sleep_for(100ms);
            if (!HostileServer::send(fd, "x"))
                return false;
        }
        return false;
    };
    struct Case
    {
        const char *what;
        std::function<bool(int, const std::string &)> hostile;
    };
    const Case cases[] = {
        {"in a header", [drip](int fd, const std::string &head) { return drip(fd, head, "HTTP/1.1 200 OK\r\nX-Drip: "); }},
        {"in the body",
         [drip](int fd, const std::string &head) {
             return drip(fd, head, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n<Reply result=\"0\" error=\"\">");
         }},
        {"silent after the headers",
         [](int fd, const std::string &head) {
             HostileServer::skip(fd, HostileServer::contentLength(head));
             if (HostileServer::send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 30\r\n\r\n"))
                 HostileServer::waitForHangUp(fd, 5s);
             return false;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HostileServer server(firstRequest(c.hostile));
        zkfa::HttpLimits limits;
        limits.callTimeoutMs = 1000;
        zkfa::HttpTransport http(server.url(), limits);
        const zkfa::CallReply reply = http.call(QStringLiteral("Divrin_List"), QString());
        EXPECT_EQ(reply.result, -1);
        EXPECT_TRUE(reply.error.contains(u"CallTimeoutMs") && reply.error.contains(u"中止")) << reply.error.toStdString();
        // A new connection for the next call, and a deadline of its own.
        EXPECT_EQ(http.call(QStringLiteral("Divrin_List"), QString()).result, 0);
    }
}

// The deadline watches calls, not the transport: one left idle past it still calls.
TEST_F(Hostile, AnIdleTransportOutlivesItsDeadline)
{
    HostileServer server(firstRequest([](int fd, const std::string &head) {
        return HostileServer::skip(fd, HostileServer::contentLength(head)) && HostileServer::send(fd, HostileServer::answer(200, kGood));
    }));
    zkfa::HttpLimits limits;
    limits.callTimeoutMs = 300;
    zkfa::HttpTransport http(server.url(), limits);
    EXPECT_EQ(http.call(QStringLiteral("Divrin_List"), QString()).result, 0);
    std::this_thread::sleep_for(600ms);
    const zkfa::CallReply reply = http.call(QStringLiteral("Divrin_List"), QString());
    EXPECT_EQ(reply.result, 0) << reply.error.toStdString();
}

// The token goes out in a header of every call: one that would change the request is refused
// at the login, and none of it reaches a request.
TEST_F(Hostile, ATokenThatWouldChangeTheRequestIsRefused)
{
    struct Case { const char *token; bool taken; };
    const Case cases[] = {
        {"abc&#13;&#10;X-Injected: 1", false}, {"abc&#10;X-Injected: 1", false}, {"a b", false},
        {"abc&#9;", false}, {"&#127;", false}, {"\xE4\xB8\xAD", false}, {"Zk-0_9.~+/=", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.token);
        auto injected = std::make_shared<std::atomic<bool>>(false);
        HostileServer server([&c, injected](int fd) {
            for (;;) {
                const std::string head = HostileServer::readHead(fd);
                if (head.empty() || !HostileServer::skip(fd, HostileServer::contentLength(head)))
                    return;
                if (head.find("X-Injected") != std::string::npos)
                    *injected = true;
                const std::string body = isLogin(head) ? R"(<Session token=")" + std::string(c.token) + R"(" user="1" name="x"/>)" : kGood;
                if (!HostileServer::send(fd, HostileServer::answer(200, body)))
                    return;
            }
        });
        zkfa::HttpTransport http(server.url());
        QString error;
        EXPECT_EQ(http.login(1, QStringLiteral("x"), &error), c.taken) << error.toStdString();
        if (!c.taken)
            EXPECT_TRUE(error.contains(u"登录应答无法识别")) << error.toStdString();
        EXPECT_EQ(http.call(QStringLiteral("Divrin_List"), QString()).result, 0);
        EXPECT_FALSE(*injected);
    }
}

// The bounds come from the host's configuration file, and a login over HTTP is held to them.
TEST_F(Hostile, TheBoundsAreTheHostsSettings)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fundhost.conf"));
    const QByteArray saved = qgetenv("FUNDHOST_CONFIG");
    qputenv("FUNDHOST_CONFIG", path.toUtf8());
    auto write = [&path](const char *text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };
    struct Case { const char *text; int timeoutMs, callTimeoutMs; qint64 maxReplyBytes; };
    const Case cases[] = {
        {"", zkfa::kDefaultTimeoutMs, zkfa::kDefaultCallTimeoutMs, zkfa::kDefaultMaxReplyBytes},
        {"[Server]\nTimeoutMs=700\nCallTimeoutMs=5000\nMaxReplyBytes=8589934592\n", 700, 5000, 8589934592},
        {"[Server]\nCallTimeoutMs=0\nMaxReplyBytes=-1\n", zkfa::kDefaultTimeoutMs, zkfa::kDefaultCallTimeoutMs,
         zkfa::kDefaultMaxReplyBytes},
        {"[Server]\nCallTimeoutMs=soon\nMaxReplyBytes=lots\n", zkfa::kDefaultTimeoutMs, zkfa::kDefaultCallTimeoutMs,
         zkfa::kDefaultMaxReplyBytes},
    };
    for (const Case &c : cases) {
        write(c.text);
        const zkfa::HttpLimits limits = zkfa::httpLimitsSetting();
        EXPECT_EQ(limits.timeoutMs, c.timeoutMs) << c.text;
        EXPECT_EQ(limits.callTimeoutMs, c.callTimeoutMs) << c.text;
        EXPECT_EQ(limits.maxReplyBytes, c.maxReplyBytes) << c.text;
    }

    // A login answer of 8 KiB against a most of 4 KiB.
    write("[Server]\nMaxReplyBytes=4096\n");
    HostileServer server(firstRequest([](int fd, const std::string &head) {
        HostileServer::skip(fd, HostileServer::contentLength(head));
        const std::string session = R"(<Session token=")" + std::string(8192, 'a') + R"(" user="1" name="x"/>)";
        return HostileServer::send(fd, HostileServer::answer(200, session));
    }));
    QString error;
    EXPECT_FALSE(zkfa::loginHttp(server.url(), 1, QStringLiteral("x"), &error));
    EXPECT_TRUE(error.contains(u"4096") && error.contains(u"MaxReplyBytes")) << error.toStdString();
    qputenv("FUNDHOST_CONFIG", saved);
}

} // namespace
