#pragma once

// The deadline of a whole HTTP call. The library's time-out is per read, so a server that
// sends a byte now and then holds a call for ever; at the deadline a thread of its own stops
// the client, whose socket is shut down, which wakes the blocked read or write at once.
// Private to the HTTP transport.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace httplib {
class Client;
}

namespace zkfa {

class CallDeadline
{
public:
    explicit CallDeadline(httplib::Client &client);
    ~CallDeadline();
    CallDeadline(const CallDeadline &) = delete;
    CallDeadline &operator=(const CallDeadline &) = delete;

    // A call begins now and may last `limit`.
    void start(std::chrono::milliseconds limit);
    // The call has ended; true when the deadline passed first and the call was stopped.
    bool finish();

private:
    void run();

    httplib::Client &m_client;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::chrono::steady_clock::time_point m_deadline;   // of the call being watched
    // When the thread wakes next by itself: a call whose deadline is later needs no wake-up,
    // so calls in a row cost no switch to the thread.
    std::chrono::steady_clock::time_point m_wakeAt = std::chrono::steady_clock::time_point::max();
    bool m_active = false;
    bool m_expired = false;
    bool m_quit = false;
    std::thread m_thread;           // started with the first call
};

} // namespace zkfa
