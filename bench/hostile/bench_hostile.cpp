// The application server against hostile clients, as a deployment runs it (a divrin-server
// process on loopback):
//   1. 16 clients calling a small "Divrin_List" without attackers, then with 2,000 idle
//      connections and 50 clients trickling a header open beside them; rounds interleaved.
//      Errors, p50/p99/max, and the server's resident memory in each.
//   2. 16 requests of the largest size at once (a 64 MiB import of 65,535 items, and a 56 MB
//      import of 8 million empty items): their answers and the server's peak resident memory,
//      beside the idle server's.
//   3. A failed login of a known operator and of an unknown one, interleaved: the times.
//   4. "Divrin_Add" one after another, quiet and beside 8 connections sending wrong passwords as
//      fast as they can (throttled logins): median and p99, phases interleaved, and the rows the
//      flood left in the login audit.
//   5. 2,000 connections kept alive and idle after one call each: the server's resident memory
//      per connection, beside the server's before them.
// Usage: bench_hostile [--seconds S] [--rounds R] [--idle N] [--slow N] [--clients C] [--large N] [--only PART]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDate>

#include <sqlite3.h>

#include "attackers.h"
#include "rawhttp.h"
#include "serverprocess.h"

using Clock = std::chrono::steady_clock;

namespace {

struct Options
{
    int seconds = 10;
    int rounds = 2;
    int idle = 2000;
    int slow = 50;
    int clients = 16;
    int large = 16;
    int only = 0;     // one part of the five, 0: all
};

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A line of /proc/PID/status in MiB ("VmRSS", "VmHWM").
double statusMiB(qint64 pid, const char *key)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0)
            return std::atof(line.c_str() + std::strlen(key) + 1) / 1024.0;
    }
    return 0;
}

// Starts the peak (VmHWM) again from the present resident size.
void resetPeak(qint64 pid)
{
    std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

std::string login(int port, int user, const std::string &password, int *status = nullptr)
{
    bench::RawHttp http("127.0.0.1", port);
    std::string reply;
    const int code = http.post("/login", "Content-Type: application/x-www-form-urlencoded\r\n",
                               "user=" + std::to_string(user) + "&password=" + password, &reply);
    if (status)
        *status = code;
    return bench::attributeOf(reply, "token");
}

struct Phase
{
    std::vector<double> latencies;
    std::int64_t errors = 0;
    double seconds = 0;
    double rssMiB = 0;
};

// C clients calling a small list for S seconds, each on its own keep-alive connection.
Phase callers(int port, const std::string &token, const Options &o, qint64 pid)
{
    Phase phase;
    std::mutex mutex;
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    const std::string headers = "Authorization: Bearer " + token + "\r\nContent-Type: text/xml\r\n";
    const auto start = Clock::now();
    for (int c = 0; c < o.clients; ++c) {
        threads.emplace_back([&] {
            bench::RawHttp http("127.0.0.1", port);
            std::vector<double> mine;
            std::int64_t errors = 0;
            std::string reply;
            while (!stop) {
                const auto t = Clock::now();
                const int status = http.post("/call/Divrin_List", headers, R"(<Param Verify="1" ztbh="1" sclb="3"/>)", &reply);
                mine.push_back(msSince(t));
                if (status != 200 || reply.find("result=\"-") != std::string::npos)
                    ++errors;
            }
            std::lock_guard lock(mutex);
            phase.latencies.insert(phase.latencies.end(), mine.begin(), mine.end());
            phase.errors += errors;
        });
    }
    while (msSince(start) < o.seconds * 1000.0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        phase.rssMiB = std::max(phase.rssMiB, statusMiB(pid, "VmRSS:"));
    }
    stop = true;
    for (auto &t : threads)
        t.join();
    phase.seconds = msSince(start) / 1000.0;
    return phase;
}

void printPhase(const char *name, const Phase &p)
{
    std::printf("  %-30s %8zu calls %7.0f/s  errors %lld  p50 %.2f ms  p99 %.2f ms  max %.1f ms  server RSS %.1f MiB\n",
                name, p.latencies.size(), double(p.latencies.size()) / p.seconds, static_cast<long long>(p.errors),
                percentile(p.latencies, 0.50), percentile(p.latencies, 0.99),
                p.latencies.empty() ? 0.0 : *std::max_element(p.latencies.begin(), p.latencies.end()), p.rssMiB);
}

void attack(const bench::ServerProcess &server, const std::string &token, const Options &o)
{
    std::printf("1. %d clients on Divrin_List, %d s a phase, without and with %d idle + %d slow-header connections\n",
                o.clients, o.seconds, o.idle, o.slow);
    std::vector<double> quiet, attacked;
    std::int64_t quietErrors = 0, attackedErrors = 0;
    for (int r = 0; r < o.rounds; ++r) {
        const Phase base = callers(server.port(), token, o, server.pid());
        printPhase("without attackers", base);
        quiet.insert(quiet.end(), base.latencies.begin(), base.latencies.end());
        quietErrors += base.errors;

        bench::Attackers attackers(server.port(), o.idle, o.slow, 2000);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const int openAtStart = attackers.open();
        const Phase hit = callers(server.port(), token, o, server.pid());
        printPhase("with attackers", hit);
        std::printf("  %-30s %d open at the start, %d at the end, %lld reopened after the server closed them,"
                    " %lld connects failed\n",
                    "attackers", openAtStart, attackers.open(), static_cast<long long>(attackers.reopened()),
                    static_cast<long long>(attackers.refused()));
        attacked.insert(attacked.end(), hit.latencies.begin(), hit.latencies.end());
        attackedErrors += hit.errors;
    }
    const double p99q = percentile(quiet, 0.99), p99a = percentile(attacked, 0.99);
    std::printf("  all rounds: errors %lld with attackers (%lld without); p99 %.2f ms vs %.2f ms = %.2fx"
                " (limit 0 errors, 2x)\n",
                static_cast<long long>(attackedErrors), static_cast<long long>(quietErrors), p99a, p99q,
                p99q > 0 ? p99a / p99q : 0.0);
}

// One request on a connection of its own: the HTTP status, 0 when the connection broke.
int sendWhole(int port, const std::string &head, const std::string &body)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(std::uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return 0;
    }
    std::string request = head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    bool sent = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size());
    for (std::size_t at = 0; sent && at < body.size();) {
        const ssize_t n = ::send(fd, body.data() + at, body.size() - at, MSG_NOSIGNAL);
        if (n <= 0)
            break;   // refused before the end: the answer tells why
        at += std::size_t(n);
    }
    char answer[64] = {};
    const ssize_t got = ::recv(fd, answer, sizeof answer - 1, 0);
    ::close(fd);
    return got > 12 && std::strncmp(answer, "HTTP/1.1 ", 9) == 0 ? std::atoi(answer + 9) : 0;
}

void largeRequests(const bench::ServerProcess &server, const std::string &token, const Options &o)
{
    const std::string head = "POST /call/Divrin_Import HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token
                             + "\r\nContent-Type: text/xml\r\n";
    // 65,535 items padded to just under the 64 MiB body limit.
    const std::string itemHead = R"(<Item ztbh="1" zqnm="10013" sfzt="0" ztms="" ztrq="" Verify="1" x=")";
    const std::size_t pad = (64u * 1024 * 1024 - 4096) / 65535 - itemHead.size() - 3;
    std::string full = "<Param >";
    for (int i = 0; i < 65535; ++i)
        full += itemHead + std::string(pad, 'p') + "\"/>";
    full += "</Param>";
    std::string empty = "<Param >";
    for (int i = 0; i < 8000000; ++i)
        empty += "<Item/>";
    empty += "</Param>";

    std::printf("2. %d requests of the largest size at once\n", o.large);
    struct Kind { const char *name; const std::string *body; };
    for (const Kind &kind : {Kind{"64 MiB import of 65,535 items", &full}, Kind{"56 MB import of 8,000,000 empty items", &empty}}) {
        const double idle = statusMiB(server.pid(), "VmRSS:");
        resetPeak(server.pid());
        std::vector<int> statuses(std::size_t(o.large));
        std::vector<std::thread> threads;
        const auto start = Clock::now();
        for (int i = 0; i < o.large; ++i)
            threads.emplace_back([&, i] { statuses[std::size_t(i)] = sendWhole(server.port(), head, *kind.body); });
        for (auto &t : threads)
            t.join();
        const double seconds = msSince(start) / 1000.0;
        std::map<int, int> counts;
        for (int s : statuses)
            ++counts[s];
        std::string answers;
        for (const auto &[status, n] : counts)
            answers += std::to_string(n) + "x" + std::to_string(status) + " ";
        std::printf("  %-40s %.1f MiB each: answers %sin %.1f s; server RSS idle %.0f MiB, peak %.0f MiB (limit 1024)\n",
                    kind.name, double(kind.body->size()) / 1048576.0, answers.c_str(), seconds, idle,
                    statusMiB(server.pid(), "VmHWM:"));
    }
}

void loginTimes(const bench::ServerProcess &server)
{
    std::vector<double> known, unknown;
    for (int i = 0; i < 20; ++i) {
        auto t = Clock::now();
        login(server.port(), 1, "wrong");
        known.push_back(msSince(t));
        t = Clock::now();
        login(server.port(), 99, "wrong");
        unknown.push_back(msSince(t));
    }
    std::printf("3. failed logins, 20 each interleaved: known operator median %.1f ms (%.1f-%.1f),"
                " unknown operator median %.1f ms (%.1f-%.1f)\n",
                percentile(known, 0.5), *std::min_element(known.begin(), known.end()),
                *std::max_element(known.begin(), known.end()), percentile(unknown, 0.5),
                *std::min_element(unknown.begin(), unknown.end()), *std::max_element(unknown.begin(), unknown.end()));
}

// The rows of the login audit in the server's database (read-only, beside the running server).
long long auditRows(const bench::ServerProcess &server)
{
    sqlite3 *db = nullptr;
    long long rows = -1;
    const QByteArray path = (server.folder() + QStringLiteral("/divrin.db")).toUtf8();
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM login_audit", -1, &stmt, nullptr) == SQLITE_OK
            && sqlite3_step(stmt) == SQLITE_ROW)
            rows = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return rows;
}

void loginFlood(const Options &o)
{
    // Throttling as deployed; every connection comes from 127.0.0.1 and none has a session.
    // Refusals are counted in windows of a second (a minute by default), so that the run sees
    // the rows they leave.
    bench::ServerProcess server({}, {{"Server/MaxAnonymousConnectionsPerAddress", "256"},
                                     {"Login/AuditWindowSeconds", "1"}});
    if (!server.running()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.error()));
        return;
    }
    const std::string headers = "Authorization: Bearer " + login(server.port(), 2, "2") + "\r\nContent-Type: text/xml\r\n";
    int date = 0;
    // Dated settings of one pair a phase, so that no phase writes over a longer history.
    const auto adds = [&](int pair) {
        bench::RawHttp http("127.0.0.1", server.port());
        std::vector<double> ms;
        std::string reply;
        const auto start = Clock::now();
        while (msSince(start) < o.seconds * 1000.0) {
            const QDate day = QDate(2030, 1, 1).addDays(date++);
            const std::string body = "<Param Verify=\"1\" ztbh=\"" + std::to_string(1 + pair % 5) + "\" zqnm=\""
                                     + std::to_string(10013 + pair / 5) + "\" sfzt=\"1\" ztms=\"2\" ztrq=\""
                                     + day.toString(QStringLiteral("yyyyMMdd")).toStdString() + "\"/>";
            const auto t = Clock::now();
            const int status = http.post("/call/Divrin_Add", headers, body, &reply);
            ms.push_back(msSince(t));
            if (status != 200 || reply.find("result=\"-") != std::string::npos) {
                std::fprintf(stderr, "Divrin_Add failed: %s\n", reply.c_str());
                break;
            }
        }
        return ms;
    };
    std::printf("4. Divrin_Add one after another, %d s a phase, quiet and beside 8 connections of wrong passwords\n",
                o.seconds);
    std::vector<double> quiet, flooded;
    long long attempts = 0;
    const long long rowsBefore = auditRows(server) + 1;   // the last login's own
    for (int r = 0; r < o.rounds; ++r) {
        const std::vector<double> q = adds(2 * r);
        quiet.insert(quiet.end(), q.begin(), q.end());
        std::atomic<bool> stop{false};
        std::atomic<long long> sent{0};
        std::vector<std::thread> flood;
        for (int c = 0; c < 8; ++c) {
            flood.emplace_back([&] {
                bench::RawHttp http("127.0.0.1", server.port());
                std::string reply;
                while (!stop) {
                    http.post("/login", "Content-Type: application/x-www-form-urlencoded\r\n", "user=1&password=wrong", &reply);
                    ++sent;
                }
            });
        }
        const std::vector<double> f = adds(2 * r + 1);
        stop = true;
        for (auto &t : flood)
            t.join();
        flooded.insert(flooded.end(), f.begin(), f.end());
        attempts += sent;
        std::printf("  round %d: quiet p50 %.2f ms (%zu adds), flooded p50 %.2f ms (%zu adds, %lld refused logins)\n", r + 1,
                    percentile(q, 0.5), q.size(), percentile(f, 0.5), f.size(), static_cast<long long>(sent));
    }
    // The last window closes, and the next login writes it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    login(server.port(), 2, "2");
    const double p50q = percentile(quiet, 0.5), p50f = percentile(flooded, 0.5);
    std::printf("  all rounds: p50 %.2f ms flooded vs %.2f ms quiet = %.2fx (limit 1.5x); p99 %.2f vs %.2f ms;"
                " %lld refused logins (%.0f/s) left %lld audit rows\n",
                p50f, p50q, p50q > 0 ? p50f / p50q : 0.0, percentile(flooded, 0.99), percentile(quiet, 0.99), attempts,
                double(attempts) / (o.seconds * o.rounds), auditRows(server) - rowsBefore);
}

// One keep-alive call on a new connection; the connection stays open (its descriptor, or -1).
int calledAndKept(int port, const std::string &request)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(std::uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    char answer[4096];
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0
        || ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())
        || ::recv(fd, answer, sizeof answer, 0) <= 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void idleAfterACall(const bench::ServerProcess &server, const std::string &token)
{
    const std::string request = "POST /call/Host_Context HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token
                                + "\r\nContent-Length: 0\r\n\r\n";
    for (int i = 0; i < 50; ++i)   // the server's arenas and threads warm
        ::close(calledAndKept(server.port(), request));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double before = statusMiB(server.pid(), "VmRSS:");
    std::vector<int> kept;
    for (int i = 0; i < 2000; ++i) {
        const int fd = calledAndKept(server.port(), request);
        if (fd >= 0)
            kept.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double after = statusMiB(server.pid(), "VmRSS:");
    std::printf("5. %zu connections kept alive and idle after one call each: server RSS %.1f MiB against %.1f MiB"
                " before them, %.1f KiB a connection (goal <= 16)\n",
                kept.size(), after, before, kept.empty() ? 0.0 : (after - before) * 1024 / double(kept.size()));
    for (int fd : kept)
        ::close(fd);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (name == "--seconds") o.seconds = value;
        else if (name == "--rounds") o.rounds = value;
        else if (name == "--idle") o.idle = value;
        else if (name == "--slow") o.slow = value;
        else if (name == "--clients") o.clients = value;
        else if (name == "--large") o.large = value;
        else if (name == "--only") o.only = value;
        else {
            std::fprintf(stderr, "usage: bench_hostile [--seconds S] [--rounds R] [--idle N] [--slow N] [--clients C] [--large N] [--only PART]\n");
            return 2;
        }
    }
    // Every attacker is a descriptor of this process too.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);

    // All clients come from 127.0.0.1: the per-address limit would refuse the attackers (and
    // the real clients with them) long before the server itself is tried, so it is raised here.
    // Failed logins are not throttled, so that part 3 times the password check itself.
    bench::ServerProcess server({}, {{"Server/MaxConnectionsPerAddress", "8192"},
                                     {"Server/MaxConnections", "8192"},
                                     {"Server/MaxAnonymousConnectionsPerAddress", "8192"},
                                     {"Server/MaxAnonymousConnections", "8192"},
                                     {"Login/FreeFailures", "1000000"}});
    if (!server.running()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.error()));
        return 1;
    }
    const std::string token = login(server.port(), 1, "1");
    if (token.empty()) {
        std::fprintf(stderr, "login failed\n");
        return 1;
    }
    if (o.only == 0 || o.only == 1)
        attack(server, token, o);
    if (o.only == 0 || o.only == 2)
        largeRequests(server, token, o);
    if (o.only == 0 || o.only == 3)
        loginTimes(server);
    if (o.only == 0 || o.only == 4)
        loginFlood(o);
    if (o.only == 0 || o.only == 5)
        idleAfterACall(server, token);
    return 0;
}
