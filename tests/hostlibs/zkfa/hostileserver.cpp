/*
 * Listens on loopback and runs a test's behaviour on the raw descriptor of each accepted
 * connection, so the test decides every byte and the moment of hang-up. The acceptor thread
 * records each descriptor in m_connections and starts its worker; m_mutex guards that list between
 * acceptor, workers and destructor. The static helpers are blocking steps for a behaviour to
 * combine: usually readHead, then skip with contentLength, then send of an answer.
 */
#include "hostileserver.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

HostileServer::HostileServer(Behaviour behaviour) : m_behaviour(std::move(behaviour))
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed port asks the kernel for a free one, which getsockname then writes back into
    // addr.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), len) != 0 || ::listen(m_listen, 16) != 0
        || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        return;
    m_port = ntohs(addr.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

HostileServer::~HostileServer()
{
    // Set before the shutdown that wakes accept4. Once the acceptor is joined, m_threads can no
    // longer grow, so it is walked below without the lock.
    m_stopping = true;
    ::shutdown(m_listen, SHUT_RDWR);
    if (m_acceptor.joinable())
        m_acceptor.join();
    {
        const std::lock_guard lock(m_mutex);
        for (int fd : m_connections)
            if (fd >= 0)
                ::shutdown(fd, SHUT_RDWR);
    }
    // Joined with the mutex released: each worker needs it to finish, so holding it here would
    // deadlock.
    for (std::thread &t : m_threads)
        t.join();
    ::close(m_listen);
}

QString HostileServer::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void HostileServer::acceptLoop()
{
    while (!m_stopping) {
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        const std::lock_guard lock(m_mutex);
        // An index stays valid when the vector reallocates, and entries are never erased.
        const std::size_t slot = m_connections.size();
        m_connections.push_back(fd);
        m_threads.emplace_back([this, fd, slot] {
            m_behaviour(fd);
            // Closed with what the client sent still unread, the connection is reset: the
            // client's next write fails at once.
            const std::lock_guard lock(m_mutex);
            // Cleared under the lock before the close, so the destructor can't shut down a
            // descriptor number that has since been reused.
            m_connections[slot] = -1;
            ::close(fd);
        });
    }
}

std::string HostileServer::readHead(int fd, std::size_t most)
{
    std::string head;
    char c = 0;
    // One byte at a time, so nothing after the blank line is consumed and the body is left for
    // skip.
    while (head.size() < most && ::recv(fd, &c, 1, 0) == 1) {
        head += c;
        if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0)
            return head;
    }
    return head.size() < most ? std::string() : head;
}

bool HostileServer::skip(int fd, std::size_t length)
{
    char buffer[65536];
    while (length > 0) {
        const ssize_t n = ::recv(fd, buffer, std::min(length, sizeof buffer), 0);
        if (n <= 0)
            return false;
        length -= std::size_t(n);
    }
    return true;
}

bool HostileServer::send(int fd, std::string_view data)
{
    while (!data.empty()) {
        // The kernel may take only part of the data; the loop sends the rest.
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data.remove_prefix(std::size_t(n));
    }
    return true;
}

void HostileServer::closeAfterAnswer(int fd)
{
    // The end first, then the reset of the unread rest: the client sees the reset on a
    // connection the server has ended, the case in which its write raises SIGPIPE.
    ::shutdown(fd, SHUT_WR);
}

void HostileServer::waitForHangUp(int fd, std::chrono::milliseconds most)
{
    const auto end = std::chrono::steady_clock::now() + most;
    char buffer[4096];
    for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
        pollfd p{fd, POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
        // The cast rounds down, so 0.4 ms left would poll with 0 and spin; the added 1 prevents
        // that.
        if (::poll(&p, 1, int(left) + 1) > 0 && ::recv(fd, buffer, sizeof buffer, 0) <= 0)
            return;
    }
}

std::size_t HostileServer::contentLength(const std::string &head)
{
    // The leading line break ties the match to the start of a header line, so "X-Content-Length:"
    // is not taken for it.
    static constexpr std::string_view kName = "\r\ncontent-length:";
    std::string lower = head;
    for (char &c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const auto at = lower.find(kName);
    return at == std::string::npos ? 0 : std::size_t(std::strtoull(lower.c_str() + at + kName.size(), nullptr, 10));
}

std::string HostileServer::answer(int status, std::string_view body, std::string_view extraHeaders)
{
    std::string out = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: text/xml\r\nContent-Length: "
                    + std::to_string(body.size()) + "\r\n";
    // Each extra header must bring its own "\r\n", since the blank line follows directly.
    out += extraHeaders;
    out += "\r\n";
    out += body;
    return out;
}
