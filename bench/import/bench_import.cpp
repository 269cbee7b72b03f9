// The import of a full workbook: 65,534 valid data rows (the most the import's range holds),
// end to end on the embedded server, and the module's own part of it. Prints its figures.
//
//   bench_import [ROWS]
//
// Figures: the whole import (reading, the three server checks a row, the duplicate rules, the
// item text, the one "Divrin_Import" and the report), the time spent inside the server calls,
// and the module's own work measured twice: the whole import less the server's time, and a
// run whose server checks and submission answer at once.

#include <algorithm>
#include <cstdio>
#include <map>

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include "embeddedtransport.h"
#include "import/hostimportui.h"
#include "import/serverchecks.h"
#include "import/settingsimport.h"
#include "import/silentimportui.h"
#include "office/xlswriter.h"
#include "zkfa/session.h"
#include "zklib/interactionhook.h"

namespace {

// Accepted demo securities that no demo setting uses: internal codes 10013 to 10024.
const char *const kCodes[] = {"002753", "003003", "004137", "004545", "LC0001", "LC0002",
                              "LC0003", "LC0004", "LC0005", "LC0006", "LC0007", "LC0008"};
// These two bound the ztbh values and the indexes into kCodes; kSecurities must match the number
// of codes there, as rowValues and InstantChecks index by it.
constexpr int kBooks = 5;
constexpr int kSecurities = 12;

struct RowValues
{
    int ztbh;
    // An index into kCodes, not the code itself.
    int security;
    int date;   // yyyymmdd, distinct for each book and security
};

// Spreads row i over the 60 pairs of book and security, and moves the date on by one day after
// each full round. Row 65 gives pair 5, so ztbh 1, security 1 and 20000102. The last row of a full
// workbook, 65533, falls on day 1092, 20021228. No two rows share all three values.
RowValues rowValues(int i)
{
    const int pair = i % (kBooks * kSecurities);
    const QDate date = QDate(2000, 1, 1).addDays(i / (kBooks * kSecurities));
    return {pair % kBooks + 1, pair / kBooks, date.year() * 10000 + date.month() * 100 + date.day()};
}

const char *const kTitles[] = {"账套编号", "证券类别", "证券代码", "是否转投", "转投模式", "转投日期"};

// Puts the titles in row 0 and data row i in sheet row i + 1. The cells must stay the same as in
// writeXls, or the figures of the two formats would no longer compare the same import.
void writeXlsx(const QString &path, int rows)
{
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    for (int c = 0; c < 6; ++c)
        worksheet_write_string(sheet, 0, c, kTitles[c], nullptr);
    for (int i = 0; i < rows; ++i) {
        const RowValues v = rowValues(i);
        worksheet_write_number(sheet, i + 1, 0, v.ztbh, nullptr);
        // The first four codes go with class 4, the eight that start with LC with 11. The class
        // has to fit the code, because both are passed to CheckZqdm.
        worksheet_write_number(sheet, i + 1, 1, v.security < 4 ? 4 : 11, nullptr);
        worksheet_write_string(sheet, i + 1, 2, kCodes[v.security], nullptr);
        worksheet_write_number(sheet, i + 1, 3, 1, nullptr);
        worksheet_write_number(sheet, i + 1, 4, 2, nullptr);
        // The date is a plain number such as 20000101, not a spreadsheet date serial.
        worksheet_write_number(sheet, i + 1, 5, v.date, nullptr);
    }
    // The library assembles and writes the file here and frees the workbook, so book and sheet are
    // not usable afterwards.
    workbook_close(book);
}

void writeXls(const QString &path, int rows)
{
    office::XlsWriter writer;
    const int sheet = writer.addSheet(QStringLiteral("Sheet1"));
    for (int c = 0; c < 6; ++c)
        writer.setText(sheet, 0, c, QString::fromUtf8(kTitles[c]));
    for (int i = 0; i < rows; ++i) {
        const RowValues v = rowValues(i);
        writer.setNumber(sheet, i + 1, 0, v.ztbh);
        writer.setNumber(sheet, i + 1, 1, v.security < 4 ? 4 : 11);
        writer.setText(sheet, i + 1, 2, QString::fromLatin1(kCodes[v.security]));
        writer.setNumber(sheet, i + 1, 3, 1);
        writer.setNumber(sheet, i + 1, 4, 2);
        writer.setNumber(sheet, i + 1, 5, v.date);
    }
    QString error;
    // A workbook that could not be saved ends the process, since there would be nothing to import.
    if (!writer.save(path, &error))
        qFatal("%s", qPrintable(error));
}

// Measures the time spent in the server, by method; optionally answers the checks and the
// submission itself (the module-only run).
class TimingTransport final : public zkfa::Transport
{
public:
    TimingTransport(std::unique_ptr<zkfa::Transport> real, bool answerImport)
        : m_real(std::move(real)), m_answerImport(answerImport)
    {
    }
    zkfa::CallReply call(const QString &method, const QString &parameters) override
    {
        // Answered before the timer starts, so the submission leaves no entry in figures and adds
        // nothing to totalNs; other methods still reach the real transport and are counted.
        if (m_answerImport && method == QLatin1String("Divrin_Import"))
            return {1, {}, {}};
        QElapsedTimer t;
        t.start();
        zkfa::CallReply reply = m_real->call(method, parameters);
        // The first call of a method creates its entry with zeros.
        Figure &f = figures[method];
        f.ns += t.nsecsElapsed();
        ++f.calls;
        return reply;
    }
    void logout() override { m_real->logout(); }

    struct Figure
    {
        qint64 ns = 0;
        int calls = 0;
    };
    std::map<QString, Figure> figures;
    qint64 totalNs() const
    {
        qint64 sum = 0;
        for (const auto &[method, f] : figures)
            sum += f.ns;
        return sum;
    }

private:
    std::unique_ptr<zkfa::Transport> m_real;
    bool m_answerImport;
};

// Checks answered from the demo securities, without a call.
class InstantChecks final : public zkimport::ServerChecks
{
public:
    // Accepts the books 1 to 5 that rowValues produces; text that is no number converts to 0 and
    // is turned down.
    bool CheckZtbhExists(const QString &ztbh) override { return ztbh.toInt() >= 1 && ztbh.toInt() <= kBooks; }
    bool CheckZtbhRight(const QString &ztbh) override { return CheckZtbhExists(ztbh); }
    bool CheckZqdm(const QString &zqdm, const QString &, QString &zqnm) override
    {
        // The internal code follows from the position: LC0001 at index 4 becomes 10017. An unknown
        // code returns false and leaves zqnm as it was.
        for (int i = 0; i < kSecurities; ++i) {
            if (zqdm == QLatin1String(kCodes[i])) {
                zqnm = QString::number(10013 + i);
                return true;
            }
        }
        return false;
    }
};

// The business-method checks, timed: what they cost beyond the server is the client's part of
// each call (parameter text, code page, reply parsing).
class TimedChecks final : public zkimport::ServerChecks
{
public:
    bool CheckZtbhExists(const QString &ztbh) override { return timed([&] { return m_real.CheckZtbhExists(ztbh); }); }
    bool CheckZtbhRight(const QString &ztbh) override { return timed([&] { return m_real.CheckZtbhRight(ztbh); }); }
    bool CheckZqdm(const QString &zqdm, const QString &zqlb, QString &zqnm) override
    {
        return timed([&] { return m_real.CheckZqdm(zqdm, zqlb, zqnm); });
    }
    qint64 ns = 0;

private:
    template<typename F>
    bool timed(F f)
    {
        // Time is added whether the check passes or fails, and over all three checks together, so
        // ns can be set against the sum of their server calls.
        QElapsedTimer t;
        t.start();
        const bool ok = f();
        ns += t.nsecsElapsed();
        return ok;
    }
    zkimport::BusinessServerChecks m_real;
};

// Stands in for the user so that the import runs unattended: message boxes are answered with 1,
// modal dialogs with 2 and file dialogs with an empty name. Only the text of the latest box is
// kept, which is where runOnce finds the report.
class Answers final : public zk::InteractionHook
{
public:
    int messageBox(const QString &text, const QString &, int) override
    {
        last = text;
        return 1;
    }
    QString openFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(const QString &, const QString &, const QString &) override { return {}; }
    int execModal(QDialog *) override { return 2; }
    QString last;
};

struct RunFigures
{
    double seconds = 0;
    double serverSeconds = 0;
    double checkSeconds = 0;    // inside the three checks, their server calls included
    zkimport::ImportOutcome outcome;
    QString report;
    std::map<QString, TimingTransport::Figure> calls;
};

// Runs one import on its own copy of the template database, so that settings stored by an earlier
// run cannot meet this one as duplicates. The caller must pass a new n each time: QFile::copy does
// not overwrite, and a repeated number would reuse the old database.
RunFigures runOnce(const QString &dbTemplate, QTemporaryDir &dir, const QString &workbook, bool moduleOnly, int n,
                   bool silent = false)
{
    const QString db = dir.filePath(QStringLiteral("run%1.db").arg(n));
    QFile::copy(dbTemplate, db);
    QFile::copy(QFileInfo(dbTemplate).absolutePath() + "/divrin-server.conf", dir.filePath("divrin-server.conf"));
    QString error;
    auto real = divrin::server::EmbeddedTransport::open(db, 1, &error);
    if (!real)
        qFatal("%s", qPrintable(error));
    auto timing = std::make_unique<TimingTransport>(std::move(real), moduleOnly);
    // Ownership goes to setTransport, so this plain pointer is the way to the figures; it is used
    // only before the transport is replaced with null below.
    TimingTransport *t = timing.get();
    if (!zkfa::setTransport(std::move(timing), &error))
        qFatal("%s", qPrintable(error));
    // Drops calls counted while the transport was being set, which leaves the import's own.
    t->figures.clear();

    Answers answers;
    zk::setInteractionHook(&answers);
    InstantChecks instant;
    TimedChecks timed;
    zkimport::HostImportUi hostUi([] {});
    zkimport::SilentImportUi silentUi;   // no window: what the wait window's progress costs is the difference
    // The cast gives both branches one type; the two classes would not convert to each other.
    zkimport::ImportUi &ui = silent ? static_cast<zkimport::ImportUi &>(silentUi) : hostUi;
    QElapsedTimer timer;
    timer.start();
    RunFigures r;
    r.outcome = zkimport::importSettingsFromFile(workbook, false, ui,
                                                 moduleOnly ? static_cast<zkimport::ServerChecks *>(&instant) : &timed);
    r.seconds = timer.nsecsElapsed() / 1e9;
    // Taken after the timer was read, so that the summing is not part of the measured time. In a
    // module-only run timed is not used and checkSeconds stays 0.
    r.serverSeconds = t->totalNs() / 1e9;
    r.checkSeconds = timed.ns / 1e9;
    r.report = silent ? silentUi.last : answers.last;
    r.calls = t->figures;
    // The hook points to a local object and must be cleared before it goes out of scope.
    zk::setInteractionHook(nullptr);
    zkfa::setTransport(nullptr);
    return r;
}

} // namespace

// Builds one template database, then takes three runs for each file format: the full import, one
// with instant checks and submission, and the same again without the wait window. Each run is
// compared by its time less what was spent in the real transport.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Zero, a negative number or text that is no number becomes one row.
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 65534;

    QTemporaryDir dir;
    qputenv("FUNDHOST_CONFIG", dir.filePath("fundhost.conf").toUtf8());
    const QString dbTemplate = dir.filePath(QStringLiteral("template/demo.db"));
    QDir().mkpath(dir.filePath("template"));
    QString error;
    // The directory is new, so this opening sets up the database that the runs copy. The returned
    // transport is destroyed at once and does not hold the file during the copying.
    if (!divrin::server::EmbeddedTransport::open(dbTemplate, 1, &error))
        qFatal("%s", qPrintable(error));

    std::printf("import of %d data rows (on given dates, %d books x %d securities), embedded server\n", rows,
                kBooks, kSecurities);
    int n = 0;
    for (const char *kind : {"xlsx", "xls"}) {
        const QString workbook = dir.filePath(QStringLiteral("import.%1").arg(QLatin1String(kind)));
        if (QLatin1String(kind) == QLatin1String("xlsx"))
            writeXlsx(workbook, rows);
        else
            writeXls(workbook, rows);

        const RunFigures full = runOnce(dbTemplate, dir, workbook, false, ++n);
        // Times are printed only if every row was accepted; an import that stopped early would
        // look fast.
        if (full.outcome.end != zkimport::ImportEnd::Normal || full.outcome.accepted != rows)
            qFatal("the import failed: %s", qPrintable(full.report));
        std::printf("\n.%s  end to end: %.2f s  (report: %s)\n", kind, full.seconds, qPrintable(full.report));
        std::printf("  inside the server: %.2f s\n", full.serverSeconds);
        for (const auto &[method, f] : full.calls)
            std::printf("    %-18s %7d calls  %8.3f s  %7.1f us/call\n", qPrintable(method), f.calls, f.ns / 1e9,
                        f.ns / 1e3 / std::max(1, f.calls));
        double checkServer = 0;
        // at() throws for a method that was not called, so this relies on the full run having made
        // all three checks. With 5 s inside the checks and 4 s of it in the server, the client
        // side is 1 s.
        for (const char *m : {"ZtbhIsNull", "ZtbhIsRight", "Divrin_CheckZqdm"})
            checkServer += full.calls.at(QString::fromLatin1(m)).ns / 1e9;
        std::printf("  module's own work (end to end less the server): %.2f s\n", full.seconds - full.serverSeconds);
        std::printf("    of which the client side of the check calls: %.2f s\n", full.checkSeconds - checkServer);

        const RunFigures own = runOnce(dbTemplate, dir, workbook, true, ++n);
        if (own.outcome.accepted != rows)
            qFatal("the module-only run failed: %s", qPrintable(own.report));
        std::printf("  module's own work (checks and submission answered at once): %.2f s\n",
                    own.seconds - own.serverSeconds);
        // Differs from the run before only in the user interface, so the gap between the two
        // printed times is the cost of the window.
        const RunFigures quiet = runOnce(dbTemplate, dir, workbook, true, ++n, true);
        std::printf("    the same without the wait window and its progress: %.2f s\n",
                    quiet.seconds - quiet.serverSeconds);
    }
    return 0;
}
