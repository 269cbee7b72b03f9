#include "zkfa/hostsettings.h"

#include <climits>
#include <limits>

#include <iconv.h>

#include <QDir>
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

namespace {

qint64 positiveSetting(const QSettings &settings, const QString &key, qint64 fallback, qint64 most)
{
    bool ok = false;
    const qint64 value = settings.value(key).toLongLong(&ok);
    return ok && value > 0 && value <= most ? value : fallback;
}

} // namespace

int httpTimeoutSetting()
{
    return httpLimitsSetting().timeoutMs;
}

HttpLimits httpLimitsSetting()
{
    const QSettings settings(hostConfigPath(), QSettings::IniFormat);
    HttpLimits limits;
    limits.timeoutMs = int(positiveSetting(settings, QStringLiteral("Server/TimeoutMs"), kDefaultTimeoutMs, INT_MAX));
    limits.callTimeoutMs =
        int(positiveSetting(settings, QStringLiteral("Server/CallTimeoutMs"), kDefaultCallTimeoutMs, INT_MAX));
    limits.maxReplyBytes = positiveSetting(settings, QStringLiteral("Server/MaxReplyBytes"), kDefaultMaxReplyBytes,
                                           std::numeric_limits<qint64>::max());
    return limits;
}

QString caFileSetting()
{
    return QSettings(hostConfigPath(), QSettings::IniFormat).value(QStringLiteral("Server/CaFile")).toString().trimmed();
}

bool applyCodePageSetting(QString *error)
{
    const QSettings settings(hostConfigPath(), QSettings::IniFormat);
    const QString name = settings.value(QStringLiteral("Host/AnsiCodePage")).toString().trimmed();
    if (name.isEmpty())
        return true;
    // A name iconv cannot open would make every narrow call fail later; refuse it here.
    const QByteArray latin = name.toLatin1();
    const iconv_t probe = iconv_open(latin.constData(), "UTF-8");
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
