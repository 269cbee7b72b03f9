#include "config.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

#include "database.h"

namespace divrin::server {

namespace {

// Writes keys with a umask that keeps the file private from its creation on; the file is
// also narrowed afterwards in case it existed with wider rights.
bool writePrivateIni(const QString &path, const std::vector<std::pair<QString, QString>> &values, QString *error)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        *error = QStringLiteral("cannot create directory %1").arg(info.absolutePath());
        return false;
    }
    const mode_t previous = ::umask(077);
    {
        QSettings settings(path, QSettings::IniFormat);
        for (const auto &entry : values)
            settings.setValue(entry.first, entry.second);
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            ::umask(previous);
            *error = QStringLiteral("cannot write %1").arg(path);
            return false;
        }
    }
    ::umask(previous);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

} // namespace

QString defaultConfigPath(const QString &dbPath)
{
    if (isPostgresUrl(dbPath)) {
        return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
            .filePath(QStringLiteral("divrin-server/divrin-server.conf"));
    }
    return QFileInfo(dbPath).absoluteDir().filePath(QStringLiteral("divrin-server.conf"));
}

ServerConfig loadServerConfig(const QString &path)
{
    ServerConfig config;
    if (!QFileInfo::exists(path))
        return config;
    QSettings settings(path, QSettings::IniFormat);
    config.paramCipherKey = settings.value(QStringLiteral("Security/ParamCipherKey")).toString();
    bool ok = false;
    const qlonglong maxBody = settings.value(QStringLiteral("Server/MaxBodyBytes")).toLongLong(&ok);
    if (ok && maxBody > 0)
        config.maxBodyBytes = maxBody;
    const int threads = settings.value(QStringLiteral("Server/Threads")).toInt(&ok);
    if (ok && threads > 0)
        config.threads = threads;
    const int lifetime = settings.value(QStringLiteral("Session/LifetimeMinutes")).toInt(&ok);
    if (ok && lifetime > 0)
        config.sessionLifetimeMinutes = lifetime;
    const int pool = settings.value(QStringLiteral("Database/PoolSize")).toInt(&ok);
    if (ok && pool > 0)
        config.poolSize = pool;
    return config;
}

bool isValidCipherKey(const QString &key)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-F]{16}$"));
    return pattern.match(key).hasMatch();
}

bool writeServerKey(const QString &configPath, const QString &key, QString *error)
{
    return writePrivateIni(configPath, {{QStringLiteral("Security/ParamCipherKey"), key}}, error);
}

QString hostConfigPath()
{
    const QString configured = qEnvironmentVariable("FUNDHOST_CONFIG");
    if (!configured.isEmpty())
        return configured;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("fundhost/fundhost.conf"));
}

QString hostCipherKey()
{
    const QString path = hostConfigPath();
    if (!QFileInfo::exists(path))
        return {};
    const QString key = QSettings(path, QSettings::IniFormat).value(QStringLiteral("Security/ParamCipherKey")).toString();
    return isValidCipherKey(key) ? key : QString();
}

bool writeHostConfig(const QString &key, const QString &dbPath, QString *error)
{
    return writePrivateIni(hostConfigPath(),
                           {{QStringLiteral("Security/ParamCipherKey"), key},
                            {QStringLiteral("Server/Database"),
                             isPostgresUrl(dbPath) ? dbPath : QFileInfo(dbPath).absoluteFilePath()}},
                           error);
}

} // namespace divrin::server
