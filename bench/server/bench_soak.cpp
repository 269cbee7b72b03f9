// Writes as history gathers, through real divrin-server processes on loopback, SQLite and
// PostgreSQL:
//  1. "Divrin_Add" of a dated setting on a book and security that hold H dated settings
//     against the same on a pair that holds none at the start (a few by the end), calls
//     interleaved one by one, medians;
//  2. the soak: C clients, one request in five a write ("Divrin_Add" of a new dated setting on
//     one of five pairs, which so gather thousands of settings), the others "Divrin_Item" of a
//     random record, for M periods of P seconds; requests/s and p99 per period, the last
//     period against the first.
// The PostgreSQL cluster is the tests' own kind (tests/support/pgcluster.h), started for the run.
// --server runs another build's divrin-server (an older one, for the figures before).
// Usage: bench_soak [--history H] [--adds A] [--clients C] [--minutes M] [--period P]
//                   [--store sqlite|postgres|both] [--server PROGRAM]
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

// Measures how writes hold up as settings pile up, with a server process started anew for each
// part and each store. Bench keeps a configuration file and seed databases: seed() has to succeed
// first, because history() and soak() both start from a copy that fresh() makes of them. history()
// alternates writes on a full and an empty pair, while soak() sorts the requests of many client
// threads into time periods and compares the last with the first. The exit code reflects the
// seeding and the history part; the soak just prints its figures.
const QString kKey = QStringLiteral("0123456789ABCDEF");

struct Settings
{
    int history = 5000;
    int adds = 300;
    int clients = 16;
    // Used as the number of periods, whatever their length: 5 with the default period of 60 s last
    // five minutes, but with a period of 10 s they last 50 s.
    int minutes = 5;
    int period = 60;
    bool sqlite = true;
    bool postgres = true;
    QString server;   // the divrin-server program; empty: the one beside this program
};

// Builds the request for a single dated setting; the date is written without separators, so 1
// January 2100 becomes 21000101.
std::string addBody(int ztbh, int zqnm, QDate date)
{
    return QStringLiteral("<Param Verify=\"1\" ztbh=\"%1\" zqnm=\"%2\" sfzt=\"1\" ztms=\"2\" ztrq=\"%3\"/>")
        .arg(ztbh).arg(zqnm).arg(date.toString(u"yyyyMMdd")).toStdString();
}

// H dated settings on one book and security in one import.
std::string historyBody(int ztbh, int zqnm, int count, QDate first)
{
    // Item i is dated i days after first, so the dates are distinct and end at first + count - 1.
    // Callers rely on this to find free dates.
    QString text = QStringLiteral("<Param >");
    for (int i = 0; i < count; ++i) {
        text += QStringLiteral("<Item ztbh=\"%1\" zqnm=\"%2\" sfzt=\"1\" ztms=\"2\" ztrq=\"%3\" Verify=\"1\"/>")
                    .arg(ztbh).arg(zqnm).arg(first.addDays(i).toString(u"yyyyMMdd"));
    }
    return (text + QStringLiteral("</Param>")).toStdString();
}

// Owns the names of the seed databases and of the configuration shared by all server runs. The
// files lie in the given directory, which has to outlive the object.
class Bench
{
public:
    Bench(const Settings &settings, const QString &dir) : m_settings(settings), m_dir(dir)
    {
        m_config = dir + QStringLiteral("/divrin-server.conf");
        // A local object on purpose of its lifetime: it writes the file at the latest when the
        // constructor ends, before any server is started. The pool size equals the --threads 4
        // that both parts pass.
        QSettings config(m_config, QSettings::IniFormat);
        config.setValue(QStringLiteral("Security/ParamCipherKey"), kKey);
        config.setValue(QStringLiteral("Database/PoolSize"), 4);
        config.setValue(QStringLiteral("Session/MaxPerOperator"), 1000);
    }

    // The SQLite seed is built even when just PostgreSQL is measured, because the PostgreSQL seed
    // is a copy of it. Both stores therefore begin with the same data. Returns false when that
    // copy reports an error.
    bool seed()
    {
        InitOptions options;
        options.demo = true;
        options.demoRows = 1000;
        options.paramCipherKey = kKey;
        m_sqliteSeed = m_dir + QStringLiteral("/seed.db");
        initDatabase(m_sqliteSeed, options);
        if (!m_settings.postgres)
            return true;
        m_pgSeed = cluster().createDatabase();
        const CopyReport report = copyDeployment(m_sqliteSeed, cluster().url(m_pgSeed));
        if (!report.error.isEmpty()) {
            std::fprintf(stderr, "copy: %s\n", report.error.toLocal8Bit().constData());
            return false;
        }
        return true;
    }

    // These names are more than labels: fresh() compares them to choose the kind of database, so a
    // changed spelling has to be changed there too.
    std::vector<const char *> stores() const
    {
        std::vector<const char *> s;
        if (m_settings.sqlite)
            s.push_back("SQLite");
        if (m_settings.postgres)
            s.push_back("PostgreSQL");
        return s;
    }

    // Part 1: a write beside a long history against a write on a pair without one.
    bool history(const char *store)
    {
        testsupport::ServeProcess server(program(), fresh(store), m_config, {"--threads", "4", "--quiet"});
        LoadSession session(server.port(), 1);
        if (!session.ok()) {
            std::fprintf(stderr, "%s: no session: %s\n", store, server.error().toLocal8Bit().constData());
            return false;
        }
        const QDate first(2100, 1, 1);
        // A successful import returns the number of its items, so any other result means that the
        // history is not complete and the comparison would be void.
        if (session.call("Divrin_Import", historyBody(1, 10013, m_settings.history, first)) != m_settings.history) {
            std::fprintf(stderr, "%s: history import failed: %s\n", store, session.lastError().c_str());
            return false;
        }
        std::vector<double> times[2];
        int errors = 0;
        // Begins beyond the imported dates, so the added settings do not collide with them. With
        // 5,000 settings the history ends at day 4999 after first and the adds start at day 5010.
        const QDate later = first.addDays(m_settings.history + 10);
        for (int i = 0; i < m_settings.adds; ++i) {
            // Side 0 writes to the pair with the history, side 1 to the pair without one. Taking
            // turns call by call exposes both to the same state of the machine.
            for (int side = 0; side < 2; ++side) {
                const auto start = Clock::now();
                // An add has to return 1; the comparison yields 1 for anything else and so counts
                // the failures.
                errors += session.call("Divrin_Add", side ? addBody(2, 10014, later.addDays(i))
                                                          : addBody(1, 10013, later.addDays(i))) != 1;
                times[side].push_back(msSince(start));
            }
        }
        // From here on the local fresh hides the member function of that name. With 1.0 ms on the
        // fresh pair, the loaded one meets the goal up to 1.3 ms.
        const double loaded = median(times[0]), fresh = median(times[1]);
        std::printf("%s: Divrin_Add on a pair with %d dated settings, median of %d: %.3f ms against %.3f ms on a "
                    "fresh pair (up to %d settings by the end) = %.2fx (goal <= 1.3x: %s), errors %d\n",
                    store, m_settings.history, m_settings.adds, loaded, fresh, m_settings.adds, loaded / fresh,
                    loaded <= 1.3 * fresh ? "met" : "NOT met", errors);
        return errors == 0;
    }

    // Part 2: the soak.
    void soak(const char *store)
    {
        // Works on a new copy, so the settings written by history() are not in it.
        testsupport::ServeProcess server(program(), fresh(store), m_config, {"--threads", "4", "--quiet"});
        const int periods = m_settings.minutes;
        struct Period
        {
            std::mutex mutex;
            std::vector<double> latencies;
            long writes = 0;
        };
        // Created at full size because a Period holds a mutex and cannot be moved, which rules out
        // growing the vector later.
        std::vector<Period> buckets(static_cast<std::size_t>(periods));
        std::atomic<long> errors{0};
        std::mutex errorMutex;
        std::string firstError;
        // Taken before the clients log in, so their logins use up part of the first period.
        const auto start = Clock::now();
        const auto period = std::chrono::seconds(m_settings.period);
        std::vector<std::thread> threads;
        for (int c = 0; c < m_settings.clients; ++c) {
            threads.emplace_back([&, c] {
                LoadSession session(server.port(), 1 + c % 2);
                if (!session.ok()) {
                    ++errors;
                    return;
                }
                // A fixed seed per client repeats the same sequence in each run. The + 1 matters:
                // this generator turns seed 0 into 1, so clients 0 and 1 would otherwise draw the
                // same numbers.
                std::minstd_rand random(unsigned(c + 1));
                // Dates of its own for every client, within the calendar the rule accepts.
                const QDate first = QDate(1901, 1, 1).addDays(std::int64_t(c) * 180000);
                // Moves the date on by a day with each write, failed ones included, so a client
                // does not send a date twice. Clients 0, 5 and 10 share book 1 and are kept apart
                // by their first dates.
                int added = 0;
                std::vector<double> mine;
                for (;;) {
                    const auto begin = Clock::now();
                    // A request belongs to the period in which it begins, even if it ends in the
                    // next. With periods of 60 s, one begun after 61 s gets index 1; the first
                    // index past the end stops the client.
                    const auto at = std::size_t((begin - start) / period);
                    if (at >= buckets.size())
                        break;
                    const bool write = random() % 5 == 0;
                    // Reads pick a bh from 1 to 1060.
                    const std::string body = write ? addBody(c % 5 + 1, 10013, first.addDays(added++))
                                                   : "<Params bh=\"" + std::to_string(1 + random() % 1060u) + "\"/>";
                    const int result = session.call(write ? "Divrin_Add" : "Divrin_Item", body);
                    // A write has to return 1, whereas a read counts as failed just on -1000;
                    // other results of a read are accepted.
                    if (result == -1000 || (write && result != 1)) {
                        if (errors++ == 0) {
                            std::lock_guard lock(errorMutex);
                            firstError = session.lastError();
                        }
                    }
                    // Taken before the lock, so waiting for other clients at the bucket does not
                    // count as latency.
                    const double ms = msSince(begin);
                    std::lock_guard lock(buckets[at].mutex);
                    buckets[at].latencies.push_back(ms);
                    buckets[at].writes += write;
                }
            });
        }
        for (auto &t : threads)
            t.join();
        double firstRate = 0, lastRate = 0;
        for (int p = 0; p < periods; ++p) {
            Period &b = buckets[std::size_t(p)];
            // The threads have been joined, so the buckets can be read without their locks. The
            // sorted order is for the percentiles below.
            std::sort(b.latencies.begin(), b.latencies.end());
            // Divides by the nominal length of the period: 120,000 requests in 60 s are 2,000
            // requests/s.
            const double rate = double(b.latencies.size()) / m_settings.period;
            (p == 0 ? firstRate : lastRate) = rate;
            std::printf("%s soak, %d clients, period %d of %d s: %.0f requests/s (writes %.0f/s), p50 %.2f ms, "
                        "p99 %.2f ms\n",
                        store, m_settings.clients, p + 1, m_settings.period, rate, double(b.writes) / m_settings.period,
                        percentile(b.latencies, 0.5), percentile(b.latencies, 0.99));
        }
        // A single period sets firstRate alone and leaves lastRate at 0, so there is nothing to
        // compare.
        if (periods > 1) {
            std::printf("%s soak: last period %.2fx the first (goal >= 0.8x: %s), errors %ld\n", store,
                        lastRate / firstRate, lastRate >= 0.8 * firstRate ? "met" : "NOT met", errors.load());
        }
        if (!firstError.empty())
            std::printf("    first error: %s\n", firstError.c_str());
    }

private:
    // Reached just when PostgreSQL is selected, so a run on SQLite alone does not ask for a
    // cluster.
    static testsupport::PgCluster &cluster() { return testsupport::sharedCluster(); }
    QString program() const
    {
        return m_settings.server.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/divrin-server")
                                           : m_settings.server;
    }

    // Gives each server run a database of its own with the seeded content, and returns a URL for
    // PostgreSQL or a file path for SQLite. The counter keeps the paths apart, since QFile::copy
    // does not overwrite.
    QString fresh(const char *store)
    {
        if (std::strcmp(store, "PostgreSQL") == 0)
            return cluster().url(cluster().createDatabase(m_pgSeed));
        const QString path = m_dir + QStringLiteral("/copy%1.db").arg(++m_copies);
        QFile::copy(m_sqliteSeed, path);
        return path;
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
    QCoreApplication app(argc, argv);
    Settings settings;
    for (int i = 1; i + 1 < argc; i += 2) {
        const int value = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--history")) settings.history = std::max(0, value);
        else if (!std::strcmp(argv[i], "--adds")) settings.adds = std::max(1, value);
        else if (!std::strcmp(argv[i], "--clients")) settings.clients = std::max(1, value);
        else if (!std::strcmp(argv[i], "--minutes")) settings.minutes = std::max(1, value);
        else if (!std::strcmp(argv[i], "--period")) settings.period = std::max(1, value);
        else if (!std::strcmp(argv[i], "--server")) settings.server = QString::fromLocal8Bit(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--store")) {
            // Each name switches the other store off, so "both", or any other word, leaves the two
            // of them on.
            settings.sqlite = std::strcmp(argv[i + 1], "postgres") != 0;
            settings.postgres = std::strcmp(argv[i + 1], "sqlite") != 0;
        }
    }
    QTemporaryDir dir;
    Bench bench(settings, dir.path());
    if (!bench.seed())
        return 1;
    bool ok = true;
    // history() stands before the && so that it still runs for the second store after a failure on
    // the first; the failure is kept in ok.
    for (const char *store : bench.stores())
        ok = bench.history(store) && ok;
    for (const char *store : bench.stores())
        bench.soak(store);
    return ok ? 0 : 1;
}
