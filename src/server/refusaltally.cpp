/*
 * Counts refused logins under one mutex: count() adds to the window of its key, and take() removes
 * closed windows and returns them as LoginEvents.
 */
#include "refusaltally.h"

namespace divrin::server {

void RefusalTally::count(int userId, const QString &address, const QString &event, std::int64_t now)
{
    std::lock_guard lock(m_mutex);
    Window &w = m_windows[Key{userId, address, event}];
    // A new or erased key starts its window at this refusal; later ones leave since alone.
    if (w.count == 0)
        w.since = now;
    ++w.count;
}

std::vector<LoginEvent> RefusalTally::take(std::int64_t now, bool all)
{
    std::lock_guard lock(m_mutex);
    all = all || m_windows.size() >= kMostKeys;
    std::vector<LoginEvent> closed;
    for (auto it = m_windows.begin(); it != m_windows.end();) {
        // With a window of 60 seconds and since 100, the entry stays at now 159 and closes at 160.
        if (!all && now - it->second.since < m_window) {
            ++it;
            continue;
        }
        const auto &[userId, address, event] = it->first;
        closed.push_back(LoginEvent{it->second.since, userId, address, event, it->second.count});
        it = m_windows.erase(it);
    }
    return closed;
}

bool RefusalTally::empty() const
{
    std::lock_guard lock(m_mutex);
    return m_windows.empty();
}

} // namespace divrin::server
