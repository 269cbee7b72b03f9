#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace divrin::server::cli {

// What the service manager is told (a unit of Type=notify); nothing when it did not start us.
void notifyReady(const std::string &status);
void notifyStopping();

// Pings the service manager's watchdog at half of WatchdogSec while it lives (from READY=1 to
// the end of serving), when the unit asks for it: a server that no longer runs its threads is
// restarted. A stop that hangs is ended by TimeoutStopSec.
class Watchdog
{
public:
    Watchdog();
    ~Watchdog();
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace divrin::server::cli
