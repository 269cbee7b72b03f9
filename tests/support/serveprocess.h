#pragma once

// One `divrin-server serve` process on a database of the caller's, on a free loopback port:
// the cross-server tests and the store benchmarks run several of them side by side.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

class ServeProcess
{
public:
    // program: the divrin-server binary; extra options follow --db, --listen and --config.
    ServeProcess(const QString &program, const QString &db, const QString &config, const QStringList &extra = {});
    // Stops the server with SIGTERM (SIGKILL when it does not end).
    ~ServeProcess();
    ServeProcess(const ServeProcess &) = delete;
    ServeProcess &operator=(const ServeProcess &) = delete;

    int port() const { return m_port; }                 // 0 when it did not come up
    qint64 pid() const { return m_process.processId(); }
    QString error() const { return m_error; }
    // Ends it at once, as a crash or an operator's kill -9 would.
    void killHard();
    // Sends SIGTERM and waits up to timeoutMs: the exit code, or -1 for a crash or no end in time.
    int terminate(int timeoutMs);

private:
    QProcess m_process;
    int m_port = 0;
    QString m_error;
};

} // namespace testsupport
