#pragma once

#include <cstdint>

#include <QString>

#include "store.h"

namespace divrin::server {

// The rule of login throttling, apart from where its counts are kept (the store, so that
// every server on one database counts the same failures).
struct ThrottleRule
{
    int freeFailures = 5;              // failures in a row that cost nothing: checks before the first wait
    int lockoutSeconds = 900;          // the longest wait, and the quiet time that forgets

    // Seconds an attempt must still wait at `now` after these failures: 0 while fewer than the
    // free ones have failed, then 2, 4, 8 … seconds after the last failure (times are whole seconds: the first
    // wait is at least one), at most lockoutSeconds.
    int waitSeconds(const LoginFailures &failures, std::int64_t now) const;
    // Failures whose last one is older than this are forgotten when the next one is counted.
    std::int64_t forgetBefore(std::int64_t now) const { return now - lockoutSeconds; }
};

inline QString operatorKey(int userId)
{
    return QStringLiteral("user:%1").arg(userId);
}

inline QString addressKey(const QString &address)
{
    return QStringLiteral("addr:") + address;
}

} // namespace divrin::server
