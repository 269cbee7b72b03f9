/*
 * Reads the server's INI settings into a ServerConfig and stores the deployment key for the server
 * and for the desk host. loadServerConfig starts from the struct's defaults, and a number replaces
 * its default only when it is usable. There are two ways of writing: writeServerKey changes one
 * line of the text through withIniValue, while writeHostConfig hands its values to QSettings in
 * writePrivateIni. Both report failure by returning false with a text in *error, which must not be
 * null and stays untouched on success. hostCipherKey reads back the key that writeHostConfig
 * records.
 */
#include "config.h"

#include <limits>
#include <type_traits>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "cipher/zkPwd.h"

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
    // The umask belongs to the whole process, so it is held only for the write, and both ways out
    // put the old value back.
    const mode_t previous = ::umask(077);
    {
        // The inner block destroys the QSettings object while the narrow umask still holds, so on
        // success nothing it writes can come after the restore.
        QSettings settings(path, QSettings::IniFormat);
        for (const auto &entry : values)
            settings.setValue(entry.first, entry.second);
        // Writes now instead of in the destructor, because status() can report a failed write only
        // after it has been tried.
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

// The INI text with [section] key=value set, every other line (comments included) kept.
QByteArray withIniValue(const QByteArray &text, const QByteArray &section, const QByteArray &key,
                        const QByteArray &value)
{
    // Text ending in a newline splits into a last empty piece. It is dropped so that the join
    // below adds exactly one newline; empty text becomes an empty list.
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QByteArray entry = key + '=' + value;
    const QByteArray header = '[' + section + ']';
    qsizetype headerAt = -1;
    bool inSection = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        // Section headers compare without regard to case, but the key must match exactly. What
        // follows the key must be '=' after optional spaces, so with the key ParamCipherKey a line
        // "ParamCipherKeyOld=1" leaves "Old=1" and is passed over. A commented line starts with
        // its comment sign and does not match either.
        if (line.startsWith('[')) {
            inSection = line.compare(header, Qt::CaseInsensitive) == 0;
            if (inSection)
                headerAt = i;
        } else if (inSection && line.startsWith(key) && line.mid(key.size()).trimmed().startsWith('=')) {
            lines[i] = entry;
            return lines.join('\n') + '\n';
        }
    }
    // The section exists without the key, so the entry goes right below its header: a header at
    // index 3 puts it at index 4. Appending at the end of the text could place it in another
    // section.
    if (headerAt >= 0) {
        lines.insert(headerAt + 1, entry);
    } else {
        // A blank line sets the new section apart from what precedes it; a new or empty file
        // starts with the header itself.
        if (!lines.isEmpty())
            lines.append(QByteArray());
        lines.append(header);
        lines.append(entry);
    }
    return lines.join('\n') + '\n';
}

} // namespace

QString defaultConfigPath(const QString &dbPath)
{
    if (isPostgresUrl(dbPath)) {
        return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
            .filePath(QStringLiteral("divrin-server/divrin-server.conf"));
    }
    // A relative path is resolved against the working directory: data/a.db used from /srv gives
    // /srv/data/divrin-server.conf.
    return QFileInfo(dbPath).absoluteDir().filePath(QStringLiteral("divrin-server.conf"));
}

ServerConfig loadServerConfig(const QString &path)
{
    ServerConfig config;
    if (!QFileInfo::exists(path))
        return config;
    QSettings settings(path, QSettings::IniFormat);
    config.paramCipherKey = settings.value(QStringLiteral("Security/ParamCipherKey")).toString();
    config.database = settings.value(QStringLiteral("Server/Database")).toString();
    config.listen = settings.value(QStringLiteral("Server/Listen")).toString();
    // Stores a number only if the whole text parses, is above zero and fits the target field.
    // Threads=3000000000 exceeds an int and leaves the default, while the same number fits the
    // 64-bit MaxBodyBytes. "30s" and 0 also leave the default, so a field whose default is 0 gets
    // its automatic choice by omitting the key.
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
    positive("Server/MaxAnonymousConnections", &config.maxAnonymousConnections);
    positive("Server/MaxAnonymousConnectionsPerAddress", &config.maxAnonymousConnectionsPerAddress);
    positive("Server/WriteTimeoutSeconds", &config.writeTimeoutSeconds);
    positive("Server/ConnectionMemoryBytes", &config.connectionMemoryBytes);
    positive("Server/BodyMinBytesPerSecond", &config.bodyMinBytesPerSecond);
    positive("Server/BodyRateSeconds", &config.bodyRateSeconds);
    positive("Server/ReplyMemoryBytes", &config.replyMemoryBytes);
    config.tlsPriorities = settings.value(QStringLiteral("Server/TlsPriorities")).toString();
    config.tlsCertificateFile = settings.value(QStringLiteral("Server/TlsCertificate")).toString();
    config.tlsKeyFile = settings.value(QStringLiteral("Server/TlsKey")).toString();
    config.accessLog = settings.value(QStringLiteral("Server/AccessLog")).toString();
    // QSettings reads "a, b" as a list already; spaces also separate.
    for (const QString &item : settings.value(QStringLiteral("Server/MetricsAllowFrom")).toStringList())
        config.metricsAllowFrom += item.split(u' ', Qt::SkipEmptyParts);
    positive("Session/LifetimeMinutes", &config.sessionLifetimeMinutes);
    positive("Session/MaxLifetimeHours", &config.sessionMaxLifetimeHours);
    positive("Session/MaxPerOperator", &config.sessionsPerOperator);
    positive("Login/FreeFailures", &config.loginFreeFailures);
    positive("Login/LockoutSeconds", &config.loginLockoutSeconds);
    positive("Login/AuditWindowSeconds", &config.loginAuditWindowSeconds);
    positive("Login/MinPasswordLength", &config.minPasswordLength);
    positive("Database/PoolSize", &config.poolSize);
    // Names of the directory hold commas (ou=people,dc=example,dc=com), which Qt's reader takes
    // for a list: they are joined again.
    const auto text = [&settings](const char *key, const QString &fallback = {}) {
        // A password with a comma takes the same path as a directory name: "a,b" arrives as a list
        // of two and leaves as "a,b" again.
        const QVariant value = settings.value(QLatin1StringView(key), fallback);
        return value.typeId() == QMetaType::QStringList ? value.toStringList().join(u',') : value.toString();
    };
    DirectoryOptions &directory = config.directory;
    directory.url = text("Directory/Url").trimmed();
    // A missing key reads as false for both switches.
    directory.startTls = settings.value(QStringLiteral("Directory/StartTls")).toBool();
    directory.allowPlaintext = settings.value(QStringLiteral("Directory/AllowPlaintext")).toBool();
    directory.caFile = text("Directory/CaFile");
    directory.baseDn = text("Directory/BaseDn");
    // The default filter is already in the struct and serves as the fallback, so it applies when
    // the key is absent; a key present with an empty value gives an empty filter.
    directory.userFilter = text("Directory/UserFilter", directory.userFilter);
    directory.bindDn = text("Directory/BindDn");
    directory.bindPassword = text("Directory/BindPassword");
    positive("Directory/TimeoutMs", &directory.timeoutMs);
    return config;
}

bool isValidCipherKey(const QString &key)
{
    return IsDeploymentKey(key);
}

void keepConfigPrivate(const QString &path)
{
    const QByteArray file = QFile::encodeName(path);
    struct stat st {};
    // Masking with 0700 drops the rights of group and others and adds none: 0644 becomes 0600, and
    // 0444 becomes 0400. A missing file fails the stat and is skipped. The effective user is
    // compared, so root leaves the service user's file alone.
    if (::stat(file.constData(), &st) == 0 && (st.st_mode & 077) && st.st_uid == ::geteuid())
        ::chmod(file.constData(), st.st_mode & 0700);
}

// The file is edited in place: its comments stay, and so do its owner (the service user, also
// when an administrator runs init as root) and its folder, which that user may not write.
bool writeServerKey(const QString &configPath, const QString &key, QString *error)
{
    const QFileInfo info(configPath);
    if (!QDir().mkpath(info.absolutePath())) {
        *error = QStringLiteral("cannot create directory %1").arg(info.absolutePath());
        return false;
    }
    QFile file(configPath);
    QByteArray text;
    // A missing file is not an error: the text stays empty and the result is a file with just the
    // section and the key.
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1").arg(configPath);
            return false;
        }
        text = file.readAll();
        file.close();
    }
    const QByteArray updated = withIniValue(text, "Security", "ParamCipherKey", key.toLatin1());
    // The umask matters only when the open creates the file; an existing one keeps its mode until
    // setPermissions below narrows it.
    const mode_t previous = ::umask(077);
    const bool opened = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    ::umask(previous);
    // write() may only fill QFile's buffer, so the flush is needed for a full disk to show up here
    // as an error.
    if (!opened || file.write(updated) != updated.size() || !file.flush()) {
        *error = QStringLiteral("cannot write %1").arg(configPath);
        return false;
    }
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

QString hostConfigPath()
{
    const QString configured = qEnvironmentVariable("FUNDHOST_CONFIG");
    if (!configured.isEmpty())
        return configured;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("fundhost/fundhost.conf"));
}

// The operator's file over the desk's, as the host reads them.
QString hostCipherKey()
{
    const QString desk = qEnvironmentVariable("FUNDHOST_SYSTEM_CONFIG");
    // The first file that has the key decides, even if its value is malformed: a bad key in the
    // operator's file gives an empty result and does not fall through to the desk's file. Only a
    // missing file or a missing key moves on to the next.
    for (const QString &path : {hostConfigPath(), desk.isEmpty() ? QStringLiteral("/etc/fundhost/fundhost.conf") : desk}) {
        if (!QFileInfo::exists(path))
            continue;
        const QVariant key = QSettings(path, QSettings::IniFormat).value(QStringLiteral("Security/ParamCipherKey"));
        if (key.isValid())
            return isValidCipherKey(key.toString()) ? key.toString() : QString();
    }
    return {};
}

bool writeHostConfig(const QString &path, const QString &key, const QString &dbPath, QString *error)
{
    // A file database is recorded by its absolute path, since the host may run in another
    // directory; a PostgreSQL URL is kept as given.
    return writePrivateIni(path,
                           {{QStringLiteral("Security/ParamCipherKey"), key},
                            {QStringLiteral("Server/Database"),
                             isPostgresUrl(dbPath) ? dbPath : QFileInfo(dbPath).absoluteFilePath()}},
                           error);
}

} // namespace divrin::server
