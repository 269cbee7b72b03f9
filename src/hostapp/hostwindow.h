#pragma once

// The host's main window: a menu of the modules found in the plug-in folder, the current
// account-book chooser, the operator, and a workspace in which each module window is shown.
// The host owns the module windows: closing one frees it, switching the operator frees all.

#include <functional>
#include <memory>

#include <QList>
#include <QMainWindow>
#include <QString>

#include "pluginloader.h"

class QMdiArea;
class TzkComboBook;

namespace fundhost {

class THostWindow final : public QMainWindow
{
    Q_OBJECT
public:
    // Logs in again after a logout (switching the operator); true once logged in.
    using Relogin = std::function<bool(QWidget *parent, int suggestedUser)>;

    THostWindow(const QList<PluginFile> &plugins, Relogin relogin, QWidget *parent = nullptr);
    ~THostWindow() override;

    // Opens the module's window in the workspace, or brings its open window forward.
    // Null with *error when the module cannot be loaded or gives no usable window.
    QWidget *openModule(const QString &name, QString *error);
    // The menu's way: a failure is shown in a message box and the host goes on.
    void openModuleInteractive(const QString &name);
    QList<QWidget *> moduleWindows() const;
    // Frees every module window (each stores its settings for the operator still logged in).
    void closeModules();

    // Logs out, frees the module windows and logs in through Relogin; true when logged in.
    bool switchOperator();
    // Reads the operator and the account books of the session; the first book becomes
    // current when the current one is not among them.
    void refreshContext();

    TzkComboBook *bookChooser() const;
    QMdiArea *workspace() const;
    QString operatorText() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace fundhost
