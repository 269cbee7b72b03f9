#pragma once

// What the editor's tests share: the test-support world (a copy of the demo database per test,
// every call recorded, scripted faults for the methods a test names, message boxes recorded),
// a hook that lets the test drive the editor while it is shown, and fixture rows.

#include <functional>
#include <optional>

#include <QDate>
#include <QString>
#include <QStringList>

#include "support/demodatabase.h"
#include "support/recordinghook.h"
#include "support/recordingtransport.h"

class QDialog;
class QWidget;
class TDivrinSet;

namespace editortest {

using Call = testsupport::Call;
using MessageBox = testsupport::ShownBox;
using RecordingTransport = testsupport::RecordingTransport;

// Records message boxes (answered OK) and drives the editor while it is shown.
class Hook final : public testsupport::RecordingHook<>
{
public:
    // Runs while the editor is shown; it closes it by a click, or leaves it open (Cancel).
    std::function<void(TDivrinSet &)> script;

private:
    int answerModal(QDialog &dialog) override;
};

// One test's world: its own database copy and a logged-in operator.
class Env
{
public:
    // Once per test program: the application's fonts and the template demo database.
    static void initProgram() { testsupport::initDemoProgram(); }

    // Installs the transport for the operator (1 the maker, 2 the checker).
    void login(int user);
    RecordingTransport &transport() { return m_demo.transport(); }
    Hook &hook() { return m_hook; }
    QString databasePath() const { return m_demo.databasePath(); }

    // Fixture rows written straight into the store.
    struct Version
    {
        int ztbh = 1;
        int security = 0;       // index into the demo securities (zqnm 10001 + index)
        int sfzt = 1;
        int ztms = 1;
        QDate date;
    };
    // A setting with a committed and/or a pending version (kind 1 added, 2 modified, 3 deleted),
    // the pending one made by operator 1; gives its l_bh.
    qint64 addSetting(const std::optional<Version> &committed, const std::optional<Version> &pending = {},
                      int pendingKind = 2);
    void setReview(bool on);
    // The number of the record's pending change now, 0 without one.
    qint64 pendingBbh(qint64 bh);
    // A call by another operator on a server of its own over the same database, as a second
    // host would make it; gives the result.
    int callAs(int user, const QString &method, const QString &parameters);

    static qint64 zqnmOf(int security) { return 10001 + security; }

private:
    testsupport::DemoDatabase m_demo;
    Hook m_hook;
};

// The root element's attributes as "name=value", in document order.
QStringList attributesOf(const QString &xml);
// The seven fields' ReadOnly property, "1" or "0" each, in field order.
QString readOnlyFlags(const TDivrinSet &editor);
// Whether a field or label carries the red mark of the review view.
bool markedRed(const QWidget *widget);
// Chooses an item of a drop-down list by real keys (Down/Up), as the operator does.
void chooseByKeys(QWidget *combo, const QString &value);

} // namespace editortest
