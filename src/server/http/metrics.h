#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "accesslog.h"

namespace divrin::server {

// The gauges read when the metrics are served.
struct Gauges
{
    int connections = 0;
    int sessions = -1;                 // -1: the store did not say
    int storeConnectionsInUse = 0;
    int largeRequestsWaiting = 0;
    std::uint64_t loginFailures = 0;
    std::uint64_t loginsThrottled = 0;
    int directoryUp = -1;              // -1: no directory configured
    std::uint64_t directoryUnavailable = 0;
};

// The front end's counters, served as GET /metrics in the Prometheus text format (version 0.0.4).
class Metrics
{
public:
    // method: a business method's name ("unknown" for a name that is none, so that clients cannot
    // add series); seconds from the complete header to the answer.
    void countCall(const std::string &method, Outcome outcome, double seconds);
    void countResponse(int status);
    std::string text(const Gauges &gauges) const;

    // The upper bounds of divrin_call_seconds's buckets.
    static constexpr std::array<double, 12> kBuckets = {0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10, 30};

private:
    struct Histogram
    {
        std::array<std::uint64_t, kBuckets.size()> buckets{};
        std::uint64_t count = 0;
        double sum = 0;
    };

    mutable std::mutex m_mutex;
    std::map<std::pair<std::string, Outcome>, std::uint64_t> m_calls;
    std::map<std::string, Histogram> m_seconds;
    std::map<int, std::uint64_t> m_responses;
};

// The resident memory of this process, from /proc/self/statm; 0 when it cannot be read.
std::uint64_t residentMemoryBytes();

// Whether address (a numeric IPv4 or IPv6 address) is on loopback or matches one of allowed:
// addresses and networks in CIDR form ("10.0.0.5", "10.1.0.0/16", "fd00::/8").
bool addressAllowed(const std::string &address, const std::vector<std::string> &allowed);

} // namespace divrin::server
