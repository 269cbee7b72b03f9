#pragma once

// Hostile clients on loopback, run by one thread: connections that never send a byte, and
// connections that trickle a request header a byte at a time and never finish it. Whatever the
// server closes is opened again at once, as an attacker would, so that their number holds.

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace bench {

class Attackers
{
public:
    Attackers(int port, int idle, int slow, int trickleMs);
    ~Attackers();   // closes them all
    Attackers(const Attackers &) = delete;
    Attackers &operator=(const Attackers &) = delete;

    int open() const { return m_open.load(); }              // connections open now
    std::int64_t reopened() const { return m_reopened.load(); }
    std::int64_t refused() const { return m_refused.load(); }   // connects that failed

private:
    struct Peer
    {
        int fd = -1;
        bool slow = false;
        std::size_t sent = 0;
    };
    void run();
    bool connectPeer(Peer &peer);

    int m_port;
    int m_trickleMs;
    std::vector<Peer> m_peers;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_open{0};
    std::atomic<std::int64_t> m_reopened{0};
    std::atomic<std::int64_t> m_refused{0};
    std::thread m_thread;
};

} // namespace bench
