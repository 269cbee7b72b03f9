/*
 * Small helpers for timing, taking a median and logging in over a raw HTTP connection.
 */
#include <algorithm>

#include "rawhttp.h"
#include "sections.h"

namespace bench {

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Returns header lines, each ending in CRLF, for later requests; empty if the login status is not
// 200.
std::string rawLogin(RawHttp &raw)
{
    std::string reply;
    if (raw.post("/login", "Content-Type: application/x-www-form-urlencoded\r\n", "user=1&password=1", &reply) != 200)
        return {};
    return "Authorization: Bearer " + attributeOf(reply, "token") + "\r\nContent-Type: text/xml; charset=utf-8\r\n";
}

} // namespace bench
