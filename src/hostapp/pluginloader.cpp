/*
 * Turns the files of a plug-in folder into module windows. findPlugins derives module names from
 * file names, ModuleLibrary::load opens one library and looks up its entry function, and
 * createForm calls that entry for each new window. Failures come back as null with a text for the
 * operator, and a library without the entry is unloaded again.
 */
#include "pluginloader.h"

#include <dlfcn.h>

#include <QDir>
#include <QFileInfo>
#include <QWidget>

#include "loadfailure.h"
#include "moduleapi/moduleboundary.h"

namespace fundhost {

struct ModuleLibrary::Private
{
    PluginFile file;
    TModuleFormFunc entry = nullptr;
};

QList<PluginFile> findPlugins(const QString &dir)
{
    QList<PluginFile> found;
    const QFileInfoList files =
        QDir(dir).entryInfoList({QStringLiteral("lib*.so")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo &info : files) {
        const QString base = info.fileName();
        // Cuts "lib" and ".so", three characters each: libzkdivrin.so has 14, leaving the 8 of
        // zkdivrin. A file named just lib.so leaves nothing and is skipped.
        const QString name = base.mid(3, base.size() - 3 - 3);
        if (!name.isEmpty())
            found.append({name, info.absoluteFilePath()});
    }
    return found;
}

ModuleLibrary::ModuleLibrary() : d(std::make_unique<Private>()) {}

// A library that gave out windows stays loaded for the process: Qt keeps pointers into its
// code (meta-objects, connections) beyond the windows' lives.
ModuleLibrary::~ModuleLibrary() = default;

std::unique_ptr<ModuleLibrary> ModuleLibrary::load(const PluginFile &file, QString *error)
{
    if (const QString reason = truncatedLibraryReason(file.path); !reason.isEmpty()) {
        *error = QStringLiteral("无法加载模块 %1：%2。\n详细信息：%3 只有 %4 字节，程序段超出文件末尾")
                     .arg(file.name, reason, file.path)
                     .arg(QFileInfo(file.path).size());
        return nullptr;
    }
    dlerror();
    // RTLD_NOW resolves all symbols at once, so an undefined function fails here with a text
    // instead of ending the host at its first call. RTLD_LOCAL keeps the module's symbols from
    // serving libraries loaded later.
    void *handle = dlopen(QFile::encodeName(file.path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Reading the error also clears it, so it is fetched once and kept.
        const char *why = dlerror();
        const QString detail = QString::fromLocal8Bit(why ? why : "");
        *error = QStringLiteral("无法加载模块 %1：%2。\n详细信息：%3")
                     .arg(file.name, loadFailureReason(file.path, detail), detail);
        return nullptr;
    }
    const QByteArray symbol = (file.name + QStringLiteral("Form")).toUtf8();
    dlerror();
    void *entry = dlsym(handle, symbol.constData());
    if (!entry) {
        *error = QStringLiteral("模块 %1 没有入口 %2（%3）").arg(file.name, QString::fromUtf8(symbol), file.path);
        // No window has come from this library yet, so it can still be unloaded; after success the
        // handle is not kept.
        dlclose(handle);
        return nullptr;
    }
    std::unique_ptr<ModuleLibrary> library(new ModuleLibrary);
    library->d->file = file;
    library->d->entry = reinterpret_cast<TModuleFormFunc>(entry);
    return library;
}

QWidget *ModuleLibrary::createForm(IModuleForm **form, QString *error) const
{
    std::int32_t result = -1;
    QWidget *window = d->entry(reinterpret_cast<const char16_t *>(d->file.name.utf16()), 0, &result);
    if (!window) {
        *error = QStringLiteral("模块 %1 没有返回窗口").arg(d->file.name);
        return nullptr;
    }
    // The cast decides whether the host can use the window at all; a window without the interface
    // is deleted here, as no caller will ever receive it.
    IModuleForm *moduleForm = qobject_cast<IModuleForm *>(window);
    if (!moduleForm) {
        delete window;
        *error = QStringLiteral("模块 %1 的窗口没有 IModuleForm 接口").arg(d->file.name);
        return nullptr;
    }
    // Callers that need only the window may pass null.
    if (form)
        *form = moduleForm;
    return window;
}

} // namespace fundhost
