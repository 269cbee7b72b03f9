/*
 * Measures what the application's own HTTP transport costs over a bare socket client on one small
 * list call. Both clients log in once before any timing, then each round runs a whole batch of
 * calls on one side and a whole batch on the other. The batches add to common sample lists and to
 * one error count, which alone decides the return value after the logins.
 */
#include <algorithm>
#include <cstdio>

#include "rawhttp.h"
#include "sections.h"
#include "serverprocess.h"
#include "zkfa/httptransport.h"

namespace bench {

namespace {

const char *const kSmallCall = R"(<Param Verify="1" ztbh="1" sclb="3"/>)";

} // namespace

// The same small Divrin_List through both clients, rounds interleaved (each round the other
// one goes first), each call timed on its own.
bool smallCall(const ServerProcess &server, int rounds, int calls)
{
    zkfa::HttpTransport transport(server.url());
    QString error;
    if (!transport.login(1, QStringLiteral("1"), &error)) {
        std::fprintf(stderr, "transport login failed: %s\n", error.toUtf8().constData());
        return false;
    }
    RawHttp raw("127.0.0.1", server.port());
    const std::string auth = rawLogin(raw);
    if (auth.empty()) {
        std::fprintf(stderr, "raw login failed\n");
        return false;
    }
    std::string reply;

    const QString parameters = QString::fromLatin1(kSmallCall);
    std::vector<double> viaTransport, viaRaw, roundRatios;
    int errors = 0;
    auto runTransport = [&] {
        std::vector<double> t;
        for (int i = 0; i < calls; ++i) {
            const auto start = Clock::now();
            const zkfa::CallReply r = transport.call(QStringLiteral("Divrin_List"), parameters);
            t.push_back(msSince(start));
            // The comparison adds 1 for a negative result and 0 otherwise, after the clock has
            // been read.
            errors += r.result < 0;
        }
        viaTransport.insert(viaTransport.end(), t.begin(), t.end());
        return median(t);
    };
    auto runRaw = [&] {
        std::vector<double> t;
        for (int i = 0; i < calls; ++i) {
            const auto start = Clock::now();
            const int status = raw.post("/call/Divrin_List", auth, kSmallCall, &reply);
            t.push_back(msSince(start));
            // The raw reply is not parsed: a negative result shows as a minus sign right after the
            // opening quote. The search stays outside the timed span.
            errors += status != 200 || reply.find("result=\"-") != std::string::npos;
        }
        viaRaw.insert(viaRaw.end(), t.begin(), t.end());
        return median(t);
    };
    for (int round = 0; round < rounds; ++round) {
        double a, b;
        if (round % 2 == 0) {
            a = runTransport();
            b = runRaw();
        } else {
            b = runRaw();
            a = runTransport();
        }
        // Batch medians of 3 ms and 2 ms give 1.5; a raw median of 0 gives 0 instead of a division
        // by zero.
        roundRatios.push_back(b > 0 ? a / b : 0);
    }
    std::sort(roundRatios.begin(), roundRatios.end());
    // This ratio is taken over the calls of all rounds; the sorted round ratios only supply the
    // printed spread, and need at least one round.
    const double ratio = median(viaTransport) / median(viaRaw);
    std::printf("small call (Divrin_List of book 1), %d rounds x %d calls interleaved: HttpTransport median %.3f ms, "
                "raw-socket client median %.3f ms: %.2fx (rounds %.2f-%.2fx; goal <= 1.5x: %s), errors %d\n",
                rounds, calls, median(viaTransport), median(viaRaw), ratio, roundRatios.front(), roundRatios.back(),
                ratio <= 1.5 ? "met" : "NOT met", errors);
    transport.logout();
    return errors == 0;
}


} // namespace bench
