#pragma once

// Watches an HTTP call from a thread of its own and stops the client when the call goes past
// its deadline or past a bound the caller checks. The library's time-out is per read, so a
// server that sends a byte now and then would hold a call for ever, and it reads headers
// without a bound; stopping the client shuts its socket down, which wakes the blocked read or
// write at once. Private to the HTTP transport.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace httplib {
class Client;
}

namespace zkfa {

class CallWatchdog
{
public:
    enum class End { InTime, Late, Overrun };

    explicit CallWatchdog(httplib::Client &client);
    ~CallWatchdog();
    CallWatchdog(const CallWatchdog &) = delete;
    CallWatchdog &operator=(const CallWatchdog &) = delete;

    // A call begins now and may last `limit`; `overrun` is asked now and then while it runs
    // (on the watchdog's thread) and stops the call by answering true.
    void start(std::chrono::milliseconds limit, std::function<bool()> overrun);
    // The call has ended: whether the watchdog stopped it, and why.
    End finish();

private:
    void run();

    httplib::Client &m_client;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::chrono::steady_clock::time_point m_deadline;   // of the call being watched
    std::function<bool()> m_overrun;
    // When the thread wakes next by itself: a call that begins before then needs no wake-up,
    // so calls in a row cost no switch to the thread.
    std::chrono::steady_clock::time_point m_wakeAt = std::chrono::steady_clock::time_point::max();
    bool m_active = false;
    End m_end = End::InTime;
    bool m_quit = false;
    std::thread m_thread;           // started with the first call
};

} // namespace zkfa
