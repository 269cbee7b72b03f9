/*
 * Runs divrin-server init to its end on a database in the temporary folder, adds the caller's
 * settings to the configuration file and then starts the serving process on both. The settings
 * must be in the file before that start. If init fails, serve_ stays empty and error_ holds the
 * reason.
 */
#include "serverprocess.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSettings>

namespace bench {

QString programDir()
{
    return QCoreApplication::applicationDirPath();
}

ServerProcess::ServerProcess(const QStringList &initArgs, const std::vector<std::pair<QString, QString>> &settings)
{
    const QString program = programDir() + QStringLiteral("/divrin-server");
    const QString db = dir_.filePath(QStringLiteral("divrin.db"));
    const QString desk = dir_.filePath(QStringLiteral("fundhost.conf"));
    qputenv("FUNDHOST_CONFIG", desk.toUtf8());
    // The hosts started against it read the demo's key from their desk configuration.
    QProcess init;
    init.start(program, QStringList{QStringLiteral("init"), QStringLiteral("--db"), db, QStringLiteral("--demo"),
                                    QStringLiteral("--desk-config"), desk} + initArgs);
    // Allows ten minutes, as waitForFinished gives up after 30 seconds by default.
    if (!init.waitForFinished(600'000) || init.exitStatus() != QProcess::NormalExit || init.exitCode() != 0) {
        error_ = QStringLiteral("divrin-server init failed: ") + QString::fromLocal8Bit(init.readAllStandardError());
        return;
    }
    if (!settings.empty()) {
        // Destroyed at the end of this block, which writes the values out before the server
        // starts.
        QSettings config(dir_.filePath(QStringLiteral("divrin-server.conf")), QSettings::IniFormat);
        for (const auto &[key, value] : settings)
            config.setValue(key, value);
    }
    serve_ = std::make_unique<testsupport::ServeProcess>(program, db, dir_.filePath(QStringLiteral("divrin-server.conf")),
                                                         QStringList{QStringLiteral("--quiet")});
}

} // namespace bench
