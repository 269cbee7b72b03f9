/*
 * Ends an HTTP call that runs too long or breaks a bound its caller tests. start() arms the
 * deadline and the test, a thread created by the first start() checks both in run(), and finish()
 * disarms them and returns the verdict. One mutex guards the state they share.
 */
#include "zkfa/callwatchdog.h"

#include <httplib.h>

namespace zkfa {

namespace {

// How often a running call's bound is asked: a server can send little in this time.
constexpr std::chrono::milliseconds kLookEvery(50);

} // namespace

CallWatchdog::CallWatchdog(httplib::Client &client) : m_client(client) {}

CallWatchdog::~CallWatchdog()
{
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void CallWatchdog::start(std::chrono::milliseconds limit, std::function<bool()> overrun)
{
    bool wake = false;
    {
        const std::lock_guard lock(m_mutex);
        m_deadline = std::chrono::steady_clock::now() + limit;
        m_overrun = std::move(overrun);
        m_active = true;
        m_end = End::InTime;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        wake = m_deadline < m_wakeAt;
    }
    if (wake)
        m_wake.notify_one();
}

CallWatchdog::End CallWatchdog::finish()
{
    const std::lock_guard lock(m_mutex);
    m_active = false;
    // run() asks the test under this mutex, so after finish() it is not asked again and what it
    // captured may be released.
    m_overrun = nullptr;
    return m_end;
}

void CallWatchdog::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        if (!m_active) {
            m_wakeAt = std::chrono::steady_clock::time_point::max();
            m_wake.wait(lock);
            continue;
        }
        // With a limit of 120 ms the thread looks at about 50, 100 and 120 ms.
        m_wakeAt = std::min(m_deadline, std::chrono::steady_clock::now() + kLookEvery);
        m_wake.wait_until(lock, m_wakeAt);
        // Under the lock: a call that has finished is never stopped afterwards.
        if (!m_active)
            continue;
        // Lateness is tested first, so a call that is also over its bound ends as Late.
        if (std::chrono::steady_clock::now() >= m_deadline)
            m_end = End::Late;
        else if (m_overrun && m_overrun())
            m_end = End::Overrun;
        else
            continue;
        m_active = false;
        m_client.stop();
    }
}

} // namespace zkfa
