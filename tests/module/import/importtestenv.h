#pragma once

// What the import's tests share: the test-support world (a copy of the demo database per test,
// every call recorded, scripted faults for the methods a test names), an interaction hook that
// also notes the state of the wait window and cursor when a box appears, and workbooks written
// at test time by libxlsxwriter or by our .xls writer.

#include <functional>

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include "import/settingsimport.h"
#include "support/demodatabase.h"
#include "support/recordinghook.h"
#include "support/recordingtransport.h"

namespace importtest {

using Call = testsupport::Call;
using RecordingTransport = testsupport::RecordingTransport;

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

using Dialog = testsupport::FileDialog;

class Hook final : public testsupport::RecordingHook<Box>
{
public:
    QString chosenFile;                 // the answer of the open and save dialogs; empty: cancel
    QHash<QString, int> answers;        // by caption; 1 (OK) otherwise
    std::function<void(QDialog &)> modalScript;   // runs while a modal window is shown

private:
    void noteBox(Box &shown) override;
    int answerBox(const Box &shown) override { return answers.value(shown.caption, 1); }
    QString answerOpen(const Dialog &) override { return chosenFile; }
    QString answerSave(const Dialog &) override { return chosenFile; }
    int answerModal(QDialog &dialog) override { return testsupport::runModal(dialog, modalScript, 0); }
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
    static void initProgram() { testsupport::initDemoProgram(); }

    explicit Env(int user = 1);

    RecordingTransport &transport() { return m_demo.transport(); }
    testsupport::HostileTransport &hostile() { return m_demo.hostile(); }
    Hook &hook() { return m_hook; }
    QString filePath(const QString &name) const { return m_demo.filePath(name); }
    QString databasePath() const { return m_demo.databasePath(); }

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
    testsupport::DemoDatabase m_demo;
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
