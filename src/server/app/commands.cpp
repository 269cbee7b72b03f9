/*
 * Carries out one divrin-server command and returns its exit code. run() splits the command word
 * from its options, checks the configuration file and the database name, and passes the options to
 * the function for that command, here or in another module. The functions here check their options
 * before they touch the database, and turn the store's exceptions into a message and code 1. serve
 * is the long one: it merges configuration and command line, opens the server, and then stays in
 * the front end while a second thread waits for signals.
 */
#include "commands.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include "auditchain.h"
#include "admincommands.h"
#include "cliargs.h"
#include "config.h"
#include "copy.h"
#include "credentials.h"
#include "database.h"
#include "deepcheck.h"
#include "demodata.h"
#include "deskconfig.h"
#include "httpfrontend.h"
#include "loadcommand.h"
#include "server.h"
#include "serverlog.h"
#include "sqlitebackup.h"
#include "store.h"
#include "storeerror.h"
#include "sysparams.h"
#include "systemdnotify.h"

namespace divrin::server::cli {

namespace {

// Checks all its options before creating anything, then takes one of two ways: the demo is built
// by a single call that also receives the configuration paths, while a production database is
// created first and its cipher key seen to afterwards. Without --review the default of InitOptions
// stands.
int init(const Options &o)
{
    InitOptions options;
    options.demo = o.has("demo");
    options.password = o.value("password");
    if (o.has("review")) {
        if (options.demo)
            return usage(QStringLiteral("--review is for a production database; the demo has the review on"));
        if (o.value("review") != u"on" && o.value("review") != u"off")
            return usage(QStringLiteral("--review is on or off"));
        options.review = o.value("review") == u"on";
    }
    // These options act only on the demo, so a production call that carries one is refused instead
    // of having it silently ignored.
    if (!options.demo && (o.has("demo-rows") || o.has("demo-book") || o.has("password") || o.has("desk-config")))
        return usage(QStringLiteral("--demo-rows, --demo-book, --password and --desk-config go with --demo"));
    if (o.has("demo-rows")) {
        bool ok = false;
        options.demoRows = o.value("demo-rows").toInt(&ok);
        // Zero is a valid count here; only negative numbers and text that is no number are
        // refused.
        if (!ok || options.demoRows < 0)
            return usage(QStringLiteral("--demo-rows needs a count"));
    }
    if (o.has("demo-book")) {
        bool ok = false;
        options.demoBook = o.value("demo-book").toInt(&ok);
        if (!ok || options.demoBook < 1 || options.demoBook > 5)
            return usage(QStringLiteral("--demo-book needs a demo book, 1 to 5"));
    }
    InitResult result;
    if (options.demo) {
        // A desk configuration is written only where asked, and never over one that exists.
        const QString desk = o.value("desk-config");
        // Tested before the deployment is created, so that a refusal leaves no new database
        // behind.
        if (!desk.isEmpty() && QFileInfo::exists(desk))
            return failure(QStringLiteral("%1 exists; --desk-config writes a new desk configuration only").arg(desk));
        const QString error = initDemoDeployment(o.value("db"), options, configPath(o), desk, &result);
        if (!error.isEmpty())
            return failure(error);
        std::printf("demo database %s created\n", databaseName(o.value("db")).toLocal8Bit().constData());
        // The pairs are operator ID and password, filled in by initDemoDeployment; they are
        // printed only after it has reported no error.
        for (const auto &[id, password] : result.passwords)
            std::printf("operator %d password: %s\n", id, password.toLocal8Bit().constData());
        std::printf("ParamCipherKey written to %s\n", configPath(o).toLocal8Bit().constData());
        if (!desk.isEmpty())
            std::printf("desk configuration written to %s\n", desk.toLocal8Bit().constData());
        return 0;
    }
    try {
        initDatabase(o.value("db"), options);
    } catch (const StoreError &e) {
        return failure(QString::fromStdString(e.what()));
    }
    // Enciphered parameters need a deployment key; keep one that is configured already.
    if (!isValidCipherKey(loadServerConfig(configPath(o)).paramCipherKey)) {
        QString error;
        if (!writeServerKey(configPath(o), newParamCipherKey(), &error))
            return failure(error);
    }
    // Called whether the key was just written or was there before, since the file holds a key in
    // both cases.
    keepConfigPrivate(configPath(o));
    std::printf("database %s created, the review %s; add operators with divrin-server operator add\n",
                databaseName(o.value("db")).toLocal8Bit().constData(), options.review ? "on" : "off");
    return 0;
}

QString timeText(std::int64_t seconds)
{
    // UTC keeps the output independent of the machine's time zone: 0 gives 1970-01-01T00:00:00Z.
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate);
}

// Lists the live sessions (never their tokens: the store has only their hashes), or ends
// every session of one operator.
int sessions(const Options &o)
{
    try {
        auto store = openStore(o);
        // One reading of the clock serves the whole command: it stamps the revocation, or is the
        // moment against which the listing is made.
        const std::int64_t now = QDateTime::currentSecsSinceEpoch();
        if (o.has("revoke")) {
            bool ok = false;
            const int user = o.value("revoke").toInt(&ok);
            if (!ok)
                return usage(QStringLiteral("--revoke needs an operator ID"));
            // The removal and its login event share one transaction, so that sessions do not end
            // without a record of it. The event is written even when the operator had no session
            // and the count is 0. The second argument is true here, where rows are written, and
            // false in auditDigest, which only reads.
            Transaction tx(*store, true);
            const int ended = store->removeSessionsOf(user);
            store->addLoginEvent(LoginEvent{now, user, {}, QStringLiteral("revoked")});
            tx.commit();
            std::printf("%d session(s) of operator %d ended\n", ended, user);
            return 0;
        }
        std::printf("operator\tcreated\texpires\taddress\tid\n");
        for (const SessionRecord &s : store->sessions(0, now)) {
            // The last column is the first four bytes of the stored hash as eight hex digits,
            // enough to tell sessions apart in a listing. An empty address becomes "-", so every
            // row keeps its five tab-separated fields.
            std::printf("%d\t%s\t%s\t%s\t%s\n", s.userId, qPrintable(timeText(s.createdAt)),
                        qPrintable(timeText(s.expiresAt)), s.address.isEmpty() ? "-" : qPrintable(s.address),
                        s.tokenHash.left(4).toHex().constData());
        }
    } catch (const StoreError &e) {
        return failure(QString::fromStdString(e.what()));
    }
    return 0;
}

// The whole of a PEM file, or nothing with *error set.
std::string readPem(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return {};
    }
    // An empty file also gives an empty string, so the caller has to test *error, not the result,
    // to learn whether reading worked.
    return file.readAll().toStdString();
}

// Large requests run on whichever worker is free; with an arena per thread (glibc's default)
// each worker would keep the peak of the largest request it ever ran. A few shared arenas, and
// large blocks (bodies, long answers) mapped of their own so that they go back when freed,
// keep the resident size near what the requests in flight need.
void boundHeap()
{
    // The threshold is 1 << 20 = 1,048,576 bytes: a block of 2 MiB is mapped by itself and
    // returned to the system when freed, one of 100 KiB comes from an arena. Setting it explicitly
    // also switches off glibc's own adjustment, which would otherwise raise the threshold as large
    // blocks are freed.
    mallopt(M_ARENA_MAX, 2);
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

// Each connection is a descriptor: allow as many as the hard limit, so that the connection
// limit, not the descriptor limit, is what refuses clients.
void raiseDescriptorLimit()
{
    rlimit limit{};
    // Raising the soft limit up to the hard one needs no privilege: 1024 with a hard limit of
    // 524288 becomes 524288. A failure is not reported; the server then runs with the limit it was
    // given.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Writes one parameter in a transaction of its own. The options are checked before the store is
// opened, so a wrong call does not touch the database.
int setParam(const Options &o)
{
    bool ok = false;
    // ok starts false and is set by toInt only when the option is present, which is why the test
    // below asks for the option again; without --fund the fund is 0. The mode further down follows
    // the same pattern.
    const int fund = o.has("fund") ? o.value("fund").toInt(&ok) : 0;
    if (o.has("fund") && !ok)
        return usage(QStringLiteral("--fund needs a number"));
    if (!o.has("code") || !o.has("value"))
        return usage(QStringLiteral("--code and --value are required"));
    const int mode = o.has("encrypt-mode") ? o.value("encrypt-mode").toInt(&ok) : 0;
    if (o.has("encrypt-mode") && (!ok || mode < 0 || mode > 2))
        return usage(QStringLiteral("--encrypt-mode is 0, 1 or 2"));
    try {
        auto store = openStore(o);
        Transaction tx(*store, true);
        // The code is put in upper case, so "abc" and "ABC" name the same parameter. storeParam
        // reports a refusal as text, and that path returns before the commit.
        const QString error = storeParam(*store, fund, o.value("code").toUpper(), o.value("value"), mode,
                                         loadServerConfig(configPath(o)).paramCipherKey);
        if (!error.isEmpty())
            return failure(error);
        tx.commit();
    } catch (const StoreError &e) {
        return failure(QString::fromStdString(e.what()));
    }
    return 0;
}

// Runs the server until a signal or an error ends it. The order matters: settings and files are
// checked first, then process limits are set and the database opened, then signals are blocked,
// and only then are the front end, the watchdog and the waiting thread created.
int serve(const Options &o)
{
    const ServerConfig config = loadServerConfig(configPath(o));
    keepConfigPrivate(configPath(o));
    const QString listen = o.has("listen") ? o.value("listen") : config.listen;
    const qsizetype colon = listen.lastIndexOf(u':');
    bool ok = false;
    const int port = colon > 0 ? listen.mid(colon + 1).toInt(&ok) : 0;
    if (!ok || port < 0 || port > 65535)
        return usage(QStringLiteral("--listen HOST:PORT is required"));
    const std::string host = listen.left(colon).toStdString();

    const QString logFormat = o.has("log-format") ? o.value("log-format") : QStringLiteral("text");
    if (logFormat != u"text" && logFormat != u"json")
        return usage(QStringLiteral("--log-format is text or json"));
    // From here every line on standard error is the log's, in its format.
    serverlog::setJson(logFormat == u"json");
    // Takes the place of failure() for the rest of this function: the same exit code 1, but the
    // text goes through the log and so keeps the chosen format.
    const auto fail = [](const QString &text) {
        serverlog::error(text.toStdString());
        return 1;
    };
    // Settings reach the server only through the two structures filled here, serverOptions for
    // Server::open and http for the front end. A new field of ServerConfig has no effect on
    // serving until it is copied into one of them.
    ServerOptions serverOptions;
    serverOptions.paramCipherKey = config.paramCipherKey;
    serverOptions.sessionLifetimeMinutes = config.sessionLifetimeMinutes;
    serverOptions.sessionMaxLifetimeHours = config.sessionMaxLifetimeHours;
    serverOptions.sessionsPerOperator = config.sessionsPerOperator;
    serverOptions.loginFreeFailures = config.loginFreeFailures;
    serverOptions.loginLockoutSeconds = config.loginLockoutSeconds;
    serverOptions.loginAuditWindowSeconds = config.loginAuditWindowSeconds;
    serverOptions.directory = config.directory;
    // A faulty directory configuration ends the start here, before the database is opened. A
    // directory that is configured properly but does not answer only gives a warning further down.
    if (const QString error = directoryConfigError(config.directory); !error.isEmpty())
        return fail(error + QStringLiteral(" in ") + configPath(o));
    HttpOptions http;
    http.maxBodyBytes = config.maxBodyBytes;
    http.threads = o.has("threads") ? o.value("threads").toInt() : config.threads;
    http.logRequests = !o.has("quiet");
    serverOptions.poolSize = config.poolSize;
    http.logJson = logFormat == u"json";
    http.maxConnections = config.maxConnections;
    http.maxConnectionsPerAddress = config.maxConnectionsPerAddress;
    http.headerTimeoutSeconds = config.headerTimeoutSeconds;
    http.idleTimeoutSeconds = config.idleTimeoutSeconds;
    http.largeRequests = config.largeRequests;
    http.largeWaitSeconds = config.largeWaitSeconds;
    http.maxAnonymousConnections = config.maxAnonymousConnections;
    http.maxAnonymousConnectionsPerAddress = config.maxAnonymousConnectionsPerAddress;
    http.writeTimeoutSeconds = config.writeTimeoutSeconds;
    http.connectionMemoryBytes = std::size_t(config.connectionMemoryBytes);
    http.bodyMinBytesPerSecond = config.bodyMinBytesPerSecond;
    http.bodyRateSeconds = config.bodyRateSeconds;
    http.replyMemoryBytes = std::size_t(config.replyMemoryBytes);
    // Assigned only when configured, so that an empty setting keeps the default of HttpOptions.
    if (!config.tlsPriorities.isEmpty())
        http.tlsPriorities = config.tlsPriorities.toStdString();
    http.accessLogPath = config.accessLog.toStdString();
    for (const QString &allowed : config.metricsAllowFrom)
        http.metricsAllowFrom.push_back(allowed.toStdString());
    // Certificate and key each fall back to the configuration on their own, so --tls-cert may be
    // combined with a key file named there. After that both must be set, for HTTPS, or both empty,
    // for plain HTTP.
    const QString certFile = o.has("tls-cert") ? o.value("tls-cert") : config.tlsCertificateFile;
    const QString keyFile = o.has("tls-key") ? o.value("tls-key") : config.tlsKeyFile;
    if (certFile.isEmpty() != keyFile.isEmpty())
        return usage(QStringLiteral("--tls-cert and --tls-key go together"));
    if (!certFile.isEmpty()) {
        QString error;
        http.tlsCertificatePem = readPem(certFile, &error);
        // The key is read only after the certificate succeeded; otherwise a second failure would
        // overwrite the message about the first.
        if (error.isEmpty())
            http.tlsKeyPem = readPem(keyFile, &error);
        if (!error.isEmpty())
            return fail(error);
    }
    // Both limits are set before the server is opened and the front end is built, so they already
    // hold when the first connections and large requests arrive.
    raiseDescriptorLimit();
    boundHeap();
    // A peer gone while its answer is written must end that connection, never the server.
    std::signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<Server> server;
    try {
        // The catch is wider than the StoreError of the other commands: any standard exception
        // during the start becomes a log line and exit code 1.
        server = Server::open(o.value("db"), serverOptions);
    } catch (const std::exception &e) {
        return fail(QString::fromStdString(e.what()));
    }
    if (serverOptions.directory.configured()) {
        // Told at the start, so that a wrong address or certificate shows before the first login.
        const QString unavailable = server->probeDirectory();
        if (unavailable.isEmpty())
            serverlog::info("directory " + serverOptions.directory.url.toStdString() + " answers");
        else
            serverlog::warning("directory " + serverOptions.directory.url.toStdString()
                               + " does not answer yet: " + unavailable.toStdString());
    }
    if (!isValidCipherKey(serverOptions.paramCipherKey))
        serverlog::warning("no valid ParamCipherKey in " + configPath(o).toStdString()
                           + "; enciphered parameters cannot be read and the review stays on");

    // Signals are taken by one thread: SIGTERM and SIGINT stop the front end cleanly, SIGHUP
    // opens the access log's file again after a rotation.
    sigset_t handled;
    // sigwait needs these signals blocked, and a new thread inherits the mask of the thread that
    // creates it. Blocking them before the front end and the waiter exist keeps a signal from
    // being delivered to a thread started later, where the default action would end the whole
    // process.
    sigemptyset(&handled);
    sigaddset(&handled, SIGINT);
    sigaddset(&handled, SIGTERM);
    sigaddset(&handled, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &handled, nullptr);

    HttpFrontEnd front(*server, http);
    // Binding comes before the waiter thread starts, so this failure can simply return with no
    // thread to wake and join. A negative result means failure; otherwise it is the port in use.
    const int bound = front.bind(host, port);
    if (bound < 0)
        return fail(certFile.isEmpty() ? QStringLiteral("cannot listen on %1").arg(listen)
                                       : QStringLiteral("cannot listen on %1 with the certificate %2 and the key %3")
                                             .arg(listen, certFile, keyFile));
    const std::string address = std::string(certFile.isEmpty() ? "http" : "https") + "://" + host + ":"
                                + std::to_string(bound);
    // On standard output, where the tests and scripts that start a server look for it; a JSON
    // object too under --log-format json.
    if (serverlog::isJson())
        std::fputs(serverlog::line(serverlog::Level::Info, "listening on " + address).c_str(), stdout);
    else
        std::printf("listening on %s\n", address.c_str());
    // Standard output is fully buffered when it is a pipe or a file. Without the flush a script
    // waiting for the address might see nothing for as long as serve() runs.
    std::fflush(stdout);
    serverlog::info("serving " + databaseName(o.value("db")).toStdString() + " on " + address);
    // Sent only once the port is bound, so that whoever waits for readiness is not told of a
    // server that then fails to listen.
    notifyReady("serving on " + address);
    Watchdog watchdog;
    // Shared by the waiter and the main thread. It records that the end has begun, and so decides
    // whether the main thread still has to wake the waiter.
    std::atomic<bool> stopping{false};
    // Captures by reference the signal set, the flag and the front end, all locals of serve; they
    // stay valid because the thread is joined before serve returns.
    std::thread waiter([&] {
        for (;;) {
            int received = 0;
            sigwait(&handled, &received);
            if (stopping)
                return;   // woken by the main thread: serving has ended
            // SIGHUP does not end the loop: the access log is reopened, or the error logged, and
            // the thread waits for the next signal while serving goes on.
            if (received == SIGHUP) {
                std::string error;
                if (front.reopenAccessLog(&error))
                    serverlog::info("access log reopened");
                else
                    serverlog::error(error);
                continue;
            }
            // Set before front.stop(), so that when serve() returns because of it, the main thread
            // finds the flag true and sends no wake-up signal.
            stopping = true;
            notifyStopping();
            serverlog::info(std::string("stopping on ") + (received == SIGINT ? "SIGINT" : "SIGTERM"));
            front.stop();
            return;
        }
    });
    // Blocks the main thread until the waiter calls stop() or serving ends by itself; false means
    // it ended with an error.
    const bool served = front.serve();
    // When serving ended by itself, the waiter still waits: wake it (the signal stays blocked,
    // so it only ends the wait).
    if (!stopping.exchange(true))
        pthread_kill(waiter.native_handle(), SIGTERM);
    // Needed on both ways out: the waiter uses locals of this function, and destroying a
    // std::thread that is still joinable terminates the process.
    waiter.join();
    if (!served)
        return fail(QStringLiteral("the server stopped with an error"));
    serverlog::info("stopped");
    return 0;
}

// Works on --from and --to instead of --db, which is why run() calls it before asking for a
// database. The report is printed table by table even when the copy failed.
int copy(const Options &o)
{
    if (!o.has("from") || !o.has("to"))
        return usage(QStringLiteral("--from DB and --to DB are required"));
    const CopyReport report = copyDeployment(o.value("from"), o.value("to"));
    if (!report.tables.empty())
        std::printf("%-16s %10s %10s  %s\n", "table", "rows", "copied", "digest");
    for (const TableCopy &table : report.tables) {
        // Only the first 16 characters of the source digest are shown, to keep the line short. The
        // DIFFERS mark comes from matches(), not from the printed part.
        std::printf("%-16s %10lld %10lld  %s%s\n", table.name.toUtf8().constData(), (long long)table.sourceRows,
                    (long long)table.targetRows, table.sourceDigest.left(16).constData(),
                    table.matches() ? "" : "  DIFFERS");
    }
    // Tested after the table, so that the rows and any DIFFERS mark are already on the screen when
    // the command fails. The counters and the closing line appear only on success.
    if (!report.error.isEmpty())
        return failure(report.error);
    for (const auto &[name, value] : report.counters)
        std::printf("counter %-16s %lld\n", name.toUtf8().constData(), (long long)value);
    std::printf("copied %zu tables from %s to %s; row counts and digests are equal\n", report.tables.size(),
                databaseName(o.value("from")).toLocal8Bit().constData(), databaseName(o.value("to")).toLocal8Bit().constData());
    return 0;
}

int backup(const Options &o)
{
    if (!o.has("to"))
        return usage(QStringLiteral("--to FILE is required"));
    // backupSqlite works on a file path, so a PostgreSQL URL is turned away before it could be
    // taken for one. No Store is opened here and the schema is left as it is.
    if (isPostgresUrl(o.value("db")))
        return failure(QStringLiteral("backup copies SQLite files; back a PostgreSQL database up with pg_dump"));
    try {
        backupSqlite(o.value("db"), o.value("to"));
    } catch (const StoreError &e) {
        return failure(QString::fromStdString(e.what()));
    }
    std::printf("database %s copied to %s\n", o.value("db").toLocal8Bit().constData(),
                o.value("to").toLocal8Bit().constData());
    return 0;
}

// Prints what it checked; exit 1 when the database is damaged or newer than this program.
int check(const Options &o)
{
    const QString name = databaseName(o.value("db"));
    std::vector<QString> problems, deep;
    int version = 0;
    const bool deepCheck = o.has("deep");
    try {
        // Opened without openStore, whose schema step could upgrade the database: a check has to
        // report the version it finds. Version 0 means there is no settings schema, and the check
        // ends there.
        auto store = storeFactory(o.value("db"))->open();
        version = store->schemaVersion();
        if (version == 0)
            return failure(QStringLiteral("database %1 has no settings schema").arg(name));
        problems = store->integrityProblems();
        // The deep check reads the tables as the current schema defines them, so it runs only on
        // an intact database of exactly this version.
        if (deepCheck && problems.empty() && version == kSchemaVersion)
            deep = deepProblems(*store);
    } catch (const StoreError &e) {
        return failure(QString::fromStdString(e.what()));
    }
    std::printf("database %s\n", name.toLocal8Bit().constData());
    if (problems.empty())
        std::printf("integrity: ok\n");
    for (const QString &problem : problems)
        std::printf("integrity: %s\n", problem.toLocal8Bit().constData());
    std::printf("schema version: %d (this server: %d)%s\n", version, kSchemaVersion,
                version < kSchemaVersion ? ", upgraded when the server opens it" : "");
    if (deepCheck && problems.empty() && version == kSchemaVersion) {
        if (deep.empty())
            std::printf("audit and values: ok\n");
        for (const QString &problem : deep)
            std::printf("audit: %s\n", problem.toLocal8Bit().constData());
    }
    // All findings are printed by now; what follows only chooses the exit code and the closing
    // message, with damage first because the other results mean little on a damaged database.
    if (!problems.empty())
        return failure(QStringLiteral("the database is damaged; restore it from a backup"));
    // With a schema one version behind, the plain check ends with 0 and a note about the upgrade,
    // while --deep ends with 1 because the requested check could not be made. A newer schema skips
    // the deep check too and reaches the last test.
    if (deepCheck && version < kSchemaVersion)
        return failure(QStringLiteral("the deep check needs the current schema: open the database once with this server"));
    if (!deep.empty())
        return failure(QStringLiteral("the audit or the values were changed outside the server; compare with a backup"));
    if (version > kSchemaVersion)
        return failure(QStringLiteral("the database is of a newer schema than this server reads"));
    return 0;
}

// The head of each audit chain, for an operator to note or send elsewhere: a later head that does
// not continue from it means the audit was rewritten.
int auditDigest(const Options &o)
{
    try {
        auto store = storeFactory(o.value("db"))->open();
        // An older schema is refused, not upgraded, so that reading the heads never changes the
        // database.
        if (store->schemaVersion() != kSchemaVersion)
            return failure(QStringLiteral("the audit chain needs the current schema: open the database once with this server"));
        Transaction tx(*store, false);
        for (const ChainHead &head : chainHeads(*store)) {
            // A head with an empty digest is printed as "-", so each line keeps three
            // tab-separated fields and can be compared with one noted earlier.
            std::printf("%s\t%lld rows\t%s\n", head.table.toLatin1().constData(), (long long)head.rows,
                        head.digest.isEmpty() ? "-" : head.digest.constData());
        }
        tx.commit();
    } catch (const StoreError &e) {
        return failure(QString::fromStdString(e.what()));
    }
    return 0;
}

} // namespace

// Refuses a wrong call step by step: the command word, the options, the configuration file, then
// the database. A function for a command can therefore count on parsed options and, except for
// copy and desk-config, on a database name.
int run(const QStringList &arguments)
{
    if (arguments.isEmpty())
        return usage(QStringLiteral("a command is required"));
    const QString command = arguments.first();
    Options options;
    QString problem;
    // operator and book take an action before their options.
    const bool hasAction = command == u"operator" || command == u"book";
    // value(1) gives an empty string when the action is missing, where indexing would run past the
    // end of the list.
    const QString action = hasAction ? arguments.value(1) : QString();
    // One list serves all commands, so a name in it cannot take a value in any of them.
    const QStringList flags = {QStringLiteral("demo"), QStringLiteral("quiet"), QStringLiteral("json"),
                               QStringLiteral("dry-run"), QStringLiteral("screen"), QStringLiteral("deep")};
    // Options start after the action if there is one: for "book add --id 3" parsing begins at the
    // third word, for "check --deep" at the second.
    if (!parseOptions(arguments.mid(hasAction ? 2 : 1), flags, &options, &problem))
        return usage(problem);
    // init writes the file it is given; every other command reads it, and says so when it cannot.
    if (options.has("config") && command != u"init") {
        const QFileInfo config(options.value("config"));
        if (!config.exists())
            return failure(QStringLiteral("the configuration file %1 does not exist").arg(config.filePath()));
        if (!config.isFile() || !config.isReadable())
            return failure(QStringLiteral("the configuration file %1 cannot be read").arg(config.filePath()));
    }
    // These two come before the --db test: copy names its databases with --from and --to, and
    // desk-config writes a configuration without needing a database.
    if (command == u"copy")
        return copy(options);
    if (command == u"desk-config")
        return deskConfigCommand(options);
    // The name may have come from the configuration file, since parseOptions has already filled it
    // in from there.
    if (!options.has("db"))
        return usage(QStringLiteral("--db DB is required"));
    if (command == u"init")
        return init(options);
    if (command == u"passwd")
        return passwdCommand(options);
    if (command == u"operator")
        return operatorCommand(action, options);
    if (command == u"book")
        return bookCommand(action, options);
    if (command == u"grant")
        return grantCommand(options);
    if (command == u"revoke")
        return revokeCommand(options);
    if (command == u"load")
        return loadCommand(options);
    if (command == u"audit")
        return auditCommand(options);
    if (command == u"set-param")
        return setParam(options);
    if (command == u"serve")
        return serve(options);
    if (command == u"sessions")
        return sessions(options);
    if (command == u"backup")
        return backup(options);
    if (command == u"check")
        return check(options);
    if (command == u"audit-digest")
        return auditDigest(options);
    // Reached when no branch above matched; a new command needs a branch before this line.
    return usage(QStringLiteral("unknown command %1").arg(command));
}

} // namespace divrin::server::cli
