#include "serverprocess.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace bench {

QString programDir()
{
    return QCoreApplication::applicationDirPath();
}

ServerProcess::ServerProcess(const QStringList &initArgs)
{
    const QString program = programDir() + QStringLiteral("/divrin-server");
    const QString db = dir_.filePath(QStringLiteral("divrin.db"));
    qputenv("FUNDHOST_CONFIG", dir_.filePath(QStringLiteral("fundhost.conf")).toUtf8());
    QProcess init;
    init.start(program, QStringList{QStringLiteral("init"), QStringLiteral("--db"), db, QStringLiteral("--demo")} + initArgs);
    if (!init.waitForFinished(600'000) || init.exitStatus() != QProcess::NormalExit || init.exitCode() != 0) {
        error_ = QStringLiteral("divrin-server init failed: ") + QString::fromLocal8Bit(init.readAllStandardError());
        return;
    }
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(program, {QStringLiteral("serve"), QStringLiteral("--db"), db, QStringLiteral("--listen"),
                             QStringLiteral("127.0.0.1:0"), QStringLiteral("--quiet")});
    static const QRegularExpression listening(QStringLiteral("listening on http://[0-9.]+:(\\d+)"));
    QByteArray out;
    while (process_.waitForReadyRead(30'000)) {
        out += process_.readAllStandardOutput();
        if (const auto m = listening.match(QString::fromLatin1(out)); m.hasMatch()) {
            port_ = m.captured(1).toInt();
            return;
        }
    }
    error_ = QStringLiteral("divrin-server serve did not start: ") + QString::fromLocal8Bit(out);
}

ServerProcess::~ServerProcess()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(10'000))
            process_.kill();
        process_.waitForFinished(5'000);
    }
}

} // namespace bench
