#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include <QString>

#include "store.h"

namespace divrin::server {

// Refused logins counted per operator, address and kind ("failed", "throttled") over a window,
// so that a flood of refusals costs one audit row a window instead of one an attempt.
// Thread-safe.
class RefusalTally
{
public:
    explicit RefusalTally(int windowSeconds) : m_window(windowSeconds) {}

    void count(int userId, const QString &address, const QString &event, std::int64_t now);
    // The counts whose window has closed by `now` (all of them with `all`), as audit rows, taken
    // out of the tally. Many keys at once (an attacker cycling operators) close every window,
    // so that the tally stays small.
    std::vector<LoginEvent> take(std::int64_t now, bool all = false);
    bool empty() const;

private:
    using Key = std::tuple<int, QString, QString>;
    struct Window
    {
        std::int64_t since = 0;
        int count = 0;
    };
    static constexpr std::size_t kMostKeys = 4096;

    const int m_window;
    mutable std::mutex m_mutex;
    std::map<Key, Window> m_windows;
};

} // namespace divrin::server
