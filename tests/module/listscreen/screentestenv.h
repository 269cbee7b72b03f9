#pragma once

// What the list screen's tests share: the test-support world (a copy of the demo database per
// test, every call recorded, a call a test names failed, message boxes and modal windows
// recorded and answered) and the screen made as the main window makes it.

#include <functional>
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "support/demodatabase.h"
#include "support/recordinghook.h"
#include "screenwindow.h"
#include "support/recordingtransport.h"

class QDialog;
class TShowDivrinForm;

namespace screentest {

using Call = testsupport::Call;
using MessageBox = testsupport::ShownBox;
using RecordingTransport = testsupport::RecordingTransport;

// Records message boxes (all answered alike) and the class names of the modal windows.
class Hook final : public testsupport::RecordingHook<>
{
public:
    int answer = 1;   // what every message box answers
    // Runs while a modal window is shown; it closes the window, or leaves it open (Cancel).
    std::function<void(QDialog &)> script;
    QString saveAnswer;   // the path every save dialog answers (empty: cancelled)

private:
    int answerBox(const MessageBox &) override { return answer; }
    QString answerSave(const testsupport::FileDialog &) override { return saveAnswer; }
    int answerModal(QDialog &dialog) override { return testsupport::runModal(dialog, script, 2); }
};

// One test's world: its own database copy, settings file and a logged-in operator.
class Env
{
public:
    // Once per test program: the application's fonts and the template demo database.
    static void initProgram() { testsupport::initDemoProgram(); }

    Env();

    // Installs the transport for the operator (1 the maker, 2 the checker, 3 rights 1 on two books).
    void login(int user);
    RecordingTransport &transport() { return m_demo.transport(); }
    // Damages the server's replies on their way back (testsupport::Damage).
    testsupport::HostileTransport &hostile() { return m_demo.hostile(); }
    Hook &hook() { return m_hook; }
    QString databasePath() const { return m_demo.databasePath(); }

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
    testsupport::DemoDatabase m_demo;
    Hook m_hook;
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
