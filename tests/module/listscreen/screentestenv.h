#pragma once

// What the list screen's tests share: a copy of the demo database per test, the real server
// code in-process behind a decorator that records every call (and fails a call a test names),
// an interaction hook that records message boxes and answers them, and runs a script while a
// modal window is shown, and the screen made as the main window makes it.

#include <functional>
#include <memory>
#include <optional>

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include "zkfa/transport.h"
#include "zklib/interactionhook.h"

class QDialog;
class TShowDivrinForm;

namespace screentest {

struct Call
{
    QString method;
    QString parameters;
};

class RecordingTransport final : public zkfa::Transport
{
public:
    explicit RecordingTransport(std::unique_ptr<zkfa::Transport> real);
    zkfa::CallReply call(const QString &method, const QString &parameters) override;
    void logout() override;

    QList<Call> calls;
    QList<Call> callsOf(const QString &method) const;
    // The n-th call (1-based, counted from now) of the method gets this reply instead of the server's.
    void failCall(const QString &method, int n, const zkfa::CallReply &reply);

private:
    std::unique_ptr<zkfa::Transport> m_real;
    QHash<QString, QPair<int, zkfa::CallReply>> m_faults;
    QHash<QString, int> m_counts;
};

struct MessageBox
{
    QString text;
    QString caption;
    int flags = 0;
};

class Hook final : public zk::InteractionHook
{
public:
    int messageBox(const QString &text, const QString &caption, int flags) override;
    QString openFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(const QString &, const QString &, const QString &) override { return {}; }
    int execModal(QDialog *dialog) override;

    QList<MessageBox> boxes;
    int answer = 1;   // what every message box answers
    // Runs while a modal window is shown; it closes the window, or leaves it open (Cancel).
    std::function<void(QDialog &)> script;
    QStringList modalClasses;   // class names of the modal windows shown
};

// One test's world: its own database copy, settings file and a logged-in operator.
class Env
{
public:
    // Once per test program: the application's fonts and the template demo database.
    static void initProgram();

    Env();
    ~Env();

    // Installs the transport for the operator (1 the maker, 2 the checker, 3 rights 1 on two books).
    void login(int user);
    RecordingTransport &transport() { return *m_transport; }
    Hook &hook() { return m_hook; }
    QString databasePath() const;

    // The review parameter as the server stores it (enciphered as the demo has it).
    void setReviewParam(const QString &value);
    void setFormGrant(int user, int grant);
    void setBookGrant(int user, int ztbh, int grant);

    // A setting written straight into the store: committed and/or pending (kind 1 added,
    // 2 modified, 3 deleted) by `maker`; gives its l_bh.
    qint64 addSetting(int ztbh, int security, int pendingKind, const QString &maker);
    // Removes every setting of the book, so that a test sees only its own.
    void clearBook(int ztbh);

private:
    QTemporaryDir m_dir;
    RecordingTransport *m_transport = nullptr;
    Hook m_hook;
};

// The screen in a window, made and loaded as the main window does it.
class ScreenWindow
{
public:
    explicit ScreenWindow(bool show = true);
    ~ScreenWindow();
    TShowDivrinForm &screen() const { return *m_screen; }
    QWidget &window() { return m_window; }
    // Destroys the screen (it stores its select mode).
    void destroyScreen();

private:
    QWidget m_window;
    TShowDivrinForm *m_screen = nullptr;
};

// The node IDs (l_bh) of the loaded list, in list order.
QList<qint64> listedKeys(const TShowDivrinForm &screen);
// The root element's attribute value, or a Null-like empty optional.
std::optional<QString> attributeOf(const QString &xml, const QString &name);
// Clicks the record's row in the grid (with modifiers: Ctrl toggles in multi-select mode).
void clickRecord(TShowDivrinForm &screen, qint64 bh, Qt::KeyboardModifiers mods = {});
// Runs the idle update handlers now.
void updateActions();

} // namespace screentest
