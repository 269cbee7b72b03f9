/*
 * Locates, reads and writes the INI settings files of the server and of the host. Loading starts
 * from the defaults of ServerConfig and replaces a number only with a usable value from the file.
 * Both writers go through one helper that narrows the file to its owner, since it holds the cipher
 * key. The host's file is found the same way for reading and writing, so a key stored by
 * writeHostConfig is the one hostCipherKey returns.
 */
#include "config.h"

#include <limits>
#include <type_traits>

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
    // The umask belongs to the whole process, so the old value is put back on the failure path as
    // well as on success.
    const mode_t previous = ::umask(077);
    {
        // On success the inner scope ends this object before the umask is restored. Keys already
        // in the file but not named in values are kept.
        QSettings settings(path, QSettings::IniFormat);
        for (const auto &entry : values)
            settings.setValue(entry.first, entry.second);
        // setValue only changes the copy in memory; sync writes it now, so that status() can
        // report a failed write.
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
    // A PostgreSQL URL has no directory to put the file in; a database file /srv/a/x.db gives
    // /srv/a/divrin-server.conf.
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
    // Taken as it stands, without isValidCipherKey; a missing key gives an empty string.
    config.paramCipherKey = settings.value(QStringLiteral("Security/ParamCipherKey")).toString();
    // Leaves the field's default when the entry is missing, not a number, zero, negative or too
    // large for the field's type: for an int, 3000000000 exceeds 2147483647 and is ignored rather
    // than cut.
    const auto positive = [&settings](const char *key, auto *value) {
        bool ok = false;
        const qlonglong read = settings.value(QLatin1StringView(key)).toLongLong(&ok);
        if (ok && read > 0 && read <= std::numeric_limits<std::remove_pointer_t<decltype(value)>>::max())
            *value = std::remove_pointer_t<decltype(value)>(read);
    };
    positive("Server/MaxBodyBytes", &config.maxBodyBytes);
    positive("Server/Threads", &config.threads);
    positive("Server/MaxConnections", &config.maxConnections);
    positive("Server/MaxConnectionsPerAddress", &config.maxConnectionsPerAddress);
    positive("Server/HeaderTimeoutSeconds", &config.headerTimeoutSeconds);
    positive("Server/IdleTimeoutSeconds", &config.idleTimeoutSeconds);
    positive("Server/LargeRequests", &config.largeRequests);
    positive("Server/LargeRequestWaitSeconds", &config.largeWaitSeconds);
    config.tlsCertificateFile = settings.value(QStringLiteral("Server/TlsCertificate")).toString();
    config.tlsKeyFile = settings.value(QStringLiteral("Server/TlsKey")).toString();
    positive("Session/LifetimeMinutes", &config.sessionLifetimeMinutes);
    positive("Session/MaxLifetimeHours", &config.sessionMaxLifetimeHours);
    positive("Session/MaxPerOperator", &config.sessionsPerOperator);
    positive("Login/FreeFailures", &config.loginFreeFailures);
    positive("Login/LockoutSeconds", &config.loginLockoutSeconds);
    positive("Database/PoolSize", &config.poolSize);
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

// A missing file and a malformed key look the same to the caller: both give an empty string.
QString hostCipherKey()
{
    const QString path = hostConfigPath();
    if (!QFileInfo::exists(path))
        return {};
    const QString key = QSettings(path, QSettings::IniFormat).value(QStringLiteral("Security/ParamCipherKey")).toString();
    return isValidCipherKey(key) ? key : QString();
}

// A database file's path is made absolute, so that a reader started in another working directory
// finds the same file; a URL is stored unchanged.
bool writeHostConfig(const QString &key, const QString &dbPath, QString *error)
{
    return writePrivateIni(hostConfigPath(),
                           {{QStringLiteral("Security/ParamCipherKey"), key},
                            {QStringLiteral("Server/Database"),
                             isPostgresUrl(dbPath) ? dbPath : QFileInfo(dbPath).absoluteFilePath()}},
                           error);
}

} // namespace divrin::server
