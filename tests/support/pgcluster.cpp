/*
 * Runs PostgreSQL's own programs as a service account to make, find and stop a throwaway cluster,
 * and talks to it through libpq. start() makes a folder, runs initdb and pg_ctl there and may
 * write the folder's path to an info file; attach() and stop() get back to the cluster from that
 * path alone. Ownership decides the end: the destructor stops the server and deletes the folder
 * only when m_owned is set, and stop() works by handing the folder to such an owning object. All
 * SQL goes to the maintenance database over the socket in that folder.
 */
#include "pgcluster.h"
#include "testaccount.h"

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <libpq-fe.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QUrl>

namespace testsupport {

namespace {

const char *const kUser = "divrin-test";

// A version folder without initdb is passed over. With no match the configured path is returned
// all the same, so the failure shows up in runAs, when the program cannot be started.
QString binDir()
{
    const QString configured = QStringLiteral(DIVRIN_PG_BINDIR);
    if (QFileInfo::exists(configured + QStringLiteral("/initdb")))
        return configured;
    // Another major version than the one the build saw.
    const QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &version : versions) {
        const QString dir = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(version);
        if (QFileInfo::exists(dir + QStringLiteral("/initdb")))
            return dir;
    }
    return configured;
}

// Runs a PostgreSQL program as the cluster's account; gives its output on failure.
bool runAs(const TestAccount &account, const QString &program, const QStringList &arguments, QString *error)
{
    QProcess process;
    // Merged, so that the error text made from readAll() also holds what the program wrote to
    // stderr.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The caller's folder may be closed to the cluster's account.
    process.setWorkingDirectory(QDir::tempPath());
    startAs(process, account, binDir() + u'/' + program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(process.readAll()));
        return false;
    }
    return true;
}

// Gives an empty string for a missing or unreadable file as well as for an empty one; attach() and
// stop() both take that as no cluster described.
QString readInfo(const QString &infoFile)
{
    QFile file(infoFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

// One connection for one piece of work on the maintenance database.
class Connection
{
public:
    explicit Connection(const QString &url) : m_conn(PQconnectdb(url.toUtf8().constData())) {}
    ~Connection() { PQfinish(m_conn); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // A failed connection is reported here, not by the constructor. value stays untouched when the
    // query gives no row. CREATE, DROP and ALTER DATABASE cannot share a string with other
    // statements, since PQexec runs several as one transaction.
    QString exec(const QString &sql, QString *value = nullptr)
    {
        if (PQstatus(m_conn) != CONNECTION_OK)
            return QString::fromUtf8(PQerrorMessage(m_conn));
        PGresult *result = PQexec(m_conn, sql.toUtf8().constData());
        const ExecStatusType status = PQresultStatus(result);
        QString error;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            error = QString::fromUtf8(PQresultErrorMessage(result));
        else if (value && PQntuples(result) > 0)
            *value = QString::fromUtf8(PQgetvalue(result, 0, 0));
        // The error text and the value belong to the result, so both are copied into QStrings
        // before it is cleared.
        PQclear(result);
        return error;
    }

private:
    PGconn *m_conn;
};

} // namespace

PgCluster::~PgCluster()
{
    if (!m_owned)
        return;
    TestAccount account;
    QString error;
    // The server is stopped before its folder goes. An immediate stop skips the final checkpoint,
    // which costs nothing as the data are deleted next.
    if (serviceAccount(&account, &error))
        runAs(account, QStringLiteral("pg_ctl"), {QStringLiteral("-D"), m_folder + QStringLiteral("/data"),
                                                 QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("-w"),
                                                 QStringLiteral("stop")}, &error);
    QDir(m_folder).removeRecursively();
}

std::unique_ptr<PgCluster> PgCluster::start(const QString &infoFile, QString *error)
{
    TestAccount account;
    if (!serviceAccount(&account, error))
        return nullptr;
    // The socket's path must stay short, so the folder is in /tmp rather than the build folder.
    QByteArray pattern = QDir::tempPath().toUtf8() + "/divrin-pg-XXXXXX";
    // mkdtemp fills in the X's in place and makes a folder only the caller may enter; without the
    // chown, initdb could not create data/ in it as the account.
    if (!mkdtemp(pattern.data()) || chown(pattern.constData(), account.uid, account.gid) != 0) {
        *error = QStringLiteral("cannot make the cluster's folder");
        return nullptr;
    }
    std::unique_ptr<PgCluster> cluster(new PgCluster);
    cluster->m_folder = QString::fromUtf8(pattern);
    const QString data = cluster->m_folder + QStringLiteral("/data");
    if (!runAs(account, QStringLiteral("initdb"),
               {QStringLiteral("-D"), data, QStringLiteral("-U"), QString::fromLatin1(kUser), QStringLiteral("--auth=trust"),
                QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--no-sync")},
               error)) {
        QDir(cluster->m_folder).removeRecursively();
        return nullptr;
    }
    // From here on each early return leaves the clean-up to the destructor; before this point the
    // folder is removed by hand.
    cluster->m_owned = true;
    // No TCP at all; durability is not what the tests are about.
    const QString options = QStringLiteral("-c listen_addresses='' -c unix_socket_directories='%1' -c fsync=off "
                                           "-c synchronous_commit=off -c full_page_writes=off -c max_connections=400 "
                                           "-c shared_buffers=64MB")
                                .arg(cluster->m_folder);
    // With -w pg_ctl returns only once the server is ready, so the info file below never names a
    // cluster that is still starting.
    if (!runAs(account, QStringLiteral("pg_ctl"),
               {QStringLiteral("-D"), data, QStringLiteral("-l"), cluster->m_folder + QStringLiteral("/log"),
                QStringLiteral("-o"), options, QStringLiteral("-w"), QStringLiteral("start")},
               error))
        return nullptr;
    if (!infoFile.isEmpty()) {
        QDir().mkpath(QFileInfo(infoFile).absolutePath());
        QFile file(infoFile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(cluster->m_folder.toUtf8()) < 0) {
            *error = QStringLiteral("cannot write %1").arg(infoFile);
            return nullptr;
        }
    }
    return cluster;
}

std::unique_ptr<PgCluster> PgCluster::attach(const QString &infoFile, QString *error)
{
    const QString folder = readInfo(infoFile);
    if (folder.isEmpty() || !QFileInfo::exists(folder + QStringLiteral("/data/postmaster.pid"))) {
        *error = QStringLiteral("no running test cluster is described in %1").arg(infoFile);
        return nullptr;
    }
    std::unique_ptr<PgCluster> cluster(new PgCluster);
    cluster->m_folder = folder;
    // A cluster that ended without removing its lock file does not answer.
    const QString failure = cluster->exec(QStringLiteral("SELECT 1"));
    if (!failure.isEmpty()) {
        *error = QStringLiteral("the test cluster of %1 does not answer: %2").arg(infoFile, failure);
        return nullptr;
    }
    return cluster;
}

// The info file goes first, so that no later attach() finds the cluster. A folder that is already
// gone counts as success. The destructor run by reset() reports nothing, so the result is judged
// by whether the folder is still there.
bool PgCluster::stop(const QString &infoFile, QString *error)
{
    const QString folder = readInfo(infoFile);
    QFile::remove(infoFile);
    if (folder.isEmpty() || !QFileInfo::exists(folder))
        return true;
    std::unique_ptr<PgCluster> cluster(new PgCluster);
    cluster->m_folder = folder;
    cluster->m_owned = true;
    cluster.reset();
    if (QFileInfo::exists(folder)) {
        *error = QStringLiteral("cannot remove %1").arg(folder);
        return false;
    }
    return true;
}

// libpq takes a host that begins with a slash as a socket folder. The slashes are encoded:
// /tmp/divrin-pg-a1 becomes %2Ftmp%2Fdivrin-pg-a1. One arg() call fills all three places at once,
// so the %2 in that text is not taken for a place marker.
QString PgCluster::url(const QString &database) const
{
    return QStringLiteral("postgresql://%1@/%2?host=%3")
        .arg(QString::fromLatin1(kUser), database, QString::fromUtf8(QUrl::toPercentEncoding(m_folder)));
}

// Each call has a connection of its own, so session settings and session locks do not last from
// one call to the next.
QString PgCluster::exec(const QString &sql) const
{
    return Connection(url(QStringLiteral("postgres"))).exec(sql);
}

QString PgCluster::createDatabase(const QString &templateName) const
{
    static std::atomic<int> counter{0};
    // Process 4711 might get t4711_2_583201 on its second call: the process id separates programs,
    // the counter threads and calls, the random part a process id used again.
    const QString name = QStringLiteral("t%1_%2_%3").arg(getpid()).arg(++counter).arg(QRandomGenerator::global()->bounded(1000000));
    QString sql = QStringLiteral("CREATE DATABASE \"%1\"").arg(name);
    if (!templateName.isEmpty())
        sql += QStringLiteral(" TEMPLATE \"%1\"").arg(templateName);
    // A template is refused for a moment while another program copies it.
    QString error;
    // Up to 100 tries with 50 ms after each, so about five seconds at least; any other error ends
    // the loop at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        error = exec(sql);
        if (error.isEmpty())
            return name;
        if (!error.contains(QStringLiteral("being accessed by other users")))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("cannot create a test database: " + error.toStdString());
}

// FORCE ends sessions still open on the database, which would otherwise block the drop. A failure
// is not reported.
void PgCluster::dropDatabase(const QString &name) const
{
    exec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(name));
}

QString PgCluster::ensureTemplate(const QString &name, const std::function<void(const QString &url)> &fill) const
{
    // The same connection is kept to the end because the advisory lock belongs to its session. A
    // second process asking for the same name waits at the lock, then finds the database counted
    // and returns without filling it.
    Connection connection(url(QStringLiteral("postgres")));
    // The lock ends with the connection, whatever happens.
    QString error = connection.exec(QStringLiteral("SELECT pg_advisory_lock(hashtext('%1'))").arg(name));
    QString found;
    if (error.isEmpty())
        error = connection.exec(QStringLiteral("SELECT COUNT(*) FROM pg_database WHERE datname = '%1'").arg(name), &found);
    if (!error.isEmpty() || found == u"1")
        return error;
    // Filled under another name first, so that a template is whole once it has its name.
    const QString building = name + QStringLiteral("_building");
    // Clears what an earlier run left when its fill failed or its process died.
    error = connection.exec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(building));
    if (error.isEmpty())
        error = connection.exec(QStringLiteral("CREATE DATABASE \"%1\"").arg(building));
    if (!error.isEmpty())
        return error;
    try {
        fill(url(building));
    } catch (const std::exception &e) {
        return QString::fromStdString(e.what());
    }
    // PostgreSQL refuses to rename a database with open sessions, so fill must have closed its
    // connections by now.
    return connection.exec(QStringLiteral("ALTER DATABASE \"%1\" RENAME TO \"%2\"").arg(building, name));
}

PgCluster &sharedCluster()
{
    static const std::unique_ptr<PgCluster> cluster = [] {
        QString error;
        const QString configured = qEnvironmentVariable("DIVRIN_TEST_PG");
        const QString info = configured.isEmpty() ? QStringLiteral(DIVRIN_PG_INFO) : configured;
        std::unique_ptr<PgCluster> c = PgCluster::attach(info, &error);
        // A cluster named through the environment must answer; only without one does the program
        // start its own. That one gets no info file, so other programs do not find it, and it is
        // stopped when the static is destroyed at exit.
        if (!c && configured.isEmpty())
            c = PgCluster::start({}, &error);
        if (!c)
            throw std::runtime_error("no PostgreSQL test cluster: " + error.toStdString());
        return c;
    }();
    return *cluster;
}

} // namespace testsupport
