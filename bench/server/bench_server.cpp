// Figures of the application server: "Divrin_List" of every book over a large table,
// concurrent clients on a small list over loopback HTTP, and a "Divrin_Import" of 65,534 items.
// Usage: bench_server [--rows N] [--clients C] [--seconds S] [--items N]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <QTemporaryDir>

#include <httplib.h>

#include "demodata.h"
#include "httpfrontend.h"
#include "server.h"

using namespace divrin::server;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::unique_ptr<Server> seeded(const QString &path, int rows, double *ms)
{
    InitOptions options;
    options.demo = true;
    options.demoRows = rows;
    options.paramCipherKey = QStringLiteral("0123456789ABCDEF");
    const auto start = Clock::now();
    initDatabase(path, options);
    *ms = msSince(start);
    ServerOptions serverOptions;
    serverOptions.paramCipherKey = options.paramCipherKey;
    return Server::openSqlite(path, serverOptions);
}

void largeList(const QString &dir, int rows)
{
    double seedMs = 0;
    auto server = seeded(dir + QStringLiteral("/large.db"), rows, &seedMs);
    std::printf("seeded %d extra settings in %.0f ms\n", rows, seedMs);
    const QString token = server->loginTrusted(1).token;
    const QString text = QStringLiteral("<Param Verify=\"1\" ztbh=\"1,2,3,4,5\" sclb=\"3\"/>");
    std::vector<double> times;
    CallResult r;
    for (int i = 0; i < 7; ++i) {
        const auto start = Clock::now();
        r = server->call(token, QStringLiteral("Divrin_List"), text);
        times.push_back(msSince(start));
    }
    std::sort(times.begin(), times.end());
    std::printf("Divrin_List of all books: %d rows, %.1f MB of rowset; server-side min %.0f ms, median %.0f ms, "
                "max %.0f ms (target <= 400 ms: %s)\n",
                r.result, r.rowset.size() / 1e6, times.front(), times[times.size() / 2], times.back(),
                times[times.size() / 2] <= 400 ? "met" : "NOT met");
}

void loopback(const QString &dir, int clients, int seconds)
{
    double seedMs = 0;
    auto server = seeded(dir + QStringLiteral("/small.db"), 0, &seedMs);
    HttpOptions options;
    options.threads = clients;
    options.logRequests = false;
    HttpFrontEnd front(*server, options);
    const int port = front.bind("127.0.0.1", 0);
    std::thread serving([&] { front.serve(); });
    while (!front.isRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    const std::string token = server->loginTrusted(1).token.toStdString();
    std::atomic<long> errors{0};
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(clients));
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::seconds(seconds);
    constexpr long kMaxPerClient = 2'000'000;   // a bound besides the time
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            const httplib::Headers headers{{"Authorization", "Bearer " + token}};
            for (long i = 0; i < kMaxPerClient && Clock::now() < deadline; ++i) {
                const auto start = Clock::now();
                auto res = client.Post("/call/Divrin_List", headers, R"(<Param Verify="1" ztbh="1" sclb="3"/>)", "text/xml");
                latencies[std::size_t(c)].push_back(msSince(start));
                if (!res || res->status != 200 || res->body.find("result=\"-") != std::string::npos)
                    ++errors;
            }
        });
    }
    for (auto &t : threads)
        t.join();
    const double elapsed = msSince(start) / 1000.0;
    front.stop();
    serving.join();

    std::vector<double> all;
    for (const auto &l : latencies)
        all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    const auto pct = [&](double p) { return all.empty() ? 0.0 : all[std::min(all.size() - 1, std::size_t(p * all.size()))]; };
    // The window is what the clients took, the last requests begun before the deadline included;
    // stalls (a dropped connection attempt is retried after a second) show in the maximum and
    // the count of slow requests instead of hiding below the 99th percentile.
    const long slow = long(std::count_if(all.begin(), all.end(), [](double ms) { return ms > 100; }));
    std::printf("%d clients on a small Divrin_List, %d s asked, %.2f s measured over 127.0.0.1: %zu requests, "
                "%.0f requests/s, p50 %.2f ms, p99 %.2f ms, max %.1f ms, over 100 ms %ld, errors %ld\n",
                clients, seconds, elapsed, all.size(), all.size() / elapsed, pct(0.50), pct(0.99),
                all.empty() ? 0.0 : all.back(), slow, errors.load());
}

void largeImport(const QString &dir, int items)
{
    double seedMs = 0;
    auto server = seeded(dir + QStringLiteral("/import.db"), 0, &seedMs);
    const QString token = server->loginTrusted(1).token;
    // Dated settings over the books and the securities that the demo leaves free, on distinct dates.
    QString text = QStringLiteral("<Param >");
    text.reserve(items * 96);
    const QDate first(2000, 1, 1);
    for (int i = 0; i < items; ++i) {
        const int pair = i % 60;
        text += QStringLiteral("<Item ztbh=\"%1\" zqnm=\"%2\" sfzt=\"1\" ztms=\"2\" ztrq=\"%3\" Verify=\"1\"/>")
                    .arg(pair % 5 + 1).arg(10013 + pair / 5).arg(first.addDays(i / 60).toString(u"yyyyMMdd"));
    }
    text += QStringLiteral("</Param>");
    const QByteArray body = text.toUtf8();
    const auto start = Clock::now();
    const CallResult r = server->call(token, QStringLiteral("Divrin_Import"), body);
    const double ms = msSince(start);
    std::printf("Divrin_Import of %d items (%.1f MB): result %d %s in %.0f ms (target <= 3000 ms: %s)\n", items,
                body.size() / 1e6, r.result, r.error.toUtf8().constData(), ms, ms <= 3000 ? "met" : "NOT met");
}

} // namespace

int main(int argc, char **argv)
{
    int rows = 100000, clients = 16, seconds = 10, items = 65534;
    for (int i = 1; i + 1 < argc; i += 2) {
        const int value = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--rows")) rows = value;
        else if (!std::strcmp(argv[i], "--clients")) clients = value;
        else if (!std::strcmp(argv[i], "--seconds")) seconds = value;
        else if (!std::strcmp(argv[i], "--items")) items = value;
    }
    QTemporaryDir dir;
    largeList(dir.path(), rows);
    loopback(dir.path(), std::max(1, clients), std::clamp(seconds, 1, 60));
    largeImport(dir.path(), items);
    return 0;
}
