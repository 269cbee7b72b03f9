/*
 * Counts calls and HTTP responses, renders them with the caller's gauges as Prometheus text, and
 * decides which addresses are on loopback or on an allow list. The counting methods fill maps that
 * the text method reads, under one mutex, so threads may call them concurrently. For the address
 * check both sides become 16 bytes and their leading bits are compared, so IPv4 and IPv6 take one
 * path.
 */
#include "metrics.h"

#include <cstdio>
#include <cstring>

#include <arpa/inet.h>
#include <unistd.h>

namespace divrin::server {

namespace {

std::string number(double value)
{
    // Nine significant digits print bucket bounds without padding (0.005 as 0.005, 1 as 1), and
    // the longest result, with sign and exponent, fits in 32 bytes.
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

void header(std::string &out, const char *name, const char *type, const char *help)
{
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

void gauge(std::string &out, const char *name, const char *help, double value)
{
    header(out, name, "gauge", help);
    out += std::string(name) + " " + number(value) + "\n";
}

void counter(std::string &out, const char *name, const char *help, std::uint64_t value)
{
    header(out, name, "counter", help);
    out += std::string(name) + " " + std::to_string(value) + "\n";
}

// A numeric address as 16 bytes (IPv4 as IPv4-mapped IPv6), or false.
bool parseAddress(const std::string &text, unsigned char out[16])
{
    in6_addr v6{};
    in_addr v4{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
        std::memcpy(out, &v6, 16);
        return true;
    }
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        std::memset(out, 0, 10);
        out[10] = out[11] = 0xff;
        std::memcpy(out + 12, &v4, 4);
        return true;
    }
    return false;
}

bool inNetwork(const unsigned char address[16], const std::string &network)
{
    const std::size_t slash = network.find('/');
    const std::string base = network.substr(0, slash);
    unsigned char net[16];
    if (!parseAddress(base, net))
        return false;
    const bool v4 = base.find(':') == std::string::npos;
    int bits = 128;
    if (slash != std::string::npos) {
        char *end = nullptr;
        const long prefix = std::strtol(network.c_str() + slash + 1, &end, 10);
        if (*end || prefix < 0 || prefix > (v4 ? 32 : 128))
            return false;
        bits = int(prefix) + (v4 ? 96 : 0);
    }
    for (int i = 0; i < 16 && bits > 0; ++i, bits -= 8) {
        const unsigned char mask = bits >= 8 ? 0xff : static_cast<unsigned char>(0xff << (8 - bits));
        if ((address[i] & mask) != (net[i] & mask))
            return false;
    }
    return true;
}

} // namespace

void Metrics::countCall(const std::string &method, Outcome outcome, double seconds)
{
    std::lock_guard lock(m_mutex);
    ++m_calls[{method, outcome}];
    Histogram &h = m_seconds[method];
    // Buckets are cumulative, as the format requires: 0.03 s adds to the 0.05 bucket and every
    // larger one, while 40 s adds to none and shows only in count and sum.
    for (std::size_t i = 0; i < kBuckets.size(); ++i) {
        if (seconds <= kBuckets[i])
            ++h.buckets[i];
    }
    ++h.count;
    h.sum += seconds;
}

void Metrics::countResponse(int status)
{
    std::lock_guard lock(m_mutex);
    ++m_responses[status];
}

std::string Metrics::text(const Gauges &g) const
{
    std::string out;
    {
        // One lock over the three maps makes calls, timings and responses a picture of one moment;
        // the gauges are written after it is released.
        std::lock_guard lock(m_mutex);
        header(out, "divrin_calls_total", "counter", "Business method calls by method and outcome.");
        for (const auto &[key, value] : m_calls) {
            out += "divrin_calls_total{method=\"" + key.first + "\",outcome=\"" + outcomeName(key.second) + "\"} "
                   + std::to_string(value) + "\n";
        }
        header(out, "divrin_call_seconds", "histogram", "Time from a call's complete header to its answer.");
        for (const auto &[method, h] : m_seconds) {
            const std::string label = "divrin_call_seconds_bucket{method=\"" + method + "\",le=\"";
            for (std::size_t i = 0; i < kBuckets.size(); ++i)
                out += label + number(kBuckets[i]) + "\"} " + std::to_string(h.buckets[i]) + "\n";
            // The +Inf bucket is the total count, which takes in calls slower than the last bound.
            out += label + "+Inf\"} " + std::to_string(h.count) + "\n";
            out += "divrin_call_seconds_sum{method=\"" + method + "\"} " + number(h.sum) + "\n";
            out += "divrin_call_seconds_count{method=\"" + method + "\"} " + std::to_string(h.count) + "\n";
        }
        header(out, "divrin_http_responses_total", "counter", "HTTP responses by status code.");
        for (const auto &[code, value] : m_responses)
            out += "divrin_http_responses_total{code=\"" + std::to_string(code) + "\"} " + std::to_string(value) + "\n";
    }
    gauge(out, "divrin_connections", "Client connections open.", g.connections);
    // A negative value means unknown, so the series is left out rather than shown as -1.
    if (g.sessions >= 0)
        gauge(out, "divrin_sessions", "Live sessions in the database.", g.sessions);
    counter(out, "divrin_login_failures_total", "Logins refused for a wrong operator or password.", g.loginFailures);
    counter(out, "divrin_logins_throttled_total", "Logins refused for earlier failures.", g.loginsThrottled);
    gauge(out, "divrin_db_connections_in_use", "Database connections lent to calls.", g.storeConnectionsInUse);
    gauge(out, "divrin_large_requests_waiting", "Large requests waiting for a slot.", g.largeRequestsWaiting);
    if (g.directoryUp >= 0) {
        gauge(out, "divrin_directory_up", "Whether the last contact with the company directory reached it.", g.directoryUp);
        counter(out, "divrin_directory_unavailable_total", "Directory logins that found the directory unavailable.",
                g.directoryUnavailable);
    }
    gauge(out, "process_resident_memory_bytes", "Resident memory size in bytes.", double(residentMemoryBytes()));
    return out;
}

std::uint64_t residentMemoryBytes()
{
    std::FILE *statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return 0;
    unsigned long long size = 0, resident = 0;
    const int read = std::fscanf(statm, "%llu %llu", &size, &resident);
    std::fclose(statm);
    // The second field counts resident pages: 2560 pages of 4096 bytes give 10485760.
    return read == 2 ? resident * std::uint64_t(sysconf(_SC_PAGESIZE)) : 0;
}

bool addressAllowed(const std::string &address, const std::vector<std::string> &allowed)
{
    unsigned char a[16];
    // Text that is no numeric address, such as a host name, is refused before any network is
    // compared.
    if (!parseAddress(address, a))
        return false;
    if (inNetwork(a, "127.0.0.0/8") || inNetwork(a, "::1"))
        return true;
    for (const std::string &network : allowed) {
        // An entry whose address does not parse matches nothing, and the later ones are still
        // tried.
        if (inNetwork(a, network))
            return true;
    }
    return false;
}

} // namespace divrin::server
