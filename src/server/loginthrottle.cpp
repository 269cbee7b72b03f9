/*
 * Turns a row of failed logins into a waiting time that doubles with each failure past the free
 * ones, up to the lockout.
 */
#include "loginthrottle.h"

#include <algorithm>

namespace divrin::server {

int ThrottleRule::waitSeconds(const LoginFailures &failures, std::int64_t now) const
{
    const int beyond = failures.count - freeFailures;
    if (beyond <= 0 || now - failures.lastAt >= lockoutSeconds)
        return 0;
    // With the defaults the seventh failure gives 1 << 2 = 4 seconds. Beyond 30 the shift is
    // skipped, as a large count would overflow it.
    const std::int64_t delay = beyond > 30 ? lockoutSeconds : std::min<std::int64_t>(lockoutSeconds, 1LL << beyond);
    return int(std::max<std::int64_t>(0, failures.lastAt + delay - now));
}

} // namespace divrin::server
