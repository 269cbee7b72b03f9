#include "loginthrottle.h"

#include <algorithm>

namespace divrin::server {

int ThrottleRule::waitSeconds(const LoginFailures &failures, std::int64_t now) const
{
    // The free failures are the password checks made before the first wait: the attempt after
    // the last of them already waits.
    const int beyond = failures.count - freeFailures + 1;
    if (beyond <= 0 || now - failures.lastAt >= lockoutSeconds)
        return 0;
    const std::int64_t delay = beyond > 30 ? lockoutSeconds : std::min<std::int64_t>(lockoutSeconds, 1LL << beyond);
    return int(std::max<std::int64_t>(0, failures.lastAt + delay - now));
}

} // namespace divrin::server
