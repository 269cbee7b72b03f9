// Figures of the networked path, against a real divrin-server process on loopback:
// a small call through zkfa::HttpTransport against a minimal raw-socket client.
// Usage: bench_network [--rounds R] [--calls N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "rawhttp.h"
#include "serverprocess.h"
#include "zkfa/httptransport.h"

using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string attribute(const std::string &text, const char *name)
{
    const std::string key = std::string(name) + "=\"";
    const auto at = text.find(key);
    if (at == std::string::npos)
        return {};
    const auto begin = at + key.size();
    return text.substr(begin, text.find('"', begin) - begin);
}

const char *const kSmallCall = R"(<Param Verify="1" ztbh="1" sclb="3"/>)";

// The same small Divrin_List through both clients, rounds interleaved (each round the other
// one goes first), each call timed on its own.
int smallCall(const bench::ServerProcess &server, int rounds, int calls)
{
    zkfa::HttpTransport transport(server.url());
    QString error;
    if (!transport.login(1, QStringLiteral("1"), &error)) {
        std::fprintf(stderr, "transport login failed: %s\n", error.toUtf8().constData());
        return 1;
    }
    bench::RawHttp raw("127.0.0.1", server.port());
    std::string reply;
    if (raw.post("/login", "Content-Type: application/x-www-form-urlencoded\r\n", "user=1&password=1", &reply) != 200) {
        std::fprintf(stderr, "raw login failed\n");
        return 1;
    }
    const std::string auth = "Authorization: Bearer " + attribute(reply, "token")
        + "\r\nContent-Type: text/xml; charset=utf-8\r\n";

    const QString parameters = QString::fromLatin1(kSmallCall);
    std::vector<double> viaTransport, viaRaw, roundRatios;
    int errors = 0;
    auto runTransport = [&] {
        std::vector<double> t;
        for (int i = 0; i < calls; ++i) {
            const auto start = Clock::now();
            const zkfa::CallReply r = transport.call(QStringLiteral("Divrin_List"), parameters);
            t.push_back(msSince(start));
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
        roundRatios.push_back(b > 0 ? a / b : 0);
    }
    std::sort(roundRatios.begin(), roundRatios.end());
    const double ratio = median(viaTransport) / median(viaRaw);
    std::printf("small call (Divrin_List of book 1), %d rounds x %d calls interleaved: HttpTransport median %.3f ms, "
                "raw-socket client median %.3f ms: %.2fx (rounds %.2f-%.2fx; goal <= 1.5x: %s), errors %d\n",
                rounds, calls, median(viaTransport), median(viaRaw), ratio, roundRatios.front(), roundRatios.back(),
                ratio <= 1.5 ? "met" : "NOT met", errors);
    transport.logout();
    return errors == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int rounds = 10, calls = 50;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--rounds"))
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--calls"))
            calls = std::max(1, std::atoi(argv[i + 1]));
    }
    bench::ServerProcess server;
    if (!server.running()) {
        std::fprintf(stderr, "%s\n", server.error().toUtf8().constData());
        return 1;
    }
    return smallCall(server, rounds, calls);
}
