/*
 * Tells systemd through sd_notify that the service is ready, stopping or alive, the last from a
 * thread that a Watchdog owns from construction to destruction.
 */
#include "systemdnotify.h"

#include <chrono>
#include <cstdint>

#include <systemd/sd-daemon.h>

namespace divrin::server::cli {

void notifyReady(const std::string &status)
{
    sd_notify(0, ("READY=1\nSTATUS=" + status).c_str());
}

void notifyStopping()
{
    sd_notify(0, "STOPPING=1\nSTATUS=stopping");
}

Watchdog::Watchdog()
{
    std::uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) <= 0 || usec == 0)
        return;
    // Half the limit leaves room for a late ping: a limit of 30 s pings every 15 s.
    const auto interval = std::chrono::microseconds(usec / 2);
    m_thread = std::thread([this, interval] {
        std::unique_lock lock(m_mutex);
        // The first ping goes out at once. The predicate keeps a spurious wake-up from ending the
        // wait.
        do
            sd_notify(0, "WATCHDOG=1");
        while (!m_wake.wait_for(lock, interval, [this] { return m_stopping; }));
    });
}

Watchdog::~Watchdog()
{
    {
        // Under the lock, the flag cannot change between the thread's test of it and its wait,
        // which would lose the wake-up for a whole interval.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    // No thread was started when the watchdog is not enabled.
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace divrin::server::cli
