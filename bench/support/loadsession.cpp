/*
 * Logs in once over HTTP, then posts each call with the bearer token from that login and reduces
 * the reply to the number in its result attribute. An empty header list marks a failed login. The
 * clock and quantile helpers turn the calls' times into figures.
 */
#include "loadsession.h"

#include <algorithm>
#include <cstdlib>

namespace bench {

namespace {

// -1000 stands for a missing reply, a status other than 200 or a body without a result attribute.
int resultOf(const httplib::Result &res)
{
    if (!res || res->status != 200)
        return -1000;
    const auto at = res->body.find("result=\"");
    return at == std::string::npos ? -1000 : std::atoi(res->body.c_str() + at + 8);
}

} // namespace

LoadSession::LoadSession(int port, int user) : m_client("127.0.0.1", port)
{
    m_client.set_keep_alive(true);
    m_client.set_tcp_nodelay(true);
    m_client.set_read_timeout(120, 0);
    const std::string id = std::to_string(user);
    auto res = m_client.Post("/login", httplib::Params{{"user", id}, {"password", id}});
    if (res && res->status == 200) {
        const auto at = res->body.find("token=\"");
        m_headers = {{"Authorization", "Bearer " + res->body.substr(at + 7, 64)}};
    }
}

int LoadSession::call(const char *method, const std::string &body, std::size_t *bytes)
{
    auto res = m_client.Post((std::string("/call/") + method).c_str(), m_headers, body, "text/xml; charset=utf-8");
    if (bytes)
        *bytes = res ? res->body.size() : 0;
    const int result = resultOf(res);
    // A successful call leaves the earlier message in place.
    if (result < 0)
        m_lastError = res ? res->body.substr(0, 300) : httplib::to_string(res.error());
    return result;
}

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double percentile(const std::vector<double> &sorted, double p)
{
    // For 200 values, p 0.5 gives index 100; the min keeps p 1 on the last value.
    return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, std::size_t(p * double(sorted.size())))];
}

} // namespace bench
