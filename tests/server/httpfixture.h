#pragma once

// A front end on a loopback port over a copy of the demo database, and raw-socket helpers for
// what an ordinary client library would not send.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>
#include <pugixml.hpp>

#include "httpfrontend.h"
#include "serverfixture.h"

namespace divrin::server::testing {

// A front end serving the test's server on a loopback port from a thread of its own.
class FrontEndTest : public ServerTest
{
protected:
    void serveFrontEnd(const HttpOptions &options)
    {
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
        // The front end uses the server to its end.
        m_front.reset();
        ServerTest::TearDown();
    }

    std::unique_ptr<HttpFrontEnd> m_front;
    std::thread m_thread;
    int m_port = 0;
};

// A front end started before each test with the fixture's options, and an HTTP client for it.
class Http : public FrontEndTest
{
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        serveFrontEnd(httpOptions());
    }

    virtual HttpOptions httpOptions() const
    {
        HttpOptions options;
        options.maxBodyBytes = 64 * 1024;
        options.threads = 4;
        options.logRequests = false;
        return options;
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
};

// The reply element's result and error, and its rowset child as text.
struct Reply
{
    int result = 0;
    std::string error;
    std::string rowset;
};

inline Reply parseReply(const std::string &body)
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
inline int connectRaw(int port)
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

// The head of a call with a body of `length` bytes to follow.
inline std::string callHead(const std::string &token, std::size_t length, const char *method = "Divrin_Import")
{
    return std::string("POST /call/") + method + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token
           + "\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

// Whether the server ends the connection within `wait`: it reads (and drops) whatever comes.
inline bool closedWithin(int fd, std::chrono::milliseconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 deadline - std::chrono::steady_clock::now()).count());
        if (::poll(&p, 1, std::max(1, left)) <= 0)
            continue;
        char chunk[65536];
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got <= 0)
            return true;
    }
    return false;
}

// Reads one whole response (its head and the body of its Content-Length) from the front of
// `buffer`, receiving more as needed; gives it and leaves what follows in `buffer`. Empty when
// the connection ended first.
inline std::string readResponse(int fd, std::string &buffer)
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
inline int callsAnsweredOnOneConnection(int port, const std::string &token, int calls)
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

// Sends one request on a new connection and gives the first response.
inline std::string rawExchange(int port, const std::string &request)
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

} // namespace divrin::server::testing
