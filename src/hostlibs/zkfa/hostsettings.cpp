/*
 * Looks up settings in two INI files, the operator's before the desk's, and keeps the last login
 * in a third. The readers of single settings go through hostSetting() and keep nothing between
 * calls. Numeric limits also pass positiveSetting(), and a code page name is tested before
 * data::AnsiCodePage receives it.
 */
#include "zkfa/hostsettings.h"

#include <climits>
#include <limits>

#include <iconv.h>

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "data/ansicodepage.h"

namespace zkfa {

QString hostConfigPath()
{
    const QString env = qEnvironmentVariable("FUNDHOST_CONFIG");
    if (!env.isEmpty())
        return env;
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(QStringLiteral("fundhost/fundhost.conf"));
}

QString systemConfigPath()
{
    const QString env = qEnvironmentVariable("FUNDHOST_SYSTEM_CONFIG");
    return env.isEmpty() ? QStringLiteral("/etc/fundhost/fundhost.conf") : env;
}

QVariant hostSetting(const QString &key)
{
    // The list order is the precedence: with TimeoutMs=5000 in the operator's file and 60000 in
    // the desk's, 5000 is returned. A key that is present but empty also counts as found, so it
    // hides the desk's value.
    for (const QString &path : {hostConfigPath(), systemConfigPath()}) {
        if (!QFileInfo::exists(path))
            continue;
        const QVariant value = QSettings(path, QSettings::IniFormat).value(key);
        if (value.isValid())
            return value;
    }
    return {};
}

QString serverUrlSetting()
{
    return hostSetting(QStringLiteral("Server/Url")).toString().trimmed();
}

namespace {

// Derived from hostConfigPath(), so FUNDHOST_CONFIG moves this file along with the operator's
// configuration.
QString lastLoginPath()
{
    return QFileInfo(hostConfigPath()).absoluteDir().filePath(QStringLiteral("login.conf"));
}

qint64 positiveSetting(const QString &key, qint64 fallback, qint64 most)
{
    bool ok = false;
    const qint64 value = hostSetting(key).toLongLong(&ok);
    // A missing or non-numeric value leaves ok false. One over most is replaced, not clamped:
    // 3000000000 for TimeoutMs exceeds INT_MAX (2147483647) and gives 30000, which keeps the casts
    // to int in httpLimitsSetting() within range.
    return ok && value > 0 && value <= most ? value : fallback;
}

} // namespace

LastLogin lastLogin()
{
    const QSettings settings(lastLoginPath(), QSettings::IniFormat);
    return LastLogin{settings.value(QStringLiteral("Login/Server")).toString(),
                     settings.value(QStringLiteral("Login/User")).toInt()};
}

void rememberLogin(const QString &url, int user)
{
    // The folder may not exist before the first login.
    QDir().mkpath(QFileInfo(lastLoginPath()).absolutePath());
    QSettings settings(lastLoginPath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Login/Server"), url);
    settings.setValue(QStringLiteral("Login/User"), user);
}

int httpTimeoutSetting()
{
    return httpLimitsSetting().timeoutMs;
}

HttpLimits httpLimitsSetting()
{
    HttpLimits limits;
    limits.timeoutMs = int(positiveSetting(QStringLiteral("Server/TimeoutMs"), kDefaultTimeoutMs, INT_MAX));
    limits.callTimeoutMs = int(positiveSetting(QStringLiteral("Server/CallTimeoutMs"), kDefaultCallTimeoutMs, INT_MAX));
    limits.maxReplyBytes = positiveSetting(QStringLiteral("Server/MaxReplyBytes"), kDefaultMaxReplyBytes,
                                           std::numeric_limits<qint64>::max());
    return limits;
}

QString caFileSetting()
{
    return hostSetting(QStringLiteral("Server/CaFile")).toString().trimmed();
}

bool applyCodePageSetting(QString *error)
{
    const QString name = hostSetting(QStringLiteral("Host/AnsiCodePage")).toString().trimmed();
    if (name.isEmpty())
        return true;
    // A name iconv cannot open would make every narrow call fail later; refuse it here.
    const QByteArray latin = name.toLatin1();
    const iconv_t probe = iconv_open(latin.constData(), "UTF-8");
    // iconv_open() reports failure as -1 cast to iconv_t, not as null.
    if (probe == reinterpret_cast<iconv_t>(-1)) {
        if (error)
            *error = QStringLiteral("主机配置文件%1中的代码页“%2”无法识别").arg(hostConfigPath(), name);
        return false;
    }
    iconv_close(probe);
    data::AnsiCodePage::setName(name);
    return true;
}

} // namespace zkfa
