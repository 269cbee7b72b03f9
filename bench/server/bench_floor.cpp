// The server's small call against its floor, both pinned to the same CPUs (default 0 and 1):
// the floor is what the call must read, the same statements on the same SQLite file in a loop
// (the session, the operator, the grants and a Divrin_List of book 1 in a read transaction),
// T threads with a connection each, no HTTP, no XML; the call is Divrin_List of book 1 from C
// clients (on the other CPUs) to a divrin-server pinned with taskset. Rounds interleaved.
// Usage: bench_floor [--cpus 0,1] [--threads T] [--clients C] [--seconds S] [--rounds R]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

#include "demodata.h"
#include "loadsession.h"
#include "serveprocess.h"

using namespace divrin::server;
using Clock = std::chrono::steady_clock;

namespace {

// Compares how fast a running server answers a small list request with how fast bare SQLite
// threads can do the reads behind it. main builds a demo database and a configuration in a
// temporary directory, starts the server on them, confines it to the chosen CPUs and moves itself
// to the others. In each round floorRate and then serverRate spawn threads that work until a
// shared deadline and add up their private counts; a result of -1 marks a failed measurement and
// ends the run. Missing the goal changes the printed text, not the exit code.
struct Settings
{
    std::string cpus = "0,1";
    int threads = 16;
    int clients = 16;
    int seconds = 5;
    int rounds = 3;
};

// One pass over these five reads counts as one call, so their literals match the request in
// serverRate: book 1 and sclb 3. The last two return the same 15 columns, with constants in some
// places. The unary plus before s.l_ztbh keeps SQLite from using an index for that term. The test
// on z.l_sclb also drops settings without a matching security, despite the LEFT JOIN; the pending
// query keeps such rows and also takes changes whose existing setting is in book 1.
const char *const kStatements[] = {
    "SELECT vc_tokenhash, l_userid, l_created, l_expires, vc_address FROM sessions WHERE vc_tokenhash = ?1 AND l_expires > 0",
    "SELECT l_userid, vc_name, vc_pwhash, l_enabled, vc_directory FROM users WHERE l_userid = 1",
    "SELECT g.l_ztbh, g.l_grant FROM book_grants g JOIN books b ON b.l_ztbh = g.l_ztbh WHERE g.l_userid = 1 ORDER BY g.l_ztbh",
    "SELECT s.l_bh, 0, s.l_ztbh, s.l_zqnm, s.l_sfzt, s.l_ztms, s.d_date, s.vc_maker, s.vc_fhr, s.d_sjc,"
    " z.vc_zqdm, z.vc_zqjc, z.l_zqlb, z.l_sclb, 0 FROM divrin_set s LEFT JOIN securities z ON z.l_zqnm = s.l_zqnm"
    " WHERE +s.l_ztbh IN (1) AND z.l_sclb = 3 ORDER BY s.l_bh",
    "SELECT p.l_bh, p.l_xgbz, p.l_ztbh, p.l_zqnm, p.l_sfzt, p.l_ztms, p.d_date, p.vc_maker, NULL, p.d_sjc,"
    " z.vc_zqdm, z.vc_zqjc, z.l_zqlb, z.l_sclb, p.l_bbh FROM divrin_pending p LEFT JOIN securities z ON z.l_zqnm = p.l_zqnm"
    " WHERE p.l_ztbh IN (1) OR EXISTS (SELECT 1 FROM divrin_set s WHERE s.l_bh = p.l_bh AND s.l_ztbh IN (1)) ORDER BY p.l_bh",
};

// Restricts just the calling thread, which is what pid 0 stands for. The list has to name its CPUs
// one by one, as in "0,1".
bool pinTo(const std::string &cpus)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const QString &cpu : QString::fromStdString(cpus).split(u','))
        CPU_SET(cpu.toInt(), &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

// Calls a second of the floor: each thread its own connection, pinned to the CPUs.
double floorRate(const QString &db, const Settings &settings)
{
    std::atomic<long> calls{0};
    std::atomic<bool> failed{false};
    const auto deadline = Clock::now() + std::chrono::seconds(settings.seconds);
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < settings.threads; ++t) {
        threads.emplace_back([&] {
            // New threads inherit the mask of the main thread, which has left these CPUs by now,
            // so each worker has to pin itself back.
            pinTo(settings.cpus);
            sqlite3 *conn = nullptr;
            sqlite3_open_v2(db.toUtf8().constData(), &conn, SQLITE_OPEN_READWRITE, nullptr);
            sqlite3_busy_timeout(conn, 5000);
            std::vector<sqlite3_stmt *> statements;
            for (const char *sql : kStatements) {
                sqlite3_stmt *s = nullptr;
                // A statement that cannot be prepared stops the loops of all threads through the
                // shared flag and turns the result into -1. Its null handle may stay in the list,
                // as finalizing null does nothing.
                if (sqlite3_prepare_v3(conn, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
                    failed = true;
                statements.push_back(s);
            }
            sqlite3_stmt *begin = nullptr, *commit = nullptr;
            sqlite3_prepare_v2(conn, "BEGIN", -1, &begin, nullptr);
            sqlite3_prepare_v2(conn, "COMMIT", -1, &commit, nullptr);
            // Bound with SQLITE_STATIC, so SQLite keeps the pointer and makes no copy; the string
            // has to live as long as the statements are stepped.
            const std::string hash(32, 'f');
            long mine = 0;
            while (!failed && Clock::now() < deadline) {
                // A plain BEGIN is deferred: the snapshot is taken at the first read, and the
                // statements up to COMMIT all see that one state.
                sqlite3_step(begin);
                sqlite3_reset(begin);
                for (sqlite3_stmt *s : statements) {
                    // Just the first statement has a parameter. For the others the bind returns an
                    // error code that is ignored, and they run on their literals.
                    sqlite3_bind_blob(s, 1, hash.data(), int(hash.size()), SQLITE_STATIC);
                    while (sqlite3_step(s) == SQLITE_ROW) {
                        for (int c = 0; c < sqlite3_column_count(s); ++c)
                            sqlite3_column_text(s, c);
                    }
                    // SQLite refuses to bind a statement that was stepped and not reset, so this
                    // prepares it for the next pass.
                    sqlite3_reset(s);
                }
                sqlite3_step(commit);
                sqlite3_reset(commit);
                ++mine;
            }
            calls += mine;
            for (sqlite3_stmt *s : statements)
                sqlite3_finalize(s);
            sqlite3_finalize(begin);
            sqlite3_finalize(commit);
            sqlite3_close(conn);
        });
    }
    for (auto &t : threads)
        t.join();
    // The time runs until the last join, so passes that end after the deadline count in both
    // terms. With 100,000 passes in 5,000 ms the result is 100000 / 5.0 = 20,000 calls/s.
    return failed ? -1 : double(calls) / (bench::msSince(start) / 1000.0);
}

// Calls a second of the server from clients on the other CPUs.
double serverRate(int port, const Settings &settings, std::string *error)
{
    std::atomic<long> calls{0}, errors{0};
    const auto deadline = Clock::now() + std::chrono::seconds(settings.seconds);
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < settings.clients; ++c) {
        threads.emplace_back([&, c] {
            bench::LoadSession session(port, 1 + c % 2);
            long mine = 0;
            while (session.ok() && Clock::now() < deadline) {
                if (session.call("Divrin_List", R"(<Param Verify="1" ztbh="1" sclb="3"/>)") < 0) {
                    // errors++ returns the old value, so a single thread sees 0 and writes *error;
                    // the caller reads it after the joins.
                    if (errors++ == 0)
                        *error = session.lastError();
                }
                ++mine;
            }
            calls += mine;
        });
    }
    for (auto &t : threads)
        t.join();
    return errors ? -1 : double(calls) / (bench::msSince(start) / 1000.0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Settings settings;
    // Arguments are taken in pairs, so a last option without a value is ignored. Numbers below 1,
    // and text that atoi reads as 0, become 1.
    for (int i = 1; i + 1 < argc; i += 2) {
        const int value = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--cpus")) settings.cpus = argv[i + 1];
        else if (!std::strcmp(argv[i], "--threads")) settings.threads = std::max(1, value);
        else if (!std::strcmp(argv[i], "--clients")) settings.clients = std::max(1, value);
        else if (!std::strcmp(argv[i], "--seconds")) settings.seconds = std::max(1, value);
        else if (!std::strcmp(argv[i], "--rounds")) settings.rounds = std::max(1, value);
    }
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("demo.db"));
    const QString config = dir.filePath(QStringLiteral("divrin-server.conf"));
    {
        // QSettings writes the file at the latest when it is destroyed, so the block has to end
        // before the server starts and reads it.
        QSettings c(config, QSettings::IniFormat);
        c.setValue(QStringLiteral("Security/ParamCipherKey"), QStringLiteral("0123456789ABCDEF"));
        c.setValue(QStringLiteral("Session/MaxPerOperator"), 1000);
    }
    InitOptions options;
    options.demo = true;
    options.paramCipherKey = QStringLiteral("0123456789ABCDEF");
    initDatabase(db, options);

    testsupport::ServeProcess server(QCoreApplication::applicationDirPath() + QStringLiteral("/divrin-server"), db, config,
                                     {"--quiet"});
    if (!server.port()) {
        std::fprintf(stderr, "%s\n", server.error().toLocal8Bit().constData());
        return 1;
    }
    // The -a option changes all threads the server has at this moment; those it starts later
    // inherit the mask of their creator.
    const std::string pin = "taskset -a -p -c " + settings.cpus + " " + std::to_string(server.pid()) + " >/dev/null";
    if (std::system(pin.c_str()) != 0) {
        std::fprintf(stderr, "cannot pin the server: %s\n", pin.c_str());
        return 1;
    }
    // The clients stay off the server's CPUs.
    cpu_set_t others;
    CPU_ZERO(&others);
    // Begins with the CPUs this thread may use and takes the server's out. This has to precede the
    // rounds, because the client threads inherit the result.
    sched_getaffinity(0, sizeof others, &others);
    for (const QString &cpu : QString::fromStdString(settings.cpus).split(u','))
        CPU_CLR(cpu.toInt(), &others);
    sched_setaffinity(0, sizeof others, &others);

    std::vector<double> floors, calls;
    for (int round = 0; round < settings.rounds; ++round) {
        std::string error;
        const double f = floorRate(db, settings);
        const double s = serverRate(server.port(), settings, &error);
        if (f < 0 || s < 0) {
            std::fprintf(stderr, "round %d failed: %s\n", round + 1, error.c_str());
            return 1;
        }
        floors.push_back(f);
        calls.push_back(s);
        std::printf("round %d: floor %.0f calls/s, server %.0f calls/s = %.1f %%\n", round + 1, f, s, 100 * s / f);
    }
    // Each side gets its own median, so the final ratio need not match that of any round. With a
    // floor of 20,000 calls/s the goal is met from 4,000 on.
    const double f = bench::median(floors), s = bench::median(calls);
    std::printf("small call (Divrin_List of book 1) on CPUs %s: server %.0f calls/s (%d clients) against the floor "
                "%.0f calls/s (%d threads, the same reads on the same file) = %.1f %% (goal >= 20 %%: %s)\n",
                settings.cpus.c_str(), s, settings.clients, f, settings.threads, 100 * s / f,
                s >= 0.2 * f ? "met" : "NOT met");
    return 0;
}
