#pragma once

// What the editor's tests share: a copy of the demo database per test, the real server code
// in-process behind a transport that records every call (and answers scripted faults for the
// methods a test names), and an interaction hook that records message boxes and lets the test
// drive each modal window while it is shown.

#include <functional>
#include <memory>
#include <optional>

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "zkfa/transport.h"
#include "zklib/interactionhook.h"

class QDialog;
class QWidget;
class TDivrinSet;

namespace editortest {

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
    // Methods answered here instead of by the server.
    QHash<QString, zkfa::CallReply> faults;

    QList<Call> callsOf(const QString &method) const;

private:
    std::unique_ptr<zkfa::Transport> m_real;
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
    // Runs while the editor is shown; it closes it by a click, or leaves it open (Cancel).
    std::function<void(TDivrinSet &)> script;
};

// One test's world: its own database copy and a logged-in operator.
class Env
{
public:
    // Once per test program: the application's fonts and the template demo database.
    static void initProgram();

    Env();
    ~Env();

    // Installs the transport for the operator (1 the maker, 2 the checker).
    void login(int user);
    RecordingTransport &transport() { return *m_transport; }
    Hook &hook() { return m_hook; }
    QString databasePath() const;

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

    static qint64 zqnmOf(int security) { return 10001 + security; }

private:
    QTemporaryDir m_dir;
    RecordingTransport *m_transport = nullptr;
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
