#pragma once

// The figures bench_network prints, one function a figure, and what they share.

#include <chrono>
#include <string>
#include <vector>

namespace bench {

class RawHttp;
class ServerProcess;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start);
double median(std::vector<double> v);
// Logs the raw client in as operator 1; the headers a call then sends (empty on failure).
std::string rawLogin(RawHttp &raw);

// Each prints its figures and returns false when something failed on the way.
bool smallCall(const ServerProcess &server, int rounds, int calls);
bool replyToRecordset(const ServerProcess &server, int rounds);
bool hostStart(const ServerProcess &server, const char *what, int rounds);

} // namespace bench
