/*
 * Formats finished requests as text or JSON lines and appends them to a log file that can be
 * reopened while requests are being logged. Paths are reduced to printable characters first, and
 * the JSON form relies on that. One mutex guards the descriptor, so a line is never written to one
 * that reopen is closing.
 */
#include "accesslog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "serverlog.h"

namespace divrin::server {

namespace {

// The fields are printable ASCII already (loggablePath, addresses, methods); quotes and
// backslashes are all JSON needs escaped then.
std::string jsonText(const std::string &text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

} // namespace

const char *outcomeName(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Ok: return "ok";
    case Outcome::Refused: return "refused";
    case Outcome::Error: return "error";
    }
    return "error";
}

// The percent sign is escaped too, so that an escape in the log cannot be confused with one the
// client sent: "/a b" becomes "/a%20b" and "/a%20b" becomes "/a%2520b".
std::string loggablePath(const std::string &path)
{
    constexpr std::size_t kShown = 64;
    std::string out;
    // Unsigned, because a negative char would be widened and print as more than two hex digits.
    for (unsigned char c : path) {
        if (out.size() >= kShown) {
            out += "\xE2\x80\xA6";
            break;
        }
        if (c > 0x20 && c < 0x7f && c != '%' && c != '"' && c != '\\') {
            out += char(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

std::string accessLine(const AccessRecord &r, bool json)
{
    char figures[64];
    if (json) {
        std::snprintf(figures, sizeof figures, "\"status\":%d,\"ms\":%.2f,\"bytes\":%llu", r.status, r.milliseconds,
                      static_cast<unsigned long long>(r.bytes));
        // An absent operator or result is written as null, while a result of 0 stays 0, so success
        // differs from no reply.
        return "{\"time\":" + jsonText(serverlog::timeText(r.time)) + ",\"address\":" + jsonText(r.address)
               + ",\"operator\":" + (r.userId ? std::to_string(r.userId) : std::string("null"))
               + ",\"method\":" + jsonText(r.method) + ",\"path\":" + jsonText(r.path) + "," + figures
               + ",\"result\":" + (r.result ? std::to_string(*r.result) : std::string("null"))
               + ",\"outcome\":" + jsonText(outcomeName(r.outcome)) + "}";
    }
    std::snprintf(figures, sizeof figures, "%d %.2fms %lluB", r.status, r.milliseconds,
                  static_cast<unsigned long long>(r.bytes));
    return serverlog::timeText(r.time) + " " + (r.address.empty() ? std::string("-") : r.address) + " "
           + (r.userId ? "user=" + std::to_string(r.userId) : std::string("user=-")) + " " + r.method + " " + r.path
           + " " + figures + " result=" + (r.result ? std::to_string(*r.result) : std::string("-")) + " "
           + outcomeName(r.outcome);
}

AccessLogFile::AccessLogFile(std::string path) : m_path(std::move(path))
{
}

AccessLogFile::~AccessLogFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool AccessLogFile::reopen(std::string *error)
{
    // The new file is opened before the old one is closed, so a failure leaves logging as it was.
    // O_CREAT makes a fresh file after a rotation moved the old one.
    const int fd = ::open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
    if (fd < 0) {
        if (error)
            *error = "cannot open the access log " + m_path + ": " + std::strerror(errno);
        return false;
    }
    std::lock_guard lock(m_mutex);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
    return true;
}

void AccessLogFile::write(const std::string &line)
{
    std::lock_guard lock(m_mutex);
    // The caller supplies the line's newline. A failed or short write is not retried or reported.
    const ssize_t written = ::write(m_fd >= 0 ? m_fd : STDERR_FILENO, line.data(), line.size());
    (void)written;
}

} // namespace divrin::server
