/*
 * Keeps a fixed table of loopback connections alive against a server port. The constructor
 * connects every peer before it starts the thread, and from then on that thread alone touches the
 * table, so the peers need no lock. Each pass of the thread polls all sockets, replaces those that
 * ended and, when the trickle interval is over, sends one byte on each slow peer. The counters are
 * atomic because other threads read them while it runs.
 */
#include "attackers.h"

#include <chrono>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bench {

namespace {

const char kHeader[] = "POST /call/Divrin_List HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer ";

} // namespace

Attackers::Attackers(int port, int idle, int slow, int trickleMs) : m_port(port), m_trickleMs(trickleMs)
{
    m_peers.resize(std::size_t(idle + slow));
    for (int i = idle; i < idle + slow; ++i)
        m_peers[std::size_t(i)].slow = true;
    for (Peer &peer : m_peers)
        connectPeer(peer);
    m_thread = std::thread([this] { run(); });
}

Attackers::~Attackers()
{
    m_stop = true;
    // The join comes before the closing: until the thread has ended it may still poll, close or
    // reopen these descriptors.
    m_thread.join();
    for (Peer &peer : m_peers) {
        if (peer.fd >= 0)
            ::close(peer.fd);
    }
}

bool Attackers::connectPeer(Peer &peer)
{
    peer.sent = 0;
    peer.fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(std::uint16_t(m_port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The socket is still blocking here, so success or failure is known on return; non-blocking
    // mode is set only afterwards, for the polling loop.
    if (peer.fd < 0 || ::connect(peer.fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) {
        if (peer.fd >= 0)
            ::close(peer.fd);
        peer.fd = -1;
        ++m_refused;
        return false;
    }
    ::fcntl(peer.fd, F_SETFL, ::fcntl(peer.fd, F_GETFL) | O_NONBLOCK);
    ++m_open;
    return true;
}

void Attackers::run()
{
    using Clock = std::chrono::steady_clock;
    auto nextTrickle = Clock::now();
    std::vector<pollfd> fds;
    while (!m_stop) {
        fds.clear();
        for (const Peer &peer : m_peers)
            fds.push_back(pollfd{peer.fd, POLLIN, 0});
        ::poll(fds.data(), fds.size(), 50);
        for (std::size_t i = 0; i < m_peers.size(); ++i) {
            Peer &peer = m_peers[i];
            // A peer without a socket keeps its slot in fds, since poll ignores negative
            // descriptors; index i therefore means the same peer in both vectors.
            if (peer.fd < 0) {
                if (connectPeer(peer))
                    ++m_reopened;
                continue;
            }
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char sink[512];
            const ssize_t got = ::recv(peer.fd, sink, sizeof sink, 0);
            if (got > 0)
                continue;   // an answer (a refusal): read on until the server closes
            ::close(peer.fd);
            peer.fd = -1;
            --m_open;
            if (connectPeer(peer))
                ++m_reopened;
        }
        if (Clock::now() >= nextTrickle) {
            nextTrickle = Clock::now() + std::chrono::milliseconds(m_trickleMs);
            for (Peer &peer : m_peers) {
                if (!peer.slow || peer.fd < 0)
                    continue;
                // The header's first line, then a header value that never ends.
                const char byte = peer.sent < sizeof kHeader - 1 ? kHeader[peer.sent] : 'a';
                // The position moves only when the byte was taken, so a full send buffer makes the
                // next trickle repeat the same byte.
                if (::send(peer.fd, &byte, 1, MSG_NOSIGNAL) == 1)
                    ++peer.sent;
            }
        }
    }
}

} // namespace bench
