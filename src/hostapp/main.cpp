// fundhost: the desktop host. Logs in (HTTP or the embedded server code), then shows the main
// window with the modules of its plug-in folder; --screenshot renders one module to a PNG.

#include <cstdio>

#include <QApplication>
#include <QTextStream>

#include "hostapplication.h"
#include "hostoptions.h"
#include "hostsession.h"
#include "hostwindow.h"
#include "regionalformats.h"
#include "screenshot.h"
#include "ui/fonts.h"
#include "zkfa/loginform.h"
#include "zkfa/session.h"
#include "zklib/msgbox.h"

namespace {

// Converted to the local 8-bit encoding, since fprintf takes bytes and the messages contain
// Chinese text.
void printError(const QString &text)
{
    std::fprintf(stderr, "fundhost: %s\n", text.toLocal8Bit().constData());
}

// Takes the first way that fits: embedded, then server with a password, then the login window with
// the URL and user filled in. The parser's checks keep a screenshot run from reaching the window.
bool logIn(const fundhost::HostOptions &options, QString *error)
{
    if (options.embedded)
        return fundhost::loginEmbedded(options.dbPath, options.user, error);
    if (!options.serverUrl.isEmpty() && options.hasPassword)
        return fundhost::loginServer(options.serverUrl, options.user, options.password, error);
    if (zkfa::showLogin(nullptr, options.serverUrl, options.user))
        return true;
    *error = QStringLiteral("没有登录");
    return false;
}

// Each returned function holds its own copy of the path or URL. The password is not carried along,
// so switching the operator on a server goes through the login window.
fundhost::THostWindow::Relogin relogin(const fundhost::HostOptions &options)
{
    if (options.embedded)
        return [db = options.dbPath](QWidget *parent, int user) { return fundhost::askEmbeddedOperator(parent, db, user); };
    return [url = options.serverUrl](QWidget *parent, int user) { return zkfa::showLogin(parent, url, user); };
}

// The options are taken by value so that the defaults can be filled in before the login and the
// window read them. Returns the exit status: 1 for a failed login or screenshot, otherwise what
// the event loop returned.
int run(fundhost::HostOptions options)
{
    if (options.embedded && options.dbPath.isEmpty())
        options.dbPath = fundhost::defaultDatabasePath();
    if (options.pluginDir.isEmpty())
        options.pluginDir = fundhost::defaultPluginDir();
    const bool unattended = !options.screenshot.isEmpty();

    QString error;
    if (!logIn(options, &error)) {
        printError(error);
        // No box in a screenshot run, where nobody could close it.
        if (!unattended && options.embedded)
            zkMsgBox(error, QStringLiteral("登录"), zk::MbIconStop);
        return 1;
    }
    int status = 0;
    {
        // The inner block ends the window's life before the logout below. Its destructor frees the
        // modules, which still need the session at that point.
        fundhost::THostWindow window(fundhost::findPlugins(options.pluginDir), relogin(options));
        if (unattended) {
            if (!fundhost::takeScreenshot(window, options.module, options.screenshot, &error)) {
                printError(error);
                status = 1;
            }
        } else {
            window.show();
            status = QApplication::exec();
        }
    }
    zkfa::logout();
    return status;
}

} // namespace

// The application object comes first because the argument list and the installed translator depend
// on it. Formats and language are set before the parsing, so even the login window uses them. A
// bad command line ends with status 2.
int main(int argc, char **argv)
{
    fundhost::HostApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("fundhost"));
    ui::installFontSubstitutions();
    fundhost::applyRegionalFormats();
    fundhost::applyHostLanguage();

    QTextStream in(stdin);
    fundhost::HostOptions options;
    QString error;
    if (!fundhost::parseHostOptions(QApplication::arguments().mid(1), in, &options, &error)) {
        printError(error);
        std::fputs(fundhost::usageText().toLocal8Bit().constData(), stderr);
        return 2;
    }
    return run(options);
}
