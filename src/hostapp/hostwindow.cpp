/*
 * Builds the host's main window and runs the life of module windows in it. openModule loads a
 * library on first use, asks it for a window and wraps that in a workspace tab; closing the tab
 * frees the window, while the library stays cached for the next opening. The current account book
 * lives in the session library, not here: the chooser writes it on a change, and refreshContext
 * brings chooser, session and operator label back into line after a login or logout.
 */
#include "hostwindow.h"

#include <algorithm>
#include <map>

#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QToolBar>

#include "firstsize.h"
#include "moduleapi/moduleboundary.h"
#include "ui/fonts.h"
#include "zkfa/combobook.h"
#include "zkfa/session.h"
#include "zklib/msgbox.h"

namespace fundhost {

namespace {

// A module window that closes itself (its own 关闭) takes its workspace tab with it, once the
// close has gone through.
class TabCloser final : public QObject
{
public:
    explicit TabCloser(QMdiSubWindow *tab) : QObject(tab), m_tab(tab) {}

protected:
    // Only watches, so the close itself runs on and the module may still refuse it. The event
    // arrives before that is decided, hence the queued check: a window still visible by then has
    // refused, and its tab stays. With the tab as context, the queued call is dropped if the tab
    // is destroyed first.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close && watched == m_tab->widget()) {
            QMetaObject::invokeMethod(
                m_tab,
                [tab = m_tab] {
                    if (tab->widget() && tab->widget()->isHidden())
                        tab->close();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QMdiSubWindow *m_tab;
};

} // namespace

struct THostWindow::Private
{
    QList<PluginFile> plugins;
    Relogin relogin;
    // Filled on first opening and kept after the window closes, so reopening a module calls its
    // entry again without another load.
    std::map<QString, std::unique_ptr<ModuleLibrary>> libraries;
    QMdiArea *workspace = nullptr;
    TzkComboBook *books = nullptr;
    QLabel *operatorLabel = nullptr;
    // The pointers turn null by themselves when a tab is deleted, so an entry may outlive its
    // window; test the pointer, not just the key.
    std::map<QString, QPointer<QMdiSubWindow>> open;
};

THostWindow::THostWindow(const QList<PluginFile> &plugins, Relogin relogin, QWidget *parent)
    : QMainWindow(parent), d(std::make_unique<Private>())
{
    d->plugins = plugins;
    d->relogin = std::move(relogin);
    setWindowTitle(QStringLiteral("基金证券核算"));
    setFont(ui::hostFont());
    fitToScreen(*this, QSize(1180, 720));

    QMenu *system = menuBar()->addMenu(QStringLiteral("系统(&S)"));
    system->addAction(QStringLiteral("切换操作员(&U)..."), this, [this] { switchOperator(); });
    system->addSeparator();
    system->addAction(QStringLiteral("退出(&X)"), this, &QWidget::close);

    QMenu *modules = menuBar()->addMenu(QStringLiteral("模块(&M)"));
    if (plugins.isEmpty())
        modules->addAction(QStringLiteral("（插件文件夹中没有模块）"))->setEnabled(false);
    for (const PluginFile &plugin : plugins) {
        // The name is captured by value, because the loop's reference is gone by the time the
        // action is triggered.
        QAction *action = modules->addAction(plugin.name, this, [this, name = plugin.name] { openModuleInteractive(name); });
        action->setObjectName(QStringLiteral("module_") + plugin.name);
        action->setToolTip(plugin.path);
    }

    QToolBar *bar = addToolBar(QStringLiteral("账套"));
    bar->setObjectName(QStringLiteral("bookBar"));
    bar->setMovable(false);
    bar->addWidget(new QLabel(QStringLiteral(" 当前账套 "), bar));
    d->books = new TzkComboBook(bar);
    d->books->setObjectName(QStringLiteral("cbbCurrentBook"));
    d->books->SetBookType(QStringLiteral("用户账套"));
    d->books->SetMultiSelect(false);
    d->books->setMinimumWidth(220);
    bar->addWidget(d->books);
    connect(d->books, &TzkComboBook::Change, this, [this] { zkfa::setCurrentAccountBook(d->books->Value()); });

    d->workspace = new QMdiArea(this);
    d->workspace->setViewMode(QMdiArea::TabbedView);
    d->workspace->setTabsClosable(true);
    d->workspace->setDocumentMode(true);
    setCentralWidget(d->workspace);

    d->operatorLabel = new QLabel(this);
    statusBar()->addPermanentWidget(d->operatorLabel);
    // Must come last: it writes to the operator label and the book chooser created above.
    refreshContext();
}

THostWindow::~THostWindow()
{
    // Done while d still exists, since closeModules works through its members; the base class
    // would free the remaining child windows only after d is gone.
    closeModules();
}

QWidget *THostWindow::openModule(const QString &name, QString *error)
{
    // A module has at most one window. After its tab was closed the entry holds null, so the code
    // falls through and makes a new one.
    if (const auto open = d->open.find(name); open != d->open.end() && open->second) {
        d->workspace->setActiveSubWindow(open->second);
        return open->second->widget();
    }
    auto known = d->libraries.find(name);
    if (known == d->libraries.end()) {
        const auto plugin = std::find_if(d->plugins.cbegin(), d->plugins.cend(),
                                         [&](const PluginFile &p) { return p.name == name; });
        if (plugin == d->plugins.cend()) {
            *error = QStringLiteral("插件文件夹中没有模块 %1").arg(name);
            return nullptr;
        }
        auto library = ModuleLibrary::load(*plugin, error);
        if (!library)
            return nullptr;
        // Only a successful load is remembered; after a failure the next attempt reads the file
        // again.
        known = d->libraries.emplace(name, std::move(library)).first;
    }
    IModuleForm *form = nullptr;
    QWidget *window = known->second->createForm(&form, error);
    if (!window)
        return nullptr;
    // The host has no categories for the module.
    form->HideCategoryTree();
    auto *sub = new QMdiSubWindow;
    sub->setWidget(window);
    // Closing a tab would otherwise only hide it: the module window would live on, and the entry
    // in d->open would still count as open.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(window->windowTitle().isEmpty() ? name : window->windowTitle());
    // The filter is a child of the tab and goes with it.
    window->installEventFilter(new TabCloser(sub));
    d->workspace->addSubWindow(sub);
    d->open[name] = sub;
    sub->showMaximized();
    return window;
}

void THostWindow::openModuleInteractive(const QString &name)
{
    QString error;
    if (!openModule(name, &error))
        zkMsgBox(this, error, QStringLiteral("打开模块"), zk::MbIconStop);
}

QList<QWidget *> THostWindow::moduleWindows() const
{
    QList<QWidget *> windows;
    for (QMdiSubWindow *sub : d->workspace->subWindowList())
        if (sub->widget())
            windows.append(sub->widget());
    return windows;
}

// Deleting sends no close event, so a module cannot refuse here as it can when its tab is closed.
// The loop runs over a list returned by value, which the deletions do not change.
void THostWindow::closeModules()
{
    // Freed now, not later: a module stores the operator's settings as it goes.
    for (QMdiSubWindow *sub : d->workspace->subWindowList())
        delete sub;
    d->open.clear();
}

bool THostWindow::switchOperator()
{
    // The order matters. The operator is read while the session still has one, to be suggested at
    // the next login, and the modules are freed before the logout because they store that
    // operator's settings on the way out.
    const int previous = CurrentUserID();
    closeModules();
    zkfa::logout();
    // Without a Relogin function, or when it is cancelled, the host stays logged out; the refresh
    // below then shows that state and clears the current book.
    const bool in = d->relogin && d->relogin(this, previous);
    refreshContext();
    return in;
}

void THostWindow::refreshContext()
{
    d->operatorLabel->setText(operatorText());
    QString error;
    const bool loaded = d->books->Reload(&error);   // without a session the list empties
    if (CurrentUserID() == 0) {
        zkfa::setCurrentAccountBook(QString());
        return;
    }
    // With an operator but no book list, the current book is left as it was and only the status
    // bar tells of the failure.
    if (!loaded) {
        statusBar()->showMessage(error);
        return;
    }
    const QStringList codes = d->books->BookCodes();
    // Keeps the operator's choice where possible: with books A and C, a current C stays, while a
    // current B gives way to A. An empty list clears the current book.
    if (!codes.contains(CurrentAccountBook()))
        zkfa::setCurrentAccountBook(codes.isEmpty() ? QString() : codes.first());
    d->books->SetValue(CurrentAccountBook());
}

TzkComboBook *THostWindow::bookChooser() const
{
    return d->books;
}

QMdiArea *THostWindow::workspace() const
{
    return d->workspace;
}

QString THostWindow::operatorText() const
{
    if (CurrentUserID() == 0)
        return QStringLiteral("未登录");
    return QStringLiteral("操作员：%1 %2").arg(CurrentUserID()).arg(zkfa::currentUserName());
}

} // namespace fundhost
