#pragma once

// A directory server of the tests' own: OpenLDAP's slapd with a small tree in a temporary
// folder, listening on a loopback port, run as the tests' service account (testaccount.h),
// stopped when the object goes. The tree's suffix is dc=example,dc=com; the test gives the
// entries below it as LDIF.

#include <memory>

#include <QString>
#include <QTemporaryDir>

class QProcess;

namespace testsupport {

struct SlapdOptions
{
    QString ldif;        // entries under the suffix (the suffix's own entry is made)
    QString certFile;    // a server certificate and key: StartTLS is offered
    QString keyFile;
    QString rootPassword = QStringLiteral("admin-secret"); // of cn=admin,dc=example,dc=com
};

class SlapdServer
{
public:
    ~SlapdServer();
    SlapdServer(const SlapdServer &) = delete;
    SlapdServer &operator=(const SlapdServer &) = delete;

    static std::unique_ptr<SlapdServer> start(const SlapdOptions &options, QString *error);

    static QString suffix() { return QStringLiteral("dc=example,dc=com"); }
    QString url() const { return QStringLiteral("ldap://127.0.0.1:%1").arg(m_port); }
    int port() const { return m_port; }

    // Stops the server (the directory is "down"); start() on the same folder brings it back.
    void stop();
    bool restart(QString *error);

private:
    SlapdServer() = default;
    bool launch(QString *error);

    QTemporaryDir m_folder;
    int m_port = 0;
    std::unique_ptr<QProcess> m_process;
};

} // namespace testsupport
