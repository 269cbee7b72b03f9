#pragma once

// Finds the modules in a plug-in folder and loads them with dlopen: lib<name>.so exports the
// C-linkage "<name>Form" (libzkdivrin.so: zkdivrinForm). A library that cannot be loaded, lacks
// the export or returns no window with IModuleForm gives a clear text; the host goes on.

#include <memory>

#include <QList>
#include <QString>

class IModuleForm;
class QWidget;

namespace fundhost {

struct PluginFile
{
    QString name;   // "zkdivrin"
    QString path;
};

// The lib*.so files of the folder, by name.
QList<PluginFile> findPlugins(const QString &dir);

class ModuleLibrary
{
public:
    ~ModuleLibrary();

    // Null and *error when the file is no library, cannot be loaded or lacks the export.
    static std::unique_ptr<ModuleLibrary> load(const PluginFile &file, QString *error);

    // Calls the export and checks what it gives: a window with IModuleForm. The caller owns
    // the window. Null and *error otherwise.
    QWidget *createForm(IModuleForm **form, QString *error) const;

private:
    ModuleLibrary();
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace fundhost
