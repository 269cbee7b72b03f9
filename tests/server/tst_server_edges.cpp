// The front end against attackers on loopback (several source addresses of 127.0.0.0/8): readers
// that never read their answers, trickled bodies, connection floods without a login, old TLS,
// smuggled lengths. Memory is measured on a real `divrin-server serve` process.
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include <gnutls/gnutls.h>

#include "httpfixture.h"
#include "serveprocess.h"
#include "testcerts.h"

using namespace divrin::server;
using namespace divrin::server::testing;
using namespace std::chrono_literals;

namespace {

// Under AddressSanitizer the server's resident memory is the sanitizer's allocator (freed blocks
// held in quarantine, shadow memory), not the one it ships with: the scenarios run, the bounds
// are checked in the plain build only.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPlainAllocator = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPlainAllocator = false;
#else
constexpr bool kPlainAllocator = true;
#endif
#else
constexpr bool kPlainAllocator = true;
#endif

// A connection to the loopback port from one source address of 127.0.0.0/8; -1 when refused.
int connectFrom(int port, const char *source, int receiveBuffer = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(std::uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&from), sizeof from) != 0
        || ::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    const timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return fd;
}

bool sendAll(int fd, const std::string &bytes)
{
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
}

// A health check on a connection, which shows no session: once it is answered, the server has
// taken the connection in, whatever its event threads' order. The connection, or -1.
int checkedHealth(int fd)
{
    std::string buffer;
    if (fd < 0 || !sendAll(fd, "GET /health HTTP/1.1\r\nHost: x\r\n\r\n")
        || readResponse(fd, buffer).rfind("HTTP/1.1 200", 0) != 0)
        return -1;
    return fd;
}

std::string loginOn(int port, const char *user = "1")
{
    httplib::Client c("127.0.0.1", port);
    auto res = c.Post("/login", httplib::Params{{"user", user}, {"password", user}});
    if (!res)
        return {};
    pugi::xml_document doc;
    doc.load_string(res->body.c_str());
    return doc.child("Session").attribute("token").value();
}

// --- A real server process ----------------------------------------------------------------

// Resident memory of a process, in MiB.
long residentMiB(qint64 pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6)) / 1024;
    }
    return -1;
}

// One server for the suite, on a database of 20,000 settings more than the demo's: the whole
// list is an answer of about 4.7 MB.
class Served : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        const QString db = s_dir->filePath(QStringLiteral("divrin.db"));
        InitOptions init = demoOptions();
        init.demoRows = 20000;
        initDatabase(db, init);
        const QString config = s_dir->filePath(QStringLiteral("divrin-server.conf"));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Security]\nParamCipherKey=" + kTestKey.toLatin1()
                   + "\n[Server]\nWriteTimeoutSeconds=2\nMaxAnonymousConnectionsPerAddress=256\n");
        file.close();
        s_serve = new testsupport::ServeProcess(QStringLiteral(DIVRIN_SERVER_BIN), db, config, {"--quiet", "--threads", "4"});
    }

    static void TearDownTestSuite()
    {
        delete s_serve;
        delete s_dir;
    }

    void SetUp() override { ASSERT_GT(s_serve->port(), 0) << s_serve->error().toStdString(); }

    // Connections that each ask for the whole list and read only the first bytes of its answer.
    static std::vector<int> unreadLists(int count, std::size_t *announced = nullptr)
    {
        const std::string token = loginOn(s_serve->port());
        const std::string body = "<Param Verify=\"1\" ztbh=\"0\" sclb=\"3\"/>";
        const std::string request = callHead(token, body.size(), "Divrin_List_Excel") + body;
        std::vector<int> fds;
        for (int i = 0; i < count; ++i) {
            fds.push_back(connectFrom(s_serve->port(), "127.0.0.1", 4096));
            EXPECT_TRUE(sendAll(fds.back(), request));
        }
        for (int fd : fds) {
            char head[512] = {};
            const ssize_t got = ::recv(fd, head, sizeof head - 1, 0);
            EXPECT_GT(got, 0);
            EXPECT_EQ(std::strncmp(head, "HTTP/1.1 200", 12), 0) << head;
            if (const char *length = std::strstr(head, "Content-Length: "); length && announced)
                *announced = std::stoul(length + 16);
        }
        return fds;
    }

    static QTemporaryDir *s_dir;
    static testsupport::ServeProcess *s_serve;
};

QTemporaryDir *Served::s_dir = nullptr;
testsupport::ServeProcess *Served::s_serve = nullptr;

TEST_F(Served, AHundredUnreadAnswersOfTheWholeListDoNotGrowTheServer)
{
    const long before = residentMiB(s_serve->pid());
    std::size_t announced = 0;
    const std::vector<int> fds = unreadLists(100, &announced);
    EXPECT_GT(announced, 4u * 1000 * 1000);
    // Held in memory, the answers alone would be 470 MB.
    const long grown = residentMiB(s_serve->pid()) - before;
    if (kPlainAllocator) {
        EXPECT_LT(grown, 150) << "from " << before << " MiB";
    }
    for (int fd : fds)
        ::close(fd);
}

TEST_F(Served, AReaderThatReadsNothingIsCutOffAfterTheWriteTimeOut)
{
    std::size_t announced = 0;
    const std::vector<int> fds = unreadLists(3, &announced);
    std::this_thread::sleep_for(3s);
    for (int fd : fds) {
        // What the socket buffers held comes, then the end (not a wait): never the whole answer.
        const timeval shortWait{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &shortWait, sizeof shortWait);
        std::size_t received = 0;
        char chunk[65536];
        ssize_t got = 0;
        while ((got = ::recv(fd, chunk, sizeof chunk, 0)) > 0)
            received += std::size_t(got);
        EXPECT_EQ(got, 0) << "still open";
        EXPECT_LT(received, announced);
        ::close(fd);
    }
    httplib::Client c("127.0.0.1", s_serve->port());
    EXPECT_EQ(c.Get("/health")->status, 200);
}

TEST_F(Served, AConnectionKeptIdleAfterACallCostsLittle)
{
    const std::string call = callHead(loginOn(s_serve->port()), 0, "Host_Context");
    const auto answered = [&](int fd) {
        std::string buffer;
        return sendAll(fd, call) && readResponse(fd, buffer).rfind("HTTP/1.1 200", 0) == 0;
    };
    // The first connections make the server's own arenas and threads warm.
    for (int i = 0; i < 20; ++i) {
        const int fd = connectFrom(s_serve->port(), "127.0.0.1");
        EXPECT_TRUE(answered(fd));
        ::close(fd);
    }
    const long before = residentMiB(s_serve->pid());
    std::vector<int> kept;
    const char *const sources[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
    for (int i = 0; i < 800; ++i) {
        kept.push_back(connectFrom(s_serve->port(), sources[i % 4]));
        ASSERT_TRUE(answered(kept.back())) << i;
    }
    // 64 KiB each before (50 MiB); about 15 KiB now.
    const long grown = residentMiB(s_serve->pid()) - before;
    if (kPlainAllocator) {
        EXPECT_LE(grown * 1024 / 800, 24) << grown << " MiB for 800 connections";
    }
    for (int fd : kept)
        ::close(fd);
}

TEST_F(Served, APeerGoneMidAnswerCannotKillTheServerWithSigpipe)
{
    std::ifstream status("/proc/" + std::to_string(s_serve->pid()) + "/status");
    unsigned long long ignored = 0;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigIgn:", 0) == 0)
            ignored = std::stoull(line.substr(7), nullptr, 16);
    }
    EXPECT_TRUE(ignored & (1ULL << (SIGPIPE - 1)));
    // And so it is: clients that close while their answers are written leave it serving.
    for (int fd : unreadLists(4))
        ::close(fd);
    std::this_thread::sleep_for(200ms);
    httplib::Client c("127.0.0.1", s_serve->port());
    EXPECT_EQ(c.Get("/health")->status, 200);
}

// --- A front end in the test's process, with limits of each test's own -------------------

class Edges : public FrontEndTest
{
protected:
    static HttpOptions quiet()
    {
        HttpOptions o;
        o.threads = 4;
        o.logRequests = false;
        return o;
    }

    // A small call on a new connection from `source`: its status, 0 without an answer.
    int callFrom(const char *source)
    {
        const int fd = connectFrom(m_port, source);
        if (fd < 0)
            return 0;
        sendAll(fd, callHead(m_tokens[1].toStdString(), 0, "Host_Context"));
        std::string buffer;
        const std::string answer = readResponse(fd, buffer);
        ::close(fd);
        return answer.size() > 12 ? std::stoi(answer.substr(9, 3)) : 0;
    }
};

TEST_F(Edges, TrickledBodiesAreCutAndALargeImportBesideThemIsAnswered)
{
    HttpOptions o = quiet();
    o.maxBodyBytes = 4 * 1024 * 1024;
    o.largeRequestBytes = 64 * 1024;
    o.largeRequests = 2;
    o.largeWaitSeconds = 8;
    o.bodyRateSeconds = 1;
    serveFrontEnd(o);
    const std::string token = m_tokens[1].toStdString();
    // Two bodies of 2 MiB: 1.5 MB at once, then a byte every 200 ms. They take both slots.
    std::vector<int> trickles;
    for (const char *source : {"127.0.0.2", "127.0.0.3"}) {
        trickles.push_back(connectFrom(m_port, source));
        ASSERT_TRUE(sendAll(trickles.back(), callHead(token, 2 * 1024 * 1024, "Divrin_Import")
                                                 + std::string(1500000, ' ')));
    }
    std::atomic<bool> done{false};
    std::thread dripping([&] {
        while (!done) {
            for (int fd : trickles)
                ::send(fd, " ", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            std::this_thread::sleep_for(200ms);
        }
    });
    std::this_thread::sleep_for(300ms);
    // A genuine large request comes while they hold the slots.
    const std::string body = "<Param>" + std::string(200 * 1024, ' ') + "</Param>";
    const int genuine = connectFrom(m_port, "127.0.0.4");
    ASSERT_TRUE(sendAll(genuine, callHead(token, body.size(), "Host_Context") + body));
    std::string buffer;
    const std::string answer = readResponse(genuine, buffer);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 300);
    ::close(genuine);
    for (int fd : trickles)
        EXPECT_TRUE(closedWithin(fd, 3000ms));
    done = true;
    dripping.join();
    for (int fd : trickles)
        ::close(fd);
}

TEST_F(Edges, ABodyThatKeepsItsRateIsNotCut)
{
    HttpOptions o = quiet();
    o.bodyRateSeconds = 1;
    o.bodyMinBytesPerSecond = 4096;
    serveFrontEnd(o);
    // 3 seconds of a body at about 10 KiB a second, over three rate windows.
    const std::string body = "<Param>" + std::string(30 * 1024, ' ') + "</Param>";
    const int fd = connectFrom(m_port, "127.0.0.2");
    ASSERT_TRUE(sendAll(fd, callHead(m_tokens[1].toStdString(), body.size(), "Host_Context")));
    for (std::size_t at = 0; at < body.size(); at += 2048) {
        ASSERT_TRUE(sendAll(fd, body.substr(at, 2048)));
        std::this_thread::sleep_for(200ms);
    }
    std::string buffer;
    EXPECT_EQ(readResponse(fd, buffer).rfind("HTTP/1.1 200", 0), 0u);
    ::close(fd);
}

TEST_F(Edges, ConnectionsBeyondTheLimitAreClosedAtOnce)
{
    HttpOptions o = quiet();
    o.maxConnections = 8;
    serveFrontEnd(o);
    std::vector<int> held;
    for (int i = 0; i < 8; ++i)
        held.push_back(checkedHealth(connectFrom(m_port, i % 2 ? "127.0.0.2" : "127.0.0.3")));
    std::this_thread::sleep_for(100ms);
    const int beyond = connectFrom(m_port, "127.0.0.4");
    ASSERT_GE(beyond, 0);
    EXPECT_TRUE(closedWithin(beyond, 1000ms)) << "a connection beyond the limit was left waiting";
    ::close(beyond);
    for (int fd : held)
        EXPECT_FALSE(closedWithin(fd, 1ms));
    ::close(held.back());
    held.pop_back();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(callFrom("127.0.0.4"), 200);
    for (int fd : held)
        ::close(fd);
}

TEST_F(Edges, ConnectionsWithoutASessionAreBoundedPerAddress)
{
    HttpOptions o = quiet();
    o.maxAnonymousConnectionsPerAddress = 3;
    serveFrontEnd(o);
    std::vector<int> held;
    for (int i = 0; i < 3; ++i)
        held.push_back(checkedHealth(connectFrom(m_port, "127.0.0.2")));
    std::this_thread::sleep_for(100ms);
    const int fourth = connectFrom(m_port, "127.0.0.2");
    EXPECT_TRUE(closedWithin(fourth, 1000ms));
    ::close(fourth);
    for (int fd : held)
        EXPECT_FALSE(closedWithin(fd, 1ms));
    // Another address is not held up; a connection that shows its session counts no more.
    EXPECT_EQ(callFrom("127.0.0.3"), 200);
    const std::string call = callHead(m_tokens[1].toStdString(), 0, "Host_Context");
    std::string buffer;
    ASSERT_TRUE(sendAll(held[0], call));
    EXPECT_EQ(readResponse(held[0], buffer).rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_EQ(callFrom("127.0.0.2"), 200);
    for (int fd : held)
        ::close(fd);
}

TEST_F(Edges, AFloodWithoutASessionFromManyAddressesGivesWayToNewClients)
{
    HttpOptions o = quiet();
    o.maxAnonymousConnections = 4;
    serveFrontEnd(o);
    // A client that logged in keeps its connection through the flood.
    const int kept = connectFrom(m_port, "127.0.0.9");
    const std::string call = callHead(m_tokens[1].toStdString(), 0, "Host_Context");
    std::string buffer;
    ASSERT_TRUE(sendAll(kept, call));
    ASSERT_EQ(readResponse(kept, buffer).rfind("HTTP/1.1 200", 0), 0u);
    std::vector<int> flood;
    for (const char *source : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"}) {
        flood.push_back(checkedHealth(connectFrom(m_port, source)));
        std::this_thread::sleep_for(20ms);
    }
    // A new client pushes out the oldest silent one; once the flood has filled the room
    // again, the next client pushes out the next one.
    EXPECT_EQ(callFrom("127.0.0.6"), 200);
    EXPECT_TRUE(closedWithin(flood[0], 1000ms));
    flood.push_back(checkedHealth(connectFrom(m_port, "127.0.0.7")));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(callFrom("127.0.0.8"), 200);
    EXPECT_TRUE(closedWithin(flood[1], 1000ms));
    for (std::size_t i = 2; i < flood.size(); ++i)
        EXPECT_FALSE(closedWithin(flood[i], 1ms)) << i;
    ASSERT_TRUE(sendAll(kept, call));
    EXPECT_EQ(readResponse(kept, buffer).rfind("HTTP/1.1 200", 0), 0u);
    for (int fd : flood)
        ::close(fd);
    ::close(kept);
}

TEST_F(Edges, SmuggledLengthsGetOneWellFormedRefusalAndTheConnectionEnds)
{
    serveFrontEnd(quiet());
    const std::string head = "POST /call/Host_Context HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer "
                             + m_tokens[1].toStdString() + "\r\n";
    const char *const cases[] = {
        "Content-Length: 5\r\nContent-Length: 0\r\n",
        "Content-Length: 5\r\ncontent-length: 5\r\n",
        "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n",
        "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n",
    };
    for (const char *lengths : cases) {
        const int fd = connectFrom(m_port, "127.0.0.2");
        ASSERT_TRUE(sendAll(fd, head + lengths + "\r\n<P/>\r\n0\r\n\r\n"));
        std::string all;
        char chunk[4096];
        for (ssize_t got; (got = ::recv(fd, chunk, sizeof chunk, 0)) > 0;)
            all.append(chunk, std::size_t(got));
        ::close(fd);
        EXPECT_EQ(all.rfind("HTTP/1.1 400", 0), 0u) << lengths << all;
        EXPECT_EQ(all.find("HTTP/1.1", 1), std::string::npos) << "more than one answer: " << all;
        EXPECT_NE(all.find("Connection: close"), std::string::npos) << all;
        const std::size_t bodyAt = all.find("\r\n\r\n");
        ASSERT_NE(bodyAt, std::string::npos);
        const Reply reply = parseReply(all.substr(bodyAt + 4));
        EXPECT_EQ(reply.result, -1);
        EXPECT_FALSE(reply.error.empty());
    }
}

TEST_F(Edges, TheOperatorFieldIsADecimalNumberAndNothingElse)
{
    serveFrontEnd(quiet());
    httplib::Client c("127.0.0.1", m_port);
    for (const char *user : {"03", "+3", " 3", "3 ", "3%00x", "3.0", "0x3", "", "99999999999"}) {
        auto res = c.Post("/login", "user=" + std::string(user) + "&password=3", "application/x-www-form-urlencoded");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 401) << '"' << user << '"';
        EXPECT_EQ(parseReply(res->body).error, "用户名或密码错误") << user;
    }
    auto res = c.Post("/login", "user=3&password=3", "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

// A TLS handshake of a GnuTLS client with the priorities given: whether it succeeded.
bool handshakes(int port, const char *priorities)
{
    gnutls_certificate_credentials_t credentials = nullptr;
    gnutls_certificate_allocate_credentials(&credentials);
    gnutls_session_t session = nullptr;
    gnutls_init(&session, GNUTLS_CLIENT);
    const char *error = nullptr;
    EXPECT_EQ(gnutls_priority_set_direct(session, priorities, &error), GNUTLS_E_SUCCESS) << priorities << " at " << error;
    gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, credentials);
    const int fd = connectRaw(port);
    gnutls_transport_set_int(session, fd);
    gnutls_handshake_set_timeout(session, 5000);
    int result = 0;
    do {
        result = gnutls_handshake(session);
    } while (result < 0 && !gnutls_error_is_fatal(result));
    gnutls_deinit(session);
    gnutls_certificate_free_credentials(credentials);
    ::close(fd);
    return result == GNUTLS_E_SUCCESS;
}

TEST_F(Edges, TlsIsVersionOneTwoOrThreeWithAeadCiphersOnly)
{
    const testsupport::TestCertificates certs = testsupport::makeTestCertificates(m_dir.path());
    ASSERT_TRUE(certs.error.isEmpty()) << certs.error.toStdString();
    HttpOptions o = quiet();
    o.tlsCertificatePem = testsupport::readText(certs.serverCert);
    o.tlsKeyPem = testsupport::readText(certs.serverKey);
    serveFrontEnd(o);
    const struct
    {
        const char *priorities;
        bool accepted;
    } cases[] = {
        {"NORMAL:-VERS-ALL:+VERS-TLS1.3", true},
        {"NORMAL:-VERS-ALL:+VERS-TLS1.2:-CIPHER-ALL:+AES-128-GCM", true},
        {"NORMAL:-VERS-ALL:+VERS-TLS1.2:-CIPHER-ALL:+CHACHA20-POLY1305", true},
        {"NORMAL:-VERS-ALL:+VERS-TLS1.0", false},
        {"NORMAL:-VERS-ALL:+VERS-TLS1.1", false},
        {"NORMAL:-VERS-ALL:+VERS-TLS1.2:-CIPHER-ALL:+AES-128-CBC:+AES-256-CBC:-MAC-ALL:+SHA1:+SHA256", false},
        {"NORMAL:-VERS-ALL:+VERS-TLS1.2:-KX-ALL:+RSA", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(handshakes(m_port, c.priorities), c.accepted) << c.priorities;
}

TEST_F(Edges, TlsPrioritiesOfTheOperatorsOwnAreUsed)
{
    const testsupport::TestCertificates certs = testsupport::makeTestCertificates(m_dir.path());
    ASSERT_TRUE(certs.error.isEmpty()) << certs.error.toStdString();
    HttpOptions o = quiet();
    o.tlsCertificatePem = testsupport::readText(certs.serverCert);
    o.tlsKeyPem = testsupport::readText(certs.serverKey);
    o.tlsPriorities = "NORMAL:-VERS-ALL:+VERS-TLS1.3";
    serveFrontEnd(o);
    EXPECT_TRUE(handshakes(m_port, "NORMAL:-VERS-ALL:+VERS-TLS1.3"));
    EXPECT_FALSE(handshakes(m_port, "NORMAL:-VERS-ALL:+VERS-TLS1.2"));
    // Priorities GnuTLS cannot read: the front end does not start.
    o.tlsPriorities = "NO-SUCH-KEYWORD";
    HttpFrontEnd wrong(*m_server, o);
    EXPECT_EQ(wrong.bind("127.0.0.1", 0), -1);
}

} // namespace
