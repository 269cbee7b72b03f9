#pragma once

// A logged-in client of a divrin-server for load benchmarks: one keep-alive connection, the
// bearer token of its login, and the figures' small statistics.

#include <chrono>
#include <string>
#include <vector>

#include <httplib.h>

namespace bench {

class LoadSession
{
public:
    // Logs in as operator `user` whose password is the ID itself (the demo's operators).
    LoadSession(int port, int user = 1);

    bool ok() const { return !m_headers.empty(); }
    // The reply's business result, -1000 when there was no reply; the reply's size in *bytes.
    int call(const char *method, const std::string &body, std::size_t *bytes = nullptr);
    // What the last failed call answered.
    const std::string &lastError() const { return m_lastError; }

private:
    httplib::Client m_client;
    httplib::Headers m_headers;
    std::string m_lastError;
};

double msSince(std::chrono::steady_clock::time_point start);
double median(std::vector<double> values);
// The p-quantile (0..1) of sorted values.
double percentile(const std::vector<double> &sorted, double p);

} // namespace bench
