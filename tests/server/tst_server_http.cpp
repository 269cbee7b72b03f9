// The wire contract on a loopback port: login, calls, 401, 413, bad bodies, logout.
#include <atomic>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>
#include <pugixml.hpp>

#include "httpfrontend.h"
#include "serverfixture.h"

using namespace divrin::server;
using namespace divrin::server::testing;

namespace {

class Http : public ServerTest
{
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        HttpOptions options;
        options.maxBodyBytes = 64 * 1024;
        options.threads = 4;
        options.logRequests = false;
        m_front = std::make_unique<HttpFrontEnd>(*m_server, options);
        m_port = m_front->bind("127.0.0.1", 0);
        ASSERT_GT(m_port, 0);
        m_thread = std::thread([this] { m_front->serve(); });
        for (int i = 0; i < 200 && !m_front->isRunning(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(m_front->isRunning());
    }

    void TearDown() override
    {
        if (m_front)
            m_front->stop();
        if (m_thread.joinable())
            m_thread.join();
    }

    httplib::Client client() { return httplib::Client("127.0.0.1", m_port); }

    std::string login(const char *user, const char *password, int *status = nullptr)
    {
        auto res = client().Post("/login", httplib::Params{{"user", user}, {"password", password}});
        EXPECT_TRUE(res);
        if (status)
            *status = res ? res->status : 0;
        pugi::xml_document doc;
        if (!res || !doc.load_string(res->body.c_str()))
            return {};
        return doc.child("Session").attribute("token").value();
    }

    httplib::Result post(const std::string &token, const std::string &method, const std::string &body)
    {
        httplib::Headers headers;
        if (!token.empty())
            headers.emplace("Authorization", "Bearer " + token);
        return client().Post(("/call/" + method).c_str(), headers, body, "text/xml; charset=utf-8");
    }

    std::unique_ptr<HttpFrontEnd> m_front;
    std::thread m_thread;
    int m_port = 0;
};

// The reply element's result and error, and its rowset child as text.
struct Reply
{
    int result = 0;
    std::string error;
    std::string rowset;
};

Reply parseReply(const std::string &body)
{
    Reply r;
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(body.c_str())) << body;
    const pugi::xml_node reply = doc.child("Reply");
    EXPECT_TRUE(reply) << body;
    r.result = reply.attribute("result").as_int(-999);
    r.error = reply.attribute("error").value();
    const pugi::xml_node child = reply.first_child();
    if (child) {
        EXPECT_STREQ(child.name(), "xml");
        EXPECT_FALSE(child.next_sibling());
        std::ostringstream out;
        child.print(out, "", pugi::format_raw);
        r.rowset = out.str();
    }
    return r;
}

// A raw connection to the server on the loopback port, with a receive time-out.
int connectRaw(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    const timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return fd;
}

// Reads one whole response (its head and the body of its Content-Length) from the front of
// `buffer`, receiving more as needed; gives it and leaves what follows in `buffer`. Empty when
// the connection ended first.
std::string readResponse(int fd, std::string &buffer)
{
    for (;;) {
        const std::size_t headEnd = buffer.find("\r\n\r\n");
        if (headEnd != std::string::npos) {
            const std::size_t at = buffer.find("Content-Length: ");
            const std::size_t length = at < headEnd ? std::stoul(buffer.substr(at + 16)) : 0;
            if (buffer.size() >= headEnd + 4 + length) {
                std::string response = buffer.substr(0, headEnd + 4 + length);
                buffer.erase(0, response.size());
                return response;
            }
        }
        char chunk[4096];
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0)
            return {};
        buffer.append(chunk, std::size_t(got));
    }
}

// Sends calls one after another on one connection, as a keep-alive client does, and gives how
// many were answered before the server closed it (an answer saying "Connection: close" is the last).
int callsAnsweredOnOneConnection(int port, const std::string &token, int calls)
{
    const int fd = connectRaw(port);
    const std::string request = "POST /call/Host_Context HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token
                                + "\r\nContent-Type: text/xml\r\nContent-Length: 0\r\n\r\n";
    int answered = 0;
    std::string buffer;
    for (int i = 0; fd >= 0 && i < calls; ++i) {
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
            break;
        const std::string response = readResponse(fd, buffer);
        if (response.rfind("HTTP/1.1 200", 0) != 0)
            break;
        ++answered;
        if (response.find("Connection: close") != std::string::npos)
            break;
    }
    if (fd >= 0)
        ::close(fd);
    return answered;
}

TEST_F(Http, OneConnectionCarriesManyCalls)
{
    // Reconnecting every few calls costs a handshake each time, and a burst of reconnections
    // overflows the listening queue; a host keeps its connection for its calls.
    const std::string token = login("1", "1");
    EXPECT_EQ(callsAnsweredOnOneConnection(m_port, token, 50), 50);
}

TEST_F(Http, LoginGivesASessionAndBadCredentialsGive401)
{
    auto res = client().Post("/login", httplib::Params{{"user", "1"}, {"password", "1"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(res->body.c_str()));
    EXPECT_EQ(std::string(doc.child("Session").attribute("token").value()).size(), 64u);
    EXPECT_STREQ(doc.child("Session").attribute("user").value(), "1");
    EXPECT_STREQ(doc.child("Session").attribute("name").value(), "张三");

    for (const auto &[user, password] : {std::pair{"1", "2"}, std::pair{"7", "7"}, std::pair{"x", "1"}}) {
        res = client().Post("/login", httplib::Params{{"user", user}, {"password", password}});
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 401);
        const Reply reply = parseReply(res->body);
        EXPECT_EQ(reply.result, -1);
        EXPECT_EQ(reply.error, "用户名或密码错误");
    }
}

TEST_F(Http, CallsNeedASessionAndLogoutEndsIt)
{
    auto res = post("", "Divrin_List", R"(<Param Verify="1" ztbh="1" sclb="3"/>)");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401);
    EXPECT_EQ(parseReply(res->body).result, -1);
    res = post("0123456789abcdef", "Host_Context", "");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401);

    const std::string token = login("2", "2");
    ASSERT_FALSE(token.empty());
    res = post(token, "Host_Context", "");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    httplib::Headers headers{{"Authorization", "Bearer " + token}};
    ASSERT_TRUE(client().Post("/logout", headers, "", "text/plain"));
    res = post(token, "Host_Context", "");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401);
}

TEST_F(Http, ListReplyCarriesTheRowsetAsItsOnlyChild)
{
    const std::string token = login("1", "1");
    auto res = post(token, "Divrin_List", R"(<Param Verify="1" ztbh="1,2" sclb="3"/>)");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    EXPECT_NE(res->get_header_value("Content-Type").find("xml"), std::string::npos);
    const Reply reply = parseReply(res->body);
    EXPECT_GT(reply.result, 0);
    EXPECT_EQ(reply.error, "");
    auto rs = data::AdoXml::read(QByteArray::fromStdString(reply.rowset));
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->recordCount(), reply.result);
    for (rs->moveFirst(); !rs->eof(); rs->moveNext())
        EXPECT_LE(rs->value(QStringLiteral("l_ztbh")).toInt(), 2);

    // A command has no rowset: the reply element is empty.
    res = post(token, "Divrin_Add", R"(<Param Verify="1" ztbh="5" zqnm="10013" sfzt="0" ztms="" ztrq="" />)");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, R"(<Reply result="1" error=""/>)");
}

TEST_F(Http, BusinessFailuresAre200WithANegativeResultAndAClearText)
{
    const std::string token = login("1", "1");
    struct Case { const char *method; const char *body; const char *errorPart; };
    const Case cases[] = {
        {"Divrin_List", "not xml at all", "不是有效的XML"},
        {"Divrin_List", "<Param ztbh=\"1\"", "不是有效的XML"},
        {"Divrin_Unknown", "<Param/>", "未知的业务方法“Divrin_Unknown”"},
        {"Divrin_Add", "<Param Verify=\"1\" ztbh=\"&lt;b&gt;&quot;\" zqnm=\"1\" sfzt=\"0\"/>", "账套编号“<b>\"”格式错误"},
        {"Divrin_Verify", "<Param bh=\"424242\"/>", "记录不存在"},
    };
    for (const Case &c : cases) {
        auto res = post(token, c.method, c.body);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200) << c.method;
        const Reply reply = parseReply(res->body);
        EXPECT_LT(reply.result, 0);
        EXPECT_NE(reply.error.find(c.errorPart), std::string::npos) << reply.error;
    }
    auto res = client().Post("/call/no-such-route!", "", "text/plain");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
    EXPECT_LT(parseReply(res->body).result, 0);
}

TEST_F(Http, OversizedBodyGives413AndTheServerGoesOn)
{
    const std::string token = login("1", "1");
    const std::string big = "<Param >" + std::string(100 * 1024, ' ') + "</Param>";
    auto res = post(token, "Divrin_Import", big);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 413);
    res = post(token, "Host_Context", "");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

// Sends one request on a new connection and gives the first response.
std::string rawExchange(int port, const std::string &request)
{
    const int fd = connectRaw(port);
    if (fd < 0)
        return {};
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string buffer;
    const std::string response = readResponse(fd, buffer);
    ::close(fd);
    return response;
}

TEST_F(Http, ChunkedBodiesAreRefusedUnreadSinceTheLimitCannotBoundThem)
{
    const std::string token = login("1", "1");
    // Far over the 64 KiB limit of this fixture, in chunks that each look harmless.
    std::string chunks;
    const std::string piece = "<Param>" + std::string(8000, ' ') + "</Param>";
    for (int i = 0; i < 20; ++i)
        chunks += "1f4f\r\n" + piece + "\r\n";
    chunks += "0\r\n\r\n";
    for (const std::string path : {"/call/Divrin_List", "/login"}) {
        const std::string answer = rawExchange(
            m_port, "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token
                        + "\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks);
        EXPECT_EQ(answer.rfind("HTTP/1.1 411", 0), 0u) << path << ": " << answer.substr(0, 200);
        EXPECT_NE(answer.find("result=\"-1\""), std::string::npos) << answer.substr(0, 400);
        EXPECT_NE(answer.find("Content-Length"), std::string::npos) << answer.substr(0, 400);
    }
    auto res = post(token, "Host_Context", "");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

TEST_F(Http, ConcurrentClientsAllGetAnswers)
{
    const std::string token = login("1", "1");
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            httplib::Client c("127.0.0.1", m_port);
            httplib::Headers headers{{"Authorization", "Bearer " + token}};
            for (int i = 0; i < 25; ++i) {
                auto res = c.Post("/call/Divrin_List", headers, R"(<Param Verify="1" ztbh="1" sclb="3"/>)", "text/xml");
                if (res && res->status == 200 && parseReply(res->body).result > 0)
                    ++good;
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(good.load(), 200);
}

} // namespace
