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

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <httplib.h>

#include "data/adoxml.h"
#include "demodata.h"
#include "rawhttp.h"
#include "serverprocess.h"
#include "rowsets.h"
#include "server.h"
#include "sqlitestore.h"

using namespace divrin::server;
using Clock = std::chrono::steady_clock;

namespace {

// Measures the server at several depths: called in-process on a large list, called in-process from
// several threads, reached over loopback HTTP in a process of its own, and importing many settings
// at once. main runs these one after another on databases in a temporary directory that seeded()
// fills with demo data. The large list and the import are set against a baseline that does the
// same storage work directly, with the order of the two sides swapped from round to round and
// medians compared. Targets and goals affect the printed text alone; the exit code is 1 just when
// the server process does not run.
double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Creates the database at path and returns a server opened on it, owned by the caller. *ms
// receives the time of the seeding without the opening. The same key goes into the database and
// the server options.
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

// Divrin_List of every book over a large table, against its baseline: the store stepping the
// same rows (to an empty sink) plus writing them into the rowset text (rows collected
// beforehand). Rounds interleaved.
void largeList(const QString &dir, int rows)
{
    double seedMs = 0;
    const QString path = dir + QStringLiteral("/large.db");
    auto server = seeded(path, rows, &seedMs);
    std::printf("seeded %d extra settings in %.0f ms\n", rows, seedMs);
    const QString token = server->loginTrusted(1).token;
    // The request and the scope below have to name the same books and sclb, or the call and its
    // baseline would handle different rows.
    const QString text = QStringLiteral("<Param Verify=\"1\" ztbh=\"1,2,3,4,5\" sclb=\"3\"/>");
    SqliteStoreFactory factory(path);
    auto store = factory.open();
    ListScope scope;
    scope.books = {1, 2, 3, 4, 5};
    scope.sclb = 3;
    std::vector<SettingRow> collected;
    {
        // The rows are gathered once, outside the timed rounds, so that the writing part of the
        // baseline does not include reading them from the store.
        Transaction tx(*store, false);
        store->listSettings(scope, [&](const SettingRow &row) { collected.push_back(row); });
        tx.commit();
    }
    std::vector<double> calls, steps, writes;
    CallResult r;
    // Seven rounds leave a true middle value: the median below is element 3 of the sorted times.
    // Even rounds start with the call and odd ones with the baseline, so neither side always
    // profits from what the other has just warmed up.
    for (int i = 0; i < 7; ++i) {
        auto call = [&] {
            const auto start = Clock::now();
            // r outlives the rounds, and the last reply supplies the row count and the rowset size
            // printed at the end.
            r = server->call(token, QStringLiteral("Divrin_List"), text);
            calls.push_back(msSince(start));
        };
        auto baseline = [&] {
            // Two separate timings share this variable: first stepping through the rows with a
            // sink that just counts, then, after it is set anew, writing the collected rows.
            auto start = Clock::now();
            long seen = 0;
            {
                Transaction tx(*store, false);
                store->listSettings(scope, [&](const SettingRow &) { ++seen; });
                tx.commit();
            }
            steps.push_back(msSince(start));
            start = Clock::now();
            data::AdoXmlWriter writer(settingFields());
            for (const SettingRow &row : collected)
                writeSetting(writer, row);
            const QByteArray xml = writer.finish();
            writes.push_back(msSince(start));
            // Checks that stepping saw as many rows as were collected, since the two halves of the
            // baseline add up to a fair figure only for the same rows.
            if (seen != long(collected.size()) || xml.isEmpty())
                std::fprintf(stderr, "the baseline saw %ld rows, not %zu\n", seen, collected.size());
        };
        if (i % 2 == 0) {
            call();
            baseline();
        } else {
            baseline();
            call();
        }
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    // The ratio compares the call with the sum of both halves. With 150 ms of stepping and 100 ms
    // of writing the limit is 1.3 * 250 = 325 ms, so a call of 300 ms is 1.20x and meets the goal.
    const double list = median(calls), step = median(steps), write = median(writes);
    std::printf("Divrin_List of all books: %d rows, %.1f MB of rowset; server-side median %.0f ms (target <= 400 ms: "
                "%s) against stepping %.0f ms plus writing %.0f ms: %.2fx (goal <= 1.3x: %s)\n",
                r.result, r.rowset.size() / 1e6, list, list <= 400 ? "met" : "NOT met", step, write,
                list / (step + write), list <= 1.3 * (step + write) ? "met" : "NOT met");
}

// The store's path without HTTP: `threads` threads calling a small Divrin_List in-process.
void inProcess(const QString &dir, int threads, int seconds)
{
    double seedMs = 0;
    // The thread count is part of the file name, so the runs with 1 and 16 threads get a database
    // each, calls1.db and calls16.db.
    auto server = seeded(dir + QStringLiteral("/calls%1.db").arg(threads), 0, &seedMs);
    const QString token = server->loginTrusted(1).token;
    const QString text = QStringLiteral(R"(<Param Verify="1" ztbh="1" sclb="3"/>)");
    std::atomic<long> calls{0}, errors{0};
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    std::vector<std::thread> pool;
    const auto start = Clock::now();
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            long n = 0;
            // The comparison adds 0 or 1 to errors. Failed calls still count in n, so the rate has
            // to be read together with the error count. The fixed bound ends the loop even if the
            // clock would not.
            for (; n < 10'000'000 && Clock::now() < deadline; ++n)
                errors += server->call(token, QStringLiteral("Divrin_List"), text).result < 0;
            calls += n;
        });
    }
    for (auto &t : pool)
        t.join();
    const double elapsed = msSince(start) / 1000.0;
    std::printf("in-process, %2d threads on a small Divrin_List: %.0f calls/s, errors %ld\n", threads,
                calls.load() / elapsed, errors.load());
}

// Keep-alive connections that sent one request and then stay silent, as idle hosts hold them.
std::vector<std::unique_ptr<bench::RawHttp>> idleConnections(int port, int count, const std::string &auth)
{
    // Posting one request and reading its reply makes sure that the connection is really open and
    // was served before it falls silent. The caller has to keep the returned vector for as long as
    // the connections are to stay.
    std::vector<std::unique_ptr<bench::RawHttp>> idle;
    std::string reply;
    for (int i = 0; i < count; ++i) {
        idle.push_back(std::make_unique<bench::RawHttp>("127.0.0.1", port));
        idle.back()->post("/call/Divrin_List", auth, R"(<Param Verify="1" ztbh="1" sclb="3"/>)", &reply);
    }
    return idle;
}

// The server as a deployment runs it (divrin-server serve, its default configuration) and
// `clients` hosts on a small Divrin_List over loopback, each on its own keep-alive connection,
// with `idle` more connections open and silent.
void loopback(const bench::ServerProcess &server, int clients, int idle, int seconds)
{
    bench::RawHttp login("127.0.0.1", server.port());
    std::string reply;
    login.post("/login", "Content-Type: application/x-www-form-urlencoded\r\n", "user=1&password=1", &reply);
    const std::string token = bench::attributeOf(reply, "token");
    // These are raw header lines for RawHttp, so each carries its own line end. The httplib
    // clients below build their headers from the token instead.
    const std::string auth = "Authorization: Bearer " + token + "\r\nContent-Type: text/xml\r\n";
    // Not read again; it holds the silent connections until the function returns, after all
    // clients have finished.
    const auto idleOnes = idleConnections(server.port(), idle, auth);

    std::atomic<long> errors{0};
    // The outer vector has its full size before the threads start and is not resized afterwards.
    // Each client appends to its own element, so no lock is needed.
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(clients));
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::seconds(seconds);
    constexpr long kMaxPerClient = 2'000'000;   // a bound besides the time
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", server.port());
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            const httplib::Headers headers{{"Authorization", "Bearer " + token}};
            for (long i = 0; i < kMaxPerClient && Clock::now() < deadline; ++i) {
                // Hides the outer start on purpose of the single request: this one times a
                // request, the outer one the whole window.
                const auto start = Clock::now();
                auto res = client.Post("/call/Divrin_List", headers, R"(<Param Verify="1" ztbh="1" sclb="3"/>)", "text/xml");
                latencies[std::size_t(c)].push_back(msSince(start));
                // A request fails without a response, with a status other than 200, or with a
                // result attribute that begins with a minus sign, since a refused call can still
                // arrive as a good HTTP reply. Its latency is kept all the same.
                if (!res || res->status != 200 || res->body.find("result=\"-") != std::string::npos)
                    ++errors;
            }
        });
    }
    for (auto &t : threads)
        t.join();
    const double elapsed = msSince(start) / 1000.0;

    std::vector<double> all;
    for (const auto &l : latencies)
        all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    // Takes the element at p times the count, cut to a whole number and capped at the last index.
    // With 1,000 sorted samples p99 is element 990; with none the result is 0.
    const auto pct = [&](double p) { return all.empty() ? 0.0 : all[std::min(all.size() - 1, std::size_t(p * all.size()))]; };
    // The window is what the clients took, the last requests begun before the deadline included;
    // stalls show in the maximum and the count of slow requests instead of hiding below the 99th
    // percentile.
    const long slow = long(std::count_if(all.begin(), all.end(), [](double ms) { return ms > 100; }));
    std::printf("%2d clients, %2d idle connections, %.2f s over 127.0.0.1: %zu requests, %.0f requests/s, "
                "p50 %.2f ms, p99 %.2f ms, max %.1f ms, over 100 ms %ld, errors %ld\n",
                clients, idle, elapsed, all.size(), all.size() / elapsed, pct(0.50), pct(0.99),
                all.empty() ? 0.0 : all.back(), slow, errors.load());
}

// A Divrin_Import of `items` dated settings over the books and securities the demo leaves
// free, against its baseline: the same rows and audit rows written through the store in one
// transaction (their texts made beforehand). Fresh copies of one seeded database for every
// run, rounds interleaved.
void largeImport(const QString &dir, int items, int rounds)
{
    double seedMs = 0;
    const QString seed = dir + QStringLiteral("/import.db");
    // Only the seeded file is wanted here, so the server is destroyed at once, before the file is
    // copied.
    seeded(seed, 0, &seedMs).reset();
    QString text = QStringLiteral("<Param >");
    // An item takes 74 characters with these values, so 96 for each leaves room and spares the
    // string from growing step by step.
    text.reserve(items * 96);
    const QDate first(2000, 1, 1);
    std::vector<SettingVersion> versions;
    for (int i = 0; i < items; ++i) {
        // Walks through 60 pairs, 5 books times 12 securities (10013 to 10024), and moves on by a
        // day after each full walk, so no book, security and date occur together twice. Item 125
        // has pair 5 and day 2: book 1, security 10014, 2000-01-03.
        const int pair = i % 60;
        const QDate date = first.addDays(i / 60);
        text += QStringLiteral("<Item ztbh=\"%1\" zqnm=\"%2\" sfzt=\"1\" ztms=\"2\" ztrq=\"%3\" Verify=\"1\"/>")
                    .arg(pair % 5 + 1).arg(10013 + pair / 5).arg(date.toString(u"yyyyMMdd"));
        // The same setting as in the text, for the baseline to write. Its bh stays open until the
        // baseline has drawn its numbers.
        SettingVersion v;
        v.kind = divrin::ChangeAdded;
        v.ztbh = pair % 5 + 1;
        v.zqnm = 10013 + pair / 5;
        v.sfzt = 1;
        v.ztms = 2;
        v.date = date;
        v.maker = QStringLiteral("1");
        v.sjc = QDateTime::currentDateTime();
        versions.push_back(v);
    }
    text += QStringLiteral("</Param>");
    const QByteArray body = text.toUtf8();
    std::vector<QString> audits;
    for (const SettingVersion &v : versions) {
        SettingRecord after;
        after.pending = v;
        audits.push_back(auditJson(after));
    }

    int run = 0;
    // The number makes each path new, which matters because QFile::copy does not overwrite an
    // existing file. Both sides copy before their clock starts.
    auto copy = [&] {
        const QString path = dir + QStringLiteral("/import%1.db").arg(++run);
        QFile::copy(seed, path);
        return path;
    };
    CallResult r;
    std::vector<double> imports, baselines;
    auto importOnce = [&] {
        ServerOptions options;
        options.paramCipherKey = QStringLiteral("0123456789ABCDEF");
        auto server = Server::openSqlite(copy(), options);
        // Opening the server and logging in stay outside the measured time, which covers the one
        // call.
        const QString token = server->loginTrusted(1).token;
        const auto start = Clock::now();
        r = server->call(token, QStringLiteral("Divrin_Import"), body);
        imports.push_back(msSince(start));
    };
    auto baselineOnce = [&] {
        SqliteStoreFactory factory(copy());
        auto store = factory.open();
        const auto start = Clock::now();
        Transaction tx(*store, true);
        // Draws the numbers for all items in one step; item i then gets firstBh + i.
        const std::int64_t firstBh = store->newSettingIds(items);
        for (int i = 0; i < items; ++i) {
            SettingVersion v = versions[std::size_t(i)];
            v.bh = firstBh + i;
            store->putPending(v);
            store->addAudit(AuditEntry{1, QStringLiteral("Divrin_Import"), v.bh, {}, audits[std::size_t(i)], v.sjc, {}, 0, {}});
        }
        // The commit belongs to the measured time, because the import it is compared with has to
        // make its rows durable too.
        tx.commit();
        baselines.push_back(msSince(start));
    };
    for (int i = 0; i < rounds; ++i) {
        if (i % 2 == 0) {
            importOnce();
            baselineOnce();
        } else {
            baselineOnce();
            importOnce();
        }
    }
    std::sort(imports.begin(), imports.end());
    std::sort(baselines.begin(), baselines.end());
    const double ms = imports[imports.size() / 2], base = baselines[baselines.size() / 2];
    // The result and the error text come from the last import, while the times are medians over
    // all rounds.
    std::printf("Divrin_Import of %d items (%.1f MB): result %d %s, median %.0f ms against the same inserts and "
                "audit rows in one transaction %.0f ms: %.2fx (goal <= 1.3x: %s; %d rounds interleaved)\n",
                items, body.size() / 1e6, r.result, r.error.toUtf8().constData(), ms, base, ms / base,
                ms <= 1.3 * base ? "met" : "NOT met", rounds);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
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
    // Half the given seconds, held between 1 and 30: the default 10 gives 5, and 1 gives 0, which
    // is raised to 1.
    for (const int threads : {1, 16})
        inProcess(dir.path(), threads, std::clamp(seconds / 2, 1, 30));
    {
        // Lives in a block of its own, so that the object is gone before the import is timed.
        const bench::ServerProcess server;
        if (!server.running()) {
            std::fprintf(stderr, "%s\n", server.error().toUtf8().constData());
            return 1;
        }
        std::printf("divrin-server serve, default configuration (threads: %u cores, at least 4), small demo:\n",
                    std::thread::hardware_concurrency());
        const int few = std::clamp(clients, 1, 1000);
        // With the default 16 clients this makes four runs on one server process: 16 and 64
        // clients, each without and with 15 idle connections.
        for (const int c : {few, 4 * few})
            for (const int idle : {0, 15})
                loopback(server, c, idle, std::clamp(seconds, 1, 60));
    }
    largeImport(dir.path(), items, 3);
    return 0;
}
