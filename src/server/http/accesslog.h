#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace divrin::server {

// One request as the access log gives it. Nothing of a request's content is kept: no token,
// no password, no parameter value; the path is cut like every other quoted value.
struct AccessRecord
{
    std::chrono::system_clock::time_point time;
    std::string address;
    int userId = 0;              // 0: no operator known
    std::string method;          // the HTTP method
    std::string path;
    int status = 0;
    double milliseconds = 0;
    std::uint64_t bytes = 0;     // of the answer's body
};

// "2026-12-25T06:00:00.123Z 127.0.0.1 user=1 POST /call/Divrin_List 200 1.23ms 345B", or the
// same fields as one JSON object (time, address, operator, method, path, status, ms, bytes).
std::string accessLine(const AccessRecord &record, bool json);

// The path as a log or an error text may quote it: at most 64 bytes of printable ASCII, the
// rest cut with "…", anything else written as %XX.
std::string loggablePath(const std::string &path);

} // namespace divrin::server
