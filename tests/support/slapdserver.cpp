/*
 * Sets up a throwaway directory in a temporary folder and runs slapd on it. start() writes the
 * configuration and the LDIF tree, hands the folder to the service account, loads the tree with
 * slapadd, picks a port and calls launch(), which waits until that port accepts a connection.
 * stop() ends only the process: folder and port stay in the object, so restart() can launch again
 * on the same data and address.
 */
#include "slapdserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include "testaccount.h"

namespace testsupport {

namespace {

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Binding to port 0 lets the kernel choose, and getsockname tells which port it was. The socket is
// closed before the return so that slapd can bind the port itself. A result of 0 means that one of
// the two calls failed.
int freeLoopbackPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// A completed connect is the whole probe: no LDAP is spoken, and the connection is closed at once.
bool accepts(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = loopback(port);
    const bool ok = connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

bool copyInto(const QString &from, const QString &to)
{
    // QFile::copy refuses to overwrite, so an earlier file of that name has to go first.
    QFile::remove(to);
    return QFile::copy(from, to);
}

QByteArray configuration(const QString &folder, const SlapdOptions &options)
{
    QByteArray conf =
        "include /etc/ldap/schema/core.schema\n"
        "include /etc/ldap/schema/cosine.schema\n"
        "include /etc/ldap/schema/inetorgperson.schema\n"
        "modulepath /usr/lib/ldap\n"
        "moduleload back_mdb\n";
    conf += "pidfile " + folder.toUtf8() + "/slapd.pid\n";
    // The names are fixed because start() copies the caller's files to server.crt and server.key
    // in this folder.
    if (!options.certFile.isEmpty()) {
        conf += "TLSCertificateFile " + folder.toUtf8() + "/server.crt\n";
        conf += "TLSCertificateKeyFile " + folder.toUtf8() + "/server.key\n";
    }
    conf += "database mdb\n"
            "suffix \"dc=example,dc=com\"\n"
            "rootdn \"cn=admin,dc=example,dc=com\"\n";
    conf += "rootpw " + options.rootPassword.toUtf8() + "\n";
    conf += "directory " + folder.toUtf8() + "/data\n";
    // 10485760 bytes are 10 MiB, the most the database may grow to. The rule for userPassword must
    // stand before the general one, as slapd applies the first that matches: behind it, passwords
    // would be readable like the rest.
    conf += "maxsize 10485760\n"
            "access to attrs=userPassword by anonymous auth by * none\n"
            "access to * by * read\n";
    return conf;
}

} // namespace

SlapdServer::~SlapdServer()
{
    stop();
}

std::unique_ptr<SlapdServer> SlapdServer::start(const SlapdOptions &options, QString *error)
{
    std::unique_ptr<SlapdServer> server(new SlapdServer);
    const QString folder = server->m_folder.path();
    TestAccount account;
    if (!server->m_folder.isValid() || !serviceAccount(&account, error))
        return nullptr;
    // slapadd wants a parent before its children, so the suffix's entry leads; the blank line ends
    // it before the test's own entries begin.
    const QByteArray tree = "dn: dc=example,dc=com\nobjectClass: dcObject\nobjectClass: organization\no: Example\ndc: example\n\n"
        + options.ldif.toUtf8();
    // The hand-over comes last so that it covers the data folder and the files written or copied
    // before it: slapadd and slapd run as the account and need access to them.
    if (!QDir(folder).mkpath(QStringLiteral("data")) || !writeFile(folder + QStringLiteral("/slapd.conf"), configuration(folder, options))
        || !writeFile(folder + QStringLiteral("/tree.ldif"), tree)
        || (!options.certFile.isEmpty()
            && (!copyInto(options.certFile, folder + QStringLiteral("/server.crt"))
                || !copyInto(options.keyFile, folder + QStringLiteral("/server.key"))))
        || !handOver(account, folder)) {
        *error = QStringLiteral("cannot prepare the directory's folder %1").arg(folder);
        return nullptr;
    }
    // Loaded as the same account that slapd runs as, so that slapd can open the database files
    // made here.
    QProcess load;
    load.setProcessChannelMode(QProcess::MergedChannels);
    startAs(load, account, QStringLiteral("/usr/sbin/slapadd"),
            {QStringLiteral("-f"), folder + QStringLiteral("/slapd.conf"), QStringLiteral("-l"), folder + QStringLiteral("/tree.ldif")});
    if (!load.waitForFinished(30000) || load.exitStatus() != QProcess::NormalExit || load.exitCode() != 0) {
        *error = QStringLiteral("slapadd failed: ") + QString::fromLocal8Bit(load.readAll());
        return nullptr;
    }
    // Chosen once and kept in the object, since restart() has to come back at the same address.
    server->m_port = freeLoopbackPort();
    if (!server->launch(error))
        return nullptr;
    return server;
}

bool SlapdServer::launch(QString *error)
{
    TestAccount account;
    if (!serviceAccount(&account, error))
        return false;
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // -d 0 keeps slapd in the foreground, a child of the test that ends with it.
    startAs(*m_process, account, QStringLiteral("/usr/sbin/slapd"),
            {QStringLiteral("-f"), m_folder.path() + QStringLiteral("/slapd.conf"), QStringLiteral("-h"),
             QStringLiteral("ldap://127.0.0.1:%1/").arg(m_port), QStringLiteral("-d"), QStringLiteral("0")});
    // A loaded machine may take a while; slapd at -d 0 says nothing of why it ended, its exit
    // status does.
    for (int attempt = 0; attempt < 600; ++attempt) {
        if (m_process->state() == QProcess::NotRunning)
            break;
        if (accepts(m_port))
            return true;
        QThread::msleep(50);
    }
    *error = m_process->state() == QProcess::NotRunning
        ? QStringLiteral("slapd ended with status %1: %2").arg(m_process->exitCode()).arg(QString::fromLocal8Bit(m_process->readAll()))
        : QStringLiteral("slapd did not listen on port %1 within 30 s").arg(m_port);
    stop();
    return false;
}

// Does nothing when no process is held, so the destructor may follow an explicit stop(). SIGTERM
// is given 10 s, SIGKILL a further 5 s.
void SlapdServer::stop()
{
    if (!m_process)
        return;
    m_process->terminate();
    if (!m_process->waitForFinished(10000)) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    m_process.reset();
}

// Go by the return value: an attempt that failed leaves its text in error even when a later one
// succeeds.
bool SlapdServer::restart(QString *error)
{
    stop();
    // On the same port, which the servers under test were told of: a socket of the stopped
    // slapd's may hold it a moment longer.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (launch(error))
            return true;
        QThread::msleep(1000);
    }
    return false;
}

} // namespace testsupport
