/*
 * Starts the server on port 0 and learns which port the system gave it from the line it prints.
 * The constructor therefore returns only when that line has come, the process has ended or the
 * time is up. After that the object holds either a port or an error text, and the destructor,
 * killHard() and terminate() each end the process and wait for it.
 */
#include "serveprocess.h"

#include <csignal>

#include <QRegularExpression>

namespace testsupport {

ServeProcess::ServeProcess(const QString &program, const QString &db, const QString &config, const QStringList &extra)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program, QStringList{"serve", "--db", db, "--listen", "127.0.0.1:0", "--config", config} + extra);
    const QRegularExpression listening(QStringLiteral("listening on https?://127.0.0.1:(\\d+)"));
    QByteArray out;
    // 300 rounds of at most 100 ms make about 30 s; a process that has ended stops the wait early.
    for (int i = 0; i < 300 && m_port == 0 && m_process.state() != QProcess::NotRunning; ++i) {
        m_process.waitForReadyRead(100);
        out += m_process.readAllStandardOutput();
        const auto match = listening.match(QString::fromUtf8(out));
        if (match.hasMatch())
            m_port = match.captured(1).toInt();
    }
    if (m_port == 0)
        m_error = QStringLiteral("divrin-server serve did not come up: %1").arg(QString::fromUtf8(out));
}

ServeProcess::~ServeProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(10000))
        m_process.kill();
    // Reaps a killed server; for one that has already ended this returns at once.
    m_process.waitForFinished(5000);
}

void ServeProcess::killHard()
{
    ::kill(pid_t(m_process.processId()), SIGKILL);
    m_process.waitForFinished(5000);
}

int ServeProcess::terminate(int timeoutMs)
{
    ::kill(pid_t(m_process.processId()), SIGTERM);
    if (!m_process.waitForFinished(timeoutMs))
        return -1;
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

} // namespace testsupport
