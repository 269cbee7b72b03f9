/*
 * One temporary folder, made on first use and removed at program exit, backs these paths, except
 * for screenshotDir, which does not touch it.
 */
#include "testfolders.h"

#include <QDir>
#include <QTemporaryDir>

namespace testsupport {

namespace {

const QTemporaryDir &home()
{
    static const QTemporaryDir dir;
    // A static initialiser runs the exports just once, after dir exists. Code that reads these
    // variables before the first call still sees the environment the program was started with.
    [[maybe_unused]] static const bool exported = [] {
        qputenv("FUNDHOST_CONFIG", dir.filePath(QStringLiteral("fundhost.conf")).toUtf8());
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
        return true;
    }();
    return dir;
}

} // namespace

QString testHome()
{
    return home().path();
}

QString testHomeFile(const QString &name)
{
    return home().filePath(name);
}

void clearStoredSettings()
{
    QDir(testHomeFile(QStringLiteral("config"))).removeRecursively();
}

QString screenshotDir()
{
    const QByteArray chosen = qgetenv("ZK_SCREENSHOT_DIR");
    const QString dir = chosen.isEmpty() ? QStringLiteral(ZK_BUILD_SCREENSHOT_DIR) : QString::fromLocal8Bit(chosen);
    QDir().mkpath(dir);
    return dir;
}

} // namespace testsupport
