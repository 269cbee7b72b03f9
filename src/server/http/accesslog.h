#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace divrin::server {

// How a request ended: refused when a rule, a right, a limit or the client's credentials said
// no; error when the store or the server failed.
enum class Outcome { Ok, Refused, Error };
const char *outcomeName(Outcome outcome);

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
    std::optional<int> result;   // the reply's result, when the answer is a reply
    Outcome outcome = Outcome::Ok;
};

// "2026-12-25T06:00:00.123Z 127.0.0.1 user=1 POST /call/Divrin_List 200 1.23ms 345B result=0 ok",
// or the same fields as one JSON object (time, address, operator, method, path, status, ms,
// bytes, result, outcome).
std::string accessLine(const AccessRecord &record, bool json);

// Where the access log goes: a file opened for appending, opened again by reopen() after a log
// rotation moved it; standard error until it is open. One write a line, from any thread.
class AccessLogFile
{
public:
    explicit AccessLogFile(std::string path);
    ~AccessLogFile();
    AccessLogFile(const AccessLogFile &) = delete;
    AccessLogFile &operator=(const AccessLogFile &) = delete;

    // Opens the path (again); on failure the log stays where it was, and *error says why.
    bool reopen(std::string *error = nullptr);
    void write(const std::string &line);

private:
    std::mutex m_mutex;
    std::string m_path;
    int m_fd = -1;
};

// The path as a log or an error text may quote it: at most 64 bytes of printable ASCII, the
// rest cut with "…", anything else written as %XX.
std::string loggablePath(const std::string &path);

} // namespace divrin::server
