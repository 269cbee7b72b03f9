// The two stores side by side, through real divrin-server processes on loopback:
// "Divrin_List" of every book on the demo plus N settings (SQLite and PostgreSQL rounds
// interleaved); C clients mixing reads ("Divrin_Item" of a random record) and writes
// ("Divrin_Add" of a new dated setting), one in five, for S seconds against 1, 2 and 4 servers
// on one PostgreSQL and against 1 server on SQLite, each configuration on a fresh copy of the
// same data, then the most clients with reads only; "Divrin_Import" of M items, interleaved
// again. Every server runs T request threads, so
// that more servers stand for more machines. The PostgreSQL cluster is the tests' own kind
// (tests/support/pgcluster.h), started for the run.
// Usage: bench_stores [--rows N] [--seconds S] [--items M] [--threads T] [--rounds R] [--clients C,C...]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "copy.h"
#include "loadsession.h"
#include "demodata.h"
#include "pgcluster.h"
#include "serveprocess.h"

using namespace divrin::server;
using Clock = std::chrono::steady_clock;
using bench::LoadSession;
using bench::median;
using bench::msSince;
using bench::percentile;

namespace {

// The seed's InitOptions and the servers' configuration both take this key, so the two cannot
// drift apart.
const QString kKey = QStringLiteral("0123456789ABCDEF");

struct Settings
{
    int rows = 100000;
    int seconds = 10;
    int items = 65534;
    int threads = 4;
    int rounds = 5;
    std::vector<int> clients = {16, 64};
};

// A copy of the seeded data, SQLite or PostgreSQL, and servers on it.
class Deployment
{
public:
    Deployment(const QString &db, const QString &config, int servers, int threads) : m_db(db)
    {
        const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/divrin-server");
        for (int i = 0; i < servers; ++i) {
            m_servers.push_back(std::make_unique<testsupport::ServeProcess>(
                program, db, config, QStringList{"--threads", QString::number(threads), "--quiet"}));
            if (!m_servers.back()->port())
                std::fprintf(stderr, "%s\n", m_servers.back()->error().toLocal8Bit().constData());
        }
    }

    // Needs at least one server, as their count is the divisor. With 4 servers, clients 0, 4 and 8
    // share the first one and client 6 gets the third.
    int port(int client) const { return m_servers[std::size_t(client) % m_servers.size()]->port(); }
    int servers() const { return int(m_servers.size()); }

private:
    QString m_db;
    std::vector<std::unique_ptr<testsupport::ServeProcess>> m_servers;
};

// Runs each measurement on copies of one seed. seed() must have succeeded before another public
// method is called, because freshSqlite() and freshPg() work from the names it stores. The seed
// itself is never served, so one measurement's writes do not reach the next.
class Bench
{
public:
    Bench(const Settings &settings, const QString &dir) : m_settings(settings), m_dir(dir)
    {
        m_config = dir + QStringLiteral("/divrin-server.conf");
        // QSettings writes its pending values when it is destroyed at the end of the constructor,
        // so the file is complete before any Deployment starts a server on it.
        QSettings config(m_config, QSettings::IniFormat);
        config.setValue(QStringLiteral("Security/ParamCipherKey"), kKey);
        config.setValue(QStringLiteral("Database/PoolSize"), settings.threads);
        // The clients log in as two operators: each keeps all of its sessions.
        config.setValue(QStringLiteral("Session/MaxPerOperator"), 1000);
    }

    // Fills SQLite first and copies that into PostgreSQL instead of seeding twice, so both stores
    // start from the same records. Gives false when the copy reports an error.
    bool seed()
    {
        InitOptions options;
        options.demo = true;
        options.demoRows = m_settings.rows;
        options.paramCipherKey = kKey;
        m_sqliteSeed = m_dir + QStringLiteral("/seed.db");
        auto start = Clock::now();
        initDatabase(m_sqliteSeed, options);
        std::printf("seeded SQLite with the demo and %d settings in %.0f ms\n", m_settings.rows, msSince(start));
        m_pgSeed = cluster().createDatabase();
        start = Clock::now();
        const CopyReport report = copyDeployment(m_sqliteSeed, cluster().url(m_pgSeed));
        if (!report.error.isEmpty()) {
            std::fprintf(stderr, "copy: %s\n", report.error.toLocal8Bit().constData());
            return false;
        }
        std::printf("divrin-server copy of it to PostgreSQL: %zu tables, digests equal, %.0f ms\n", report.tables.size(),
                    msSince(start));
        return true;
    }

    void largeList()
    {
        const std::string all = R"(<Param Verify="1" ztbh="1,2,3,4,5" sclb="3"/>)";
        Deployment sqlite(freshSqlite(), m_config, 1, m_settings.threads);
        Deployment pg(freshPg(), m_config, 1, m_settings.threads);
        LoadSession a(sqlite.port(0)), b(pg.port(0));
        std::vector<double> times[2];
        // Both sides write here, so after the loop it holds the size of the last reply, which is
        // PostgreSQL's.
        std::size_t bytes = 0;
        int rows[2] = {0, 0};
        a.call("Divrin_List", all);   // both warm
        b.call("Divrin_List", all);
        for (int round = 0; round < m_settings.rounds; ++round) {
            // Interleaved, so that a slower moment of the machine falls on both.
            LoadSession *sessions[2] = {&a, &b};
            for (int side = 0; side < 2; ++side) {
                const auto start = Clock::now();
                rows[side] = sessions[side]->call("Divrin_List", all, &bytes);
                times[side].push_back(msSince(start));
            }
        }
        // The goal is relative: with a SQLite median of 200 ms, PostgreSQL meets it up to 300 ms.
        const double s = median(times[0]), p = median(times[1]);
        std::printf("Divrin_List of all books over HTTP (%d and %d rows, %.1f MB): SQLite median %.0f ms, "
                    "PostgreSQL median %.0f ms = %.2fx (goal <= 1.5x: %s)\n",
                    rows[0], rows[1], double(bytes) / 1e6, s, p, p / s, p <= 1.5 * s ? "met" : "NOT met");
    }

    struct Load
    {
        double seconds = 0;
        long reads = 0, writes = 0, errors = 0;
        std::string firstError;
        std::vector<double> latencies;
    };

    // writeEvery: one request in so many is a write, 0 none.
    void load(const std::vector<int> &clientCounts, int writeEvery)
    {
        struct Config { const char *store; int servers; };
        // PostgreSQL with one server must come first, as its read rate is the base of the ratio
        // printed for 2 and 4 servers.
        const Config configs[] = {{"PostgreSQL", 1}, {"PostgreSQL", 2}, {"PostgreSQL", 4}, {"SQLite", 1}};
        const std::string mix = writeEvery ? std::to_string(100 - 100 / writeEvery) + "% reads" : std::string("reads only");
        for (int clients : clientCounts) {
            double readsOfOne = 0;
            for (const Config &config : configs) {
                const bool pg = std::strcmp(config.store, "PostgreSQL") == 0;
                // A new copy each time, because run() repeats the same dates for the same client:
                // on a used copy its additions would meet those of the run before.
                Deployment deployment(pg ? freshPg() : freshSqlite(), m_config, config.servers, m_settings.threads);
                const Load load = run(deployment, clients, writeEvery);
                const double readRate = double(load.reads) / load.seconds;
                if (pg && config.servers == 1)
                    readsOfOne = readRate;
                // The ratio's text is a temporary that lives to the end of this call, so its
                // constData() pointer must not be put in a variable beforehand.
                std::printf("%2d clients, %d %s server(s) x %d threads, %s: %.0f requests/s (reads %.0f/s%s, "
                            "writes %.0f/s), p50 %.2f ms, p99 %.2f ms, errors %ld\n",
                            clients, config.servers, config.store, m_settings.threads, mix.c_str(),
                            double(load.latencies.size()) / load.seconds, readRate,
                            pg && config.servers > 1 ? QStringLiteral(" = %1x one server").arg(readRate / readsOfOne, 0, 'f', 2).toUtf8().constData() : "",
                            double(load.writes) / load.seconds, percentile(load.latencies, 0.5),
                            percentile(load.latencies, 0.99), load.errors);
                if (!load.firstError.empty())
                    std::printf("    first error: %s\n", load.firstError.c_str());
            }
        }
    }

    // Builds the request once, outside the clock, and sends the same items to a fresh copy for
    // each store and round, so that no import finds the items of an earlier one.
    void largeImport()
    {
        QString text = QStringLiteral("<Param >");
        // An item comes to 74 characters with these values, so 96 for each leaves room and the
        // text need not be reallocated as it grows.
        text.reserve(m_settings.items * 96);
        const QDate first(2100, 1, 1);
        for (int i = 0; i < m_settings.items; ++i) {
            // Sixty pairs of ztbh (5 values) and zqnm (12 values) share a date, then the date
            // moves on by a day, so no combination repeats. Item 67 has pair 7: ztbh 7 % 5 + 1 =
            // 3, zqnm 10013 + 7 / 5 = 10014, and 67 / 60 = 1 day after the first date, 21000102.
            const int pair = i % 60;
            text += QStringLiteral("<Item ztbh=\"%1\" zqnm=\"%2\" sfzt=\"1\" ztms=\"2\" ztrq=\"%3\" Verify=\"1\"/>")
                        .arg(pair % 5 + 1).arg(10013 + pair / 5).arg(first.addDays(i / 60).toString(u"yyyyMMdd"));
        }
        text += QStringLiteral("</Param>");
        const std::string body = text.toStdString();
        std::vector<double> times[2];
        int results[2] = {0, 0};
        // Half the rounds, but at least one: the default 5 gives 2, of which median() takes the
        // slower.
        const int rounds = std::max(1, m_settings.rounds / 2);
        for (int round = 0; round < rounds; ++round) {
            for (int side = 0; side < 2; ++side) {
                Deployment deployment(side ? freshPg() : freshSqlite(), m_config, 1, m_settings.threads);
                LoadSession session(deployment.port(0));
                const auto start = Clock::now();
                results[side] = session.call("Divrin_Import", body);
                times[side].push_back(msSince(start));
            }
        }
        const double s = median(times[0]), p = median(times[1]);
        std::printf("Divrin_Import of %d items (%.1f MB) over HTTP on the demo and %d settings: SQLite median %.0f ms "
                    "(result %d), PostgreSQL median %.0f ms (result %d) (goal < 2000 ms: %s)\n",
                    m_settings.items, double(body.size()) / 1e6, m_settings.rows, s, results[0], p, results[1],
                    p < 2000 ? "met" : "NOT met");
    }

private:
    static testsupport::PgCluster &cluster() { return testsupport::sharedCluster(); }

    // The running number gives each copy a name of its own, as QFile::copy does not overwrite an
    // existing file.
    QString freshSqlite()
    {
        const QString path = m_dir + QStringLiteral("/copy%1.db").arg(++m_copies);
        QFile::copy(m_sqliteSeed, path);
        return path;
    }

    QString freshPg() { return cluster().url(cluster().createDatabase(m_pgSeed)); }

    // Each client keeps one connection to one server; client c goes to server c mod n.
    Load run(const Deployment &deployment, int clients, int writeEvery)
    {
        std::atomic<long> reads{0}, writes{0}, errors{0};
        std::mutex mutex;
        std::string firstError;
        // One vector per client, all made before the first thread starts, so each thread appends
        // to its own without a lock.
        std::vector<std::vector<double>> latencies(static_cast<std::size_t>(clients));
        const auto deadline = Clock::now() + std::chrono::seconds(m_settings.seconds);
        constexpr long kMaxPerClient = 1'000'000;   // a bound besides the time
        const int maxBh = m_settings.rows + 60;
        std::vector<std::thread> threads;
        const auto start = Clock::now();
        for (int c = 0; c < clients; ++c) {
            // c is copied because the loop changes it while the threads run. The rest is captured
            // by reference, which holds since run() joins every thread before it returns.
            threads.emplace_back([&, c] {
                LoadSession session(deployment.port(c), 1 + c % 2);
                if (!session.ok()) {
                    ++errors;
                    return;
                }
                // A fixed seed for each client repeats its draws from run to run. Seeds start at 1
                // because this generator treats 0 like 1, which would give two clients the same
                // sequence.
                std::minstd_rand random(unsigned(c + 1));
                // Each client's additions are on dates of its own, so that every one is accepted.
                const QDate first = QDate(2200, 1, 1).addDays(c * 20000);
                // One day for each write. The clients' ranges begin 20000 days apart, so they stay
                // separate while a client makes no more than 20000 writes in a run.
                int added = 0;
                for (long i = 0; i < kMaxPerClient && Clock::now() < deadline; ++i) {
                    // With writeEvery 0 the && stops before the modulus, so there is no division
                    // by zero and no number is drawn.
                    const bool write = writeEvery && random() % unsigned(writeEvery) == 0;
                    const std::string body = write
                        ? QStringLiteral("<Param Verify=\"1\" ztbh=\"%1\" zqnm=\"10013\" sfzt=\"1\" ztms=\"2\" ztrq=\"%2\"/>")
                              .arg(c % 5 + 1).arg(first.addDays(added++).toString(u"yyyyMMdd")).toStdString()
                        : "<Params bh=\"" + std::to_string(1 + random() % unsigned(maxBh)) + "\"/>";
                    const auto begin = Clock::now();
                    const int result = session.call(write ? "Divrin_Add" : "Divrin_Item", body);
                    latencies[std::size_t(c)].push_back(msSince(begin));
                    // A record number that an earlier call of the seed left unused is a business answer.
                    if (result == -1000 || (write && result < 0)) {
                        // The atomic increment hands the old value 0 to one thread at most, so at
                        // most one message is stored.
                        if (errors++ == 0) {
                            std::lock_guard lock(mutex);
                            firstError = session.lastError();
                        }
                    }
                    // Failed calls are counted too, so reads plus writes equals the number of
                    // latencies.
                    ++(write ? writes : reads);
                }
            });
        }
        for (auto &t : threads)
            t.join();
        Load load;
        // Taken after the joins, so the rates divide by the time really spent, including logins
        // and calls that ran past the deadline.
        load.seconds = msSince(start) / 1000.0;
        load.reads = reads;
        load.writes = writes;
        load.errors = errors;
        load.firstError = firstError;
        for (const auto &l : latencies)
            load.latencies.insert(load.latencies.end(), l.begin(), l.end());
        // percentile() picks by index and needs the values in ascending order.
        std::sort(load.latencies.begin(), load.latencies.end());
        return load;
    }

    Settings m_settings;
    QString m_dir;
    QString m_config;
    QString m_sqliteSeed;
    QString m_pgSeed;
    int m_copies = 0;
};

} // namespace

int main(int argc, char **argv)
{
    // Deployment asks for applicationDirPath(), which needs the application object to exist.
    QCoreApplication app(argc, argv);
    Settings settings;
    // Options are read as pairs: a last name without a value is ignored, and an unknown name is
    // skipped with its value. atoi gives 0 for text that is no number, so --rounds x is raised to
    // 1 round.
    for (int i = 1; i + 1 < argc; i += 2) {
        const int value = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--rows")) settings.rows = std::max(0, value);
        else if (!std::strcmp(argv[i], "--seconds")) settings.seconds = std::clamp(value, 1, 60);
        else if (!std::strcmp(argv[i], "--items")) settings.items = std::max(1, value);
        else if (!std::strcmp(argv[i], "--threads")) settings.threads = std::max(1, value);
        else if (!std::strcmp(argv[i], "--rounds")) settings.rounds = std::max(1, value);
        else if (!std::strcmp(argv[i], "--clients")) {
            // The given list replaces the default. split() yields at least one part even for an
            // empty text, so the list is never empty; 16,x gives 16 and 1.
            settings.clients.clear();
            for (const QString &part : QString::fromLatin1(argv[i + 1]).split(u','))
                settings.clients.push_back(std::max(1, part.toInt()));
        }
    }
    QTemporaryDir dir;
    Bench bench(settings, dir.path());
    if (!bench.seed())
        return 1;
    bench.largeList();
    bench.load(settings.clients, 5);
    // The last count in the list is used, so --clients should end with the largest.
    bench.load({settings.clients.back()}, 0);
    bench.largeImport();
    return 0;
}
