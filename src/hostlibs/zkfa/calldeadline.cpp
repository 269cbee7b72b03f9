/*
 * Stops an HTTP client when a call outlasts its limit. start() arms a deadline and finish()
 * disarms it, while one thread, created by the first start(), sleeps in run() until the deadline
 * or a notification. The mutex guards the deadline and the flags they share.
 */
#include "zkfa/calldeadline.h"

#include <httplib.h>

namespace zkfa {

CallDeadline::CallDeadline(httplib::Client &client) : m_client(client) {}

CallDeadline::~CallDeadline()
{
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void CallDeadline::start(std::chrono::milliseconds limit)
{
    bool wake = false;
    {
        const std::lock_guard lock(m_mutex);
        m_deadline = std::chrono::steady_clock::now() + limit;
        m_active = true;
        m_expired = false;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        // An idle thread has m_wakeAt at max, so it is notified; one still sleeping towards an
        // earlier call's deadline reads the new m_deadline when it wakes.
        wake = m_deadline < m_wakeAt;
    }
    if (wake)
        m_wake.notify_one();
}

bool CallDeadline::finish()
{
    const std::lock_guard lock(m_mutex);
    m_active = false;
    return m_expired;
}

void CallDeadline::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        if (!m_active) {
            m_wakeAt = std::chrono::steady_clock::time_point::max();
            m_wake.wait(lock);
            continue;
        }
        m_wakeAt = m_deadline;
        m_wake.wait_until(lock, m_wakeAt);
        // Under the lock: a call that has finished is never stopped afterwards.
        if (m_active && std::chrono::steady_clock::now() >= m_deadline) {
            m_expired = true;
            m_active = false;
            m_client.stop();
        }
    }
}

} // namespace zkfa
