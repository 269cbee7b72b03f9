#pragma once

// A test's own copy of the demo database, with the real server code in-process on it behind a
// recording transport once an operator logs in; between the two, a hostile transport that a
// test can tell to damage the server's replies. The demo data is seeded once per program by
// the server code itself and copied for each test, so a test sees it and only its own changes.

#include <QString>
#include <QTemporaryDir>

#include "hostiletransport.h"
#include "recordingtransport.h"

namespace testsupport {

// Once per test program, before any copy: the test home, the host's fonts and the seeded demo
// database.
void initDemoProgram();

class DemoDatabase final
{
public:
    DemoDatabase();
    // Logs out and uninstalls the transport.
    ~DemoDatabase();
    DemoDatabase(const DemoDatabase &) = delete;
    DemoDatabase &operator=(const DemoDatabase &) = delete;

    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    QString databasePath() const { return filePath(QStringLiteral("demo.db")); }

    // Installs the server code on this copy for the operator, with no call recorded yet;
    // false and *error when the server or the login fails.
    bool login(int user, QString *error);
    RecordingTransport &transport() const { return *m_transport; }
    HostileTransport &hostile() const { return *m_hostile; }

    // Stores the review parameter as the server does (enciphered when the demo has it so);
    // gives the failure, empty when stored.
    QString storeReviewParam(const QString &value) const;

private:
    QTemporaryDir m_dir;
    RecordingTransport *m_transport = nullptr;
    HostileTransport *m_hostile = nullptr;
};

} // namespace testsupport
