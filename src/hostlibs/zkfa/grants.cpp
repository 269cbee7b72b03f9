/*
 * Asks the application server for the rights mask of a form, and separately resolves procedures in
 * shared libraries that are loaded on demand. Neither part reports a reason for failure: callers
 * get 0 or null.
 */
#include "zkfa/grants.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include "zkfa/bussinessmethod.h"
#include "zkfa/xmloperator.h"

int GetFormGrantFunc(const QString &formName)
{
    TXMLOperator param(QStringLiteral("<Param/>"));
    param.SetElement(QString(), QStringLiteral("form"), formName);
    data::Variant reply;
    QString error;
    if (BussinessMethod(QStringLiteral("Host_FormGrant"), param.XML(), reply, error) < 0)
        return 0;
    const auto rows = XmlToRecordSet(reply);
    // A reply without rows or without the mask column gives no rights, and the value is not read
    // at all.
    if (!rows || rows->recordCount() < 1 || rows->fieldIndex(QStringLiteral("l_grant")) < 0)
        return 0;
    rows->moveFirst();
    bool ok = false;
    const auto grant = rows->value(QStringLiteral("l_grant")).toInt64(&ok);
    return ok ? int(grant) : 0;
}

int GetFormGrantFunc(const QWidget *window)
{
    if (!window)
        return 0;
    // The class name is that of the nearest class declared with Q_OBJECT, so a subclass without
    // the macro asks under its base's name.
    const QString name = window->objectName().isEmpty() ? QString::fromLatin1(window->metaObject()->className())
                                                        : window->objectName();
    return GetFormGrantFunc(name);
}

namespace {

// The folder of this library: host libraries live beside it.
const int g_anchor = 0;

QString hostLibraryFolder()
{
    // Asks the loader which file holds the address of g_anchor; the variable must therefore stay
    // in this library.
    Dl_info info{};
    if (dladdr(&g_anchor, &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    return {};
}

QString libraryPath(const QString &libraryName)
{
    const QString name = libraryName.trimmed();
    // "zkCommon.dll" becomes libzkCommon.so in the host folder. The suffix matches in any case,
    // but the base name keeps its spelling.
    if (name.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive)) {
        // Only the base name counts, so a Windows name cannot point outside the folder.
        const QString base = QFileInfo(name).completeBaseName();
        if (base.isEmpty())
            return {};
        return QDir(hostLibraryFolder()).filePath(QStringLiteral("lib%1.so").arg(base));
    }
    return name;
}

} // namespace

void *GetLibProcAddress(const QString &libraryName, const QString &procedureName)
{
    static std::mutex mutex;
    static std::map<QString, void *> handles;
    const QString path = libraryPath(libraryName);
    if (path.isEmpty() || procedureName.isEmpty())
        return nullptr;
    const std::lock_guard lock(mutex);
    // A new entry starts as null, and a failed load leaves it null, so the next call tries again.
    // The lock covers this and the load, so two threads do not fill the same entry at once.
    void *&handle = handles[path];
    // RTLD_NOW makes unresolved functions fail here rather than at the first call; RTLD_LOCAL
    // keeps the library's symbols from those loaded later.
    if (!handle)
        handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return nullptr;
    return dlsym(handle, procedureName.toUtf8().constData());
}
