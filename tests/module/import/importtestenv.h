#pragma once

// What the import's tests share: a copy of the demo database per test with the real server
// code in-process behind a transport that records every call (and answers scripted faults for
// the methods a test names), an interaction hook that records every message box with the state
// of the wait window and cursor at that moment and answers the file dialogs, and workbooks
// written at test time by libxlsxwriter or by our .xls writer.

#include <functional>

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include "import/settingsimport.h"
#include "zkfa/transport.h"
#include "zklib/interactionhook.h"

namespace importtest {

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
    QHash<QString, zkfa::CallReply> faults;     // methods answered here instead of by the server
    QList<Call> callsOf(const QString &method) const;

private:
    std::unique_ptr<zkfa::Transport> m_real;
};

struct Box
{
    Box() = default;
    Box(const QString &text, const QString &caption, int flags) : text(text), caption(caption), flags(flags) {}

    QString text;
    QString caption;
    int flags = 0;
    bool waitShown = false;     // the wait window was up when the box appeared
    bool busyCursor = false;    // the hourglass was set
    QString waitText;           // the wait window's text then
    bool operator==(const Box &o) const
    {
        return text == o.text && caption == o.caption && flags == o.flags;
    }
};

// The one message box an import shows, as a list to compare with what the hook recorded.
inline QList<Box> box(const QString &text, const QString &caption, int flags)
{
    return {Box{text, caption, flags}};
}

struct Dialog
{
    QString caption;
    QString dir;
    QString filter;
};

class Hook final : public zk::InteractionHook
{
public:
    int messageBox(const QString &text, const QString &caption, int flags) override;
    QString openFileName(const QString &caption, const QString &dir, const QString &filter) override;
    QString saveFileName(const QString &caption, const QString &dir, const QString &filter) override;
    int execModal(QDialog *dialog) override;

    QList<Box> boxes;
    QList<Dialog> dialogs;
    QString chosenFile;                 // the answer of the open and save dialogs; empty: cancel
    QHash<QString, int> answers;        // by caption; 1 (OK) otherwise
    std::function<void(QDialog &)> modalScript;   // runs while a modal window is shown
};

// A workbook cell: an invalid QVariant is an empty cell; QString a text; int or double a
// number; QDate a date cell (yyyy-mm-dd); QTime a time-only cell (hh:mm).
using Row = QList<QVariant>;
enum class Format { Xlsx, Xls };
QString formatName(Format format);
// Writes rows into the first sheet, from A1; gives the path.
QString writeWorkbook(const QString &path, Format format, const QList<Row> &rows);
// The six titles of the template, as a title row.
Row titleRow();

// One test's world: its own database copy, the hook installed and an operator logged in.
class Env
{
public:
    // Once per test program: fonts and the demo database the tests copy.
    static void initProgram();

    explicit Env(int user = 1);
    ~Env();

    RecordingTransport &transport() { return *m_transport; }
    Hook &hook() { return m_hook; }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    QString databasePath() const { return filePath(QStringLiteral("demo.db")); }

    // A committed setting written straight into the store (date only for ztms 2).
    void addSetting(int ztbh, qint64 zqnm, int sfzt, int ztms, const QDate &date = {});
    // Every setting of the book and security as "sfzt/ztms/yyyymmdd", committed and pending.
    QStringList settingsOf(int ztbh, qint64 zqnm) const;
    int settingCount() const;

    // Runs the list screen's import with the hook choosing path (empty: cancel).
    struct Run
    {
        zkimport::ImportOutcome outcome;
        int reloads = 0;
        QString waitTextAtReload;       // the wait window's text while the list reloads
        int progressAtReload = -1;      // the bar's value and maximum then
        int progressMaximumAtReload = -1;
        bool leftOpen = false;          // the wait window or the hourglass outlived the import
    };
    Run runImport(const QString &path, bool verifyOn = false);
    // The items the import sent, empty when it sent none.
    QString importedItems() const;

private:
    QTemporaryDir m_dir;
    RecordingTransport *m_transport = nullptr;
    Hook m_hook;
};

// Accepted securities of the demo data that no demo setting uses: internal code and code.
struct Security
{
    qint64 zqnm;
    QString zqdm;
    QString zqlb;
};
Security fund(int i);       // 0..3: category 4
Security product(int i);    // 0..7: category 11

} // namespace importtest
