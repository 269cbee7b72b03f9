#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace divrin::server::serverlog {

enum class Level { Info, Warning, Error };

// The server's own lines on standard error (starts, stops, warnings, store failures; not the
// access log): each is one line whatever its text holds, with the time (UTC) and the level,
// "2026-12-25T06:00:00.123Z divrin-server: error: text", or under setJson(true) one JSON object,
// {"time":"…","level":"error","message":"text"}. Safe from any thread.
void setJson(bool json);
bool isJson();
void write(Level level, std::string_view text);
// The line write() would write, with its line break.
std::string line(Level level, std::string_view text);

inline void info(std::string_view text) { write(Level::Info, text); }
inline void warning(std::string_view text) { write(Level::Warning, text); }
inline void error(std::string_view text) { write(Level::Error, text); }

// A time as the logs write it: 2026-12-25T06:00:00.123Z (UTC, milliseconds); the present one
// without an argument.
std::string timeText(std::chrono::system_clock::time_point time);
std::string timeText();
// text as a JSON string, quotes included: control characters escaped, bytes that are not
// UTF-8 replaced, so that a line always parses.
std::string jsonString(std::string_view text);

} // namespace divrin::server::serverlog
