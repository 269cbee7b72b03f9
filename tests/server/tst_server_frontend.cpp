// The front end against hostile clients: late headers, silent connections, connection limits,
// oversized headers, bodies refused unread, the large-request slots, and the health check.
#include <chrono>
#include <vector>

#include "httpfixture.h"
#include "storeerror.h"

using namespace divrin::server;
using namespace divrin::server::testing;
using namespace std::chrono_literals;

namespace {

class FrontEnd : public Http
{
protected:
    HttpOptions httpOptions() const override
    {
        HttpOptions o = Http::httpOptions();
        o.headerTimeoutSeconds = 1;
        o.idleTimeoutSeconds = 3;
        o.maxConnectionsPerAddress = 64;
        o.maxAnonymousConnectionsPerAddress = 128;   // these clients show no session; the bound has tests of its own
        o.largeRequestBytes = 2048;
        o.largeRequests = 1;
        o.largeWaitSeconds = 1;
        return o;
    }

    // A small call on a new connection: the status, 0 when there was no answer.
    int statusOfCall(const std::string &token)
    {
        httplib::Client c("127.0.0.1", m_port);
        c.set_read_timeout(5, 0);
        auto res = c.Post("/call/Host_Context", {{"Authorization", "Bearer " + token}}, "", "text/xml");
        return res ? res->status : 0;
    }
};

TEST_F(FrontEnd, SlowAndSilentClientsAreDroppedWhileOthersAreServed)
{
    const std::string token = login("1", "1");
    std::vector<int> silent, slow;
    for (int i = 0; i < 40; ++i)
        silent.push_back(connectRaw(m_port));
    for (int i = 0; i < 15; ++i)
        slow.push_back(connectRaw(m_port));
    // The slow ones trickle a header, a byte every 100 ms: each byte is activity, but the
    // header is not complete by the deadline.
    const std::string head = "POST /call/Host_Context HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: ";
    const auto started = std::chrono::steady_clock::now();
    for (std::size_t at = 0; std::chrono::steady_clock::now() - started < 700ms; ++at) {
        for (int fd : slow)
            ::send(fd, head.data() + at % head.size(), 1, MSG_NOSIGNAL);
        EXPECT_EQ(statusOfCall(token), 200);
        std::this_thread::sleep_for(100ms);
    }
    for (int fd : slow) {
        for (int i = 0; i < 5; ++i)
            ::send(fd, "x", 1, MSG_NOSIGNAL);
        EXPECT_TRUE(closedWithin(fd, 2000ms));
        ::close(fd);
    }
    for (int fd : silent) {
        EXPECT_TRUE(closedWithin(fd, 1000ms));
        ::close(fd);
    }
    EXPECT_EQ(statusOfCall(token), 200);
}

TEST_F(FrontEnd, AConnectionKeptIdleIsClosedAfterTheIdleTimeNotTheHeaderDeadline)
{
    const std::string token = login("1", "1");
    const int fd = connectRaw(m_port);
    std::string buffer;
    const std::string request = callHead(token, 0, "Host_Context");
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
    ASSERT_EQ(readResponse(fd, buffer).rfind("HTTP/1.1 200", 0), 0u);
    // Past the header deadline of a new connection, within the idle time: still open.
    EXPECT_FALSE(closedWithin(fd, 1500ms));
    EXPECT_TRUE(closedWithin(fd, 3000ms));
    ::close(fd);
}

TEST_F(FrontEnd, ConnectionsBeyondThePerAddressLimitAreRefused)
{
    // A session made in process: a login's own connection, closed but not yet noticed by a busy
    // server, would count against the limit too.
    const std::string token = m_tokens[1].toStdString();
    // 65 connections against a limit of 64. The kernel accepts them all; the server's two event
    // threads take them in no fixed order, so whichever comes in last is the one it closes.
    std::vector<int> held;
    for (int i = 0; i < 65; ++i) {
        held.push_back(connectRaw(m_port));
        ASSERT_GE(held.back(), 0);
    }
    int closed = 0;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (closed == 0 && std::chrono::steady_clock::now() < deadline) {
        for (int fd : held)
            closed += closedWithin(fd, 1ms) ? 1 : 0;
    }
    EXPECT_EQ(closed, 1);
    closed = 0;
    for (int fd : held)
        closed += closedWithin(fd, 1ms) ? 1 : 0;
    EXPECT_EQ(closed, 1) << "a connection within the limit was closed too";
    for (int fd : held)
        ::close(fd);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(statusOfCall(token), 200);
}

TEST_F(FrontEnd, AHeaderLargerThanAConnectionMayHoldIsRefused)
{
    // One long header line, and many short ones: both end at the connection's memory.
    const std::string longLine = "POST /login HTTP/1.1\r\nHost: x\r\nCookie: " + std::string(200000, 'a') + "\r\n\r\n";
    std::string manyLines = "POST /login HTTP/1.1\r\nHost: x\r\n";
    for (int i = 0; i < 20000; ++i)
        manyLines += "X-A: b\r\n";
    manyLines += "\r\n";
    for (const std::string &request : {longLine, manyLines}) {
        const std::string answer = rawExchange(m_port, request);
        EXPECT_TRUE(answer.rfind("HTTP/1.1 431", 0) == 0 || answer.rfind("HTTP/1.1 413", 0) == 0)
            << answer.substr(0, 200);
    }
    EXPECT_EQ(statusOfCall(login("1", "1")), 200);
}

TEST_F(FrontEnd, TheSessionIsCheckedBeforeTheBodyIsRead)
{
    // The header announces a body that never comes: the answer must not wait for it.
    for (const std::string &token : {std::string(), std::string(64, 'f')}) {
        const int fd = connectRaw(m_port);
        const std::string head = callHead(token, 60000);
        ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
        std::string buffer;
        const std::string answer = readResponse(fd, buffer);
        EXPECT_EQ(answer.rfind("HTTP/1.1 401", 0), 0u) << answer.substr(0, 200);
        EXPECT_NE(answer.find("result=\"-1\""), std::string::npos);
        ::close(fd);
    }
    // Over the body limit: 413 at once, whatever the session.
    const std::string answer = rawExchange(m_port, callHead(login("1", "1"), 10 * 1024 * 1024));
    EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer.substr(0, 200);
}

TEST_F(FrontEnd, LargeRequestsTakeTurnsAndOneThatWaitsTooLongGets503)
{
    const std::string token = login("1", "1");
    const std::string body = "<Param>" + std::string(4000, ' ') + "</Param>";
    // The first holds the only slot: its header is in, its body comes later.
    const int first = connectRaw(m_port);
    const std::string head = callHead(token, body.size());
    ::send(first, head.data(), head.size(), MSG_NOSIGNAL);
    std::this_thread::sleep_for(200ms);
    // The second waits for the slot past its time and is refused unread; small calls go on.
    EXPECT_EQ(statusOfCall(token), 200);
    const std::string refused = rawExchange(m_port, head + body);
    EXPECT_EQ(refused.rfind("HTTP/1.1 503", 0), 0u) << refused.substr(0, 200);
    // The first is answered once its body comes, and gives the slot to the next.
    ::send(first, body.data(), body.size(), MSG_NOSIGNAL);
    std::string buffer;
    EXPECT_EQ(readResponse(first, buffer).rfind("HTTP/1.1 200", 0), 0u);
    ::close(first);
    const std::string next = rawExchange(m_port, head + body);
    EXPECT_EQ(next.rfind("HTTP/1.1 200", 0), 0u) << next.substr(0, 200);
}

TEST_F(FrontEnd, AConnectionIsKeptForAHundredCalls)
{
    EXPECT_EQ(callsAnsweredOnOneConnection(m_port, login("1", "1"), 150), 100);
}

TEST_F(FrontEnd, TheNotFoundTextQuotesTheStartOfThePathOnly)
{
    const std::string path = "/" + std::string(8000, 'p');
    const std::string answer = rawExchange(m_port, "GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(answer.rfind("HTTP/1.1 404", 0), 0u) << answer.substr(0, 200);
    EXPECT_LT(answer.size(), 600u);
    EXPECT_NE(answer.find("没有这个地址"), std::string::npos);
}

TEST_F(FrontEnd, HealthNeedsNoSession)
{
    auto res = client().Get("/health");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(parseReply(res->body).result, 0);
}

// A store that cannot be opened: the fault case of the health check and of the session check.
class BrokenStoreFactory final : public StoreFactory
{
public:
    std::unique_ptr<Store> open() override { throw StoreError("disk I/O error"); }
};

TEST(FrontEndFaults, AStoreThatCannotBeReachedGives503NotASessionRefusal)
{
    Server server(std::make_unique<BrokenStoreFactory>(), {});
    HttpOptions options;
    options.logRequests = false;
    HttpFrontEnd front(server, options);
    const int port = front.bind("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    std::thread serving([&] { front.serve(); });
    httplib::Client c("127.0.0.1", port);
    auto res = c.Get("/health");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 503);
    res = c.Post("/call/Host_Context", {{"Authorization", "Bearer " + std::string(64, 'a')}}, "", "text/xml");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 503);
    EXPECT_EQ(parseReply(res->body).error, "服务器内部错误");
    front.stop();
    serving.join();
}

} // namespace
