/*
 * Turns a level and a text into one finished log line and hands it to standard error in a single
 * system call. write() takes the whole line from line(), which chooses plain text or JSON by
 * g_json, the one piece of state that threads share here. On the way the text passes through
 * oneLine() and, for JSON, then through jsonString().
 */
#include "serverlog.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>

#include <unistd.h>

#include <QString>

namespace divrin::server::serverlog {

namespace {

// Atomic because any thread may be reading it for a line while setJson() changes it. Lines are
// plain text until then.
std::atomic<bool> g_json{false};

const char *levelName(Level level)
{
    switch (level) {
    case Level::Info: return "info";
    case Level::Warning: return "warning";
    case Level::Error: return "error";
    }
    return "error";
}

// Valid UTF-8, every line break and other control character a space: one line of text.
std::string oneLine(std::string_view text)
{
    // Decoding and encoding again turns invalid UTF-8 into replacement characters.
    std::string out = QString::fromUtf8(text.data(), qsizetype(text.size())).toStdString();
    // Trailing breaks and blanks go before the loop below would make spaces of them: "failed\r\n"
    // gives "failed".
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' '))
        out.pop_back();
    for (char &c : out) {
        // The cast matters where char is signed: bytes of multi-byte characters would be negative
        // there and be taken for control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    }
    return out;
}

} // namespace

void setJson(bool json)
{
    g_json = json;
}

bool isJson()
{
    return g_json;
}

std::string timeText()
{
    return timeText(std::chrono::system_clock::now());
}

std::string timeText(std::chrono::system_clock::time_point time)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    const std::time_t seconds = std::time_t(ms / 1000);
    std::tm utc{};
    // gmtime_r fills the caller's own tm; gmtime would share one buffer between threads.
    gmtime_r(&seconds, &utc);
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, int(ms % 1000));
    return text;
}

std::string jsonString(std::string_view text)
{
    const std::string utf8 = QString::fromUtf8(text.data(), qsizetype(text.size())).toStdString();
    std::string out = "\"";
    for (char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string line(Level level, std::string_view text)
{
    if (g_json) {
        return "{\"time\":\"" + timeText() + "\",\"level\":\"" + levelName(level) + "\",\"message\":" + jsonString(oneLine(text))
               + "}\n";
    }
    return timeText() + " divrin-server: " + levelName(level) + ": " + oneLine(text) + "\n";
}

void write(Level level, std::string_view text)
{
    const std::string written = line(level, text);
    // One write a line: lines of several threads never mix.
    const ssize_t result = ::write(STDERR_FILENO, written.data(), written.size());
    (void)result;
}

} // namespace divrin::server::serverlog
