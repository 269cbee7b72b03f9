#pragma once

// An HTTP server of the tests' own on loopback that misbehaves as a test tells it: each
// connection is handed, on a thread of its own, to a behaviour that reads and writes what it
// likes on the socket; when it returns, the connection is closed. Destroying the server shuts
// every connection down and joins.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <QString>

class HostileServer
{
public:
    using Behaviour = std::function<void(int fd)>;
    explicit HostileServer(Behaviour behaviour);
    ~HostileServer();
    HostileServer(const HostileServer &) = delete;
    HostileServer &operator=(const HostileServer &) = delete;

    QString url() const;

    // The request line and headers, up to the blank line, or the first `most` bytes of a longer
    // head; empty when the peer went first.
    static std::string readHead(int fd, std::size_t most = 1 << 20);
    // Reads and drops `length` bytes of a body; false when the peer went first.
    static bool skip(int fd, std::size_t length);
    // All of data, without SIGPIPE; false once the peer has gone.
    static bool send(int fd, std::string_view data);
    // Ends the answer as a server that has said all it will, without reading the rest of the
    // request: the client's next write fails with EPIPE, the error that raises SIGPIPE.
    static void closeAfterAnswer(int fd);
    // Waits up to `most` for the client to hang up (anything it sends is dropped).
    static void waitForHangUp(int fd, std::chrono::milliseconds most);
    // The Content-Length of a request head, 0 without one.
    static std::size_t contentLength(const std::string &head);
    // A whole answer: status line, Content-Length, the body.
    static std::string answer(int status, std::string_view body, std::string_view extraHeaders = {});

private:
    void acceptLoop();

    Behaviour m_behaviour;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::vector<int> m_connections;
    std::vector<std::thread> m_threads;
    std::thread m_acceptor;
};
