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

std::string attribute(const std::string &text, const char *name)
{
    const std::string key = std::string(name) + "=\"";
    const auto at = text.find(key);
    if (at == std::string::npos)
        return {};
    const auto begin = at + key.size();
    return text.substr(begin, text.find('"', begin) - begin);
}

std::string rawLogin(RawHttp &raw)
{
    std::string reply;
    if (raw.post("/login", "Content-Type: application/x-www-form-urlencoded\r\n", "user=1&password=1", &reply) != 200)
        return {};
    return "Authorization: Bearer " + attribute(reply, "token") + "\r\nContent-Type: text/xml; charset=utf-8\r\n";
}

} // namespace bench
