/*
 * Checks the rows of a settings workbook against the server and the settings already known, then
 * sends the accepted ones in a single call, or, in check mode, only collects the problems. Both
 * public functions build one ImportRun and call run() once. The existing settings are loaded
 * first, then the workbook; the row loop then tests each row and adds the accepted ones to the
 * known settings, so later rows are compared with them too. A non-null m_check switches the mode.
 * Failures before the wait window opens end as BeforeReading, later ones as Failed.
 */
#include "import/settingsimport.h"

#include <exception>
#include <memory>
#include <set>

#include "data/dataerror.h"
#include "data/formatsettings.h"
#include "data/recordset.h"
#include "import/cellreader.h"
#include "import/existingsettings.h"
#include "import/importitems.h"
#include "import/importrow.h"
#include "import/importui.h"
#include "import/knownsettings.h"
#include "import/rowchecks.h"
#include "import/serverchecks.h"
#include "sysparam/zkPubUtils.h"
#include "zkfa/bussinessmethod.h"

namespace zkimport {

namespace {

const QString kCaption = QStringLiteral("导入红利再投资频率设置");

// A DataError gives its own message; the what() text of other exceptions is taken as UTF-8.
QString errorText(const std::exception &e)
{
    if (const auto *dataError = dynamic_cast<const data::DataError *>(&e))
        return dataError->message();
    return QString::fromUtf8(e.what());
}

const QString kCheckCaption = QStringLiteral("检查导入文件");

// One run of the import from the chosen file to its end; or, with a check result to fill, the
// check of the file: every row through the same checks, nothing submitted.
class ImportRun
{
public:
    // ui, checks and check are kept by reference or pointer, so they must outlive the run.
    ImportRun(const QString &fileName, bool verifyOn, ImportUi &ui, ServerChecks &checks,
              ImportCheckResult *check = nullptr)
        : m_fileName(fileName), m_verify(verifyOn ? QStringLiteral("1") : QStringLiteral("0")), m_ui(ui),
          m_checks(checks), m_check(check)
    {
    }

    ImportOutcome run()
    {
        // Step 2: the settings' dates and date cells read as yyyy/M/d from here on, for good.
        data::FormatSettings::setShortDateFormat(QStringLiteral("yyyy/M/d"));
        data::FormatSettings::setDateSeparator(QLatin1Char('/'));

        try {
            // The workbook is not opened if the settings fail to load. No wait window is up yet,
            // so these exits must not go through endWait().
            if (!loadExisting() || !readWorkbook())
                return finish(ImportEnd::BeforeReading);
        } catch (const std::exception &e) {
            m_known.clear();
            m_ui.message(errorText(e), {}, zk::MbIconStop);
            return finish(ImportEnd::BeforeReading);
        }

        m_ui.beginWait(m_check ? QStringLiteral("检查导入文件开始，请稍候...")
                               : QStringLiteral("读取红利再投资频率设置开始，请稍候..."));
        ImportEnd end = ImportEnd::Failed;
        QString unexpected;
        try {
            // If this throws, end keeps its initial Failed, while m_accepted holds the rows passed
            // so far.
            end = checkAndSubmit();
        } catch (const std::exception &e) {
            unexpected = errorText(e);
        } catch (...) {
            unexpected = QStringLiteral("导入时发生未知错误");
        }
        // The closing steps, on every way out once the wait window is up.
        m_known.clear();
        m_ui.endWait();
        // Tests for null, not empty: an exception whose text is empty but not null still gets its
        // message box.
        if (!unexpected.isNull())
            m_ui.message(unexpected, {}, zk::MbIconStop);
        return finish(end);
    }

private:
    bool loadExisting()
    {
        QString error;
        if (loadKnownSettings(m_verify, m_known, error))
            return true;
        if (!error.isEmpty())
            m_ui.message(error, kCaption, zk::MbIconWarning);
        m_known.clear();
        return false;
    }

    bool readWorkbook()
    {
        QString error;
        // A successful read that leaves no recordset counts as a failure too.
        if (ReadExcelToRecordset(QString::fromLatin1(kImportQuery), m_fileName, false, m_records, error)
            && m_records)
            return withinRowLimit();
        if (!error.isEmpty())
            m_ui.message(error, QStringLiteral("导入数据"), zk::MbIconWarning);
        m_known.clear();
        return false;
    }

    // The query's range ends at the limit, so a sheet that fills it may go on beyond: its rows
    // are counted, and a longer sheet is refused rather than cut short without a word.
    bool withinRowLimit()
    {
        // The title row counts here: 65534 records cannot have filled the range, while 65535 may
        // mean that more rows follow. In the second count 65535 still passes and 65536 is refused.
        if (m_records->recordCount() < kImportRowLimit)
            return true;
        std::shared_ptr<data::Recordset> columnA;
        QString error;
        if (!ReadExcelToRecordset(QString::fromLatin1(kRowCountQuery), m_fileName, false, columnA, error) || !columnA
            || columnA->recordCount() <= kImportRowLimit)
            return true;
        m_ui.message(QStringLiteral("文件%1的工作表共有%2行，超过了导入的上限%3行（含标题行），没有导入任何数据。")
                         .arg(m_fileName)
                         .arg(columnA->recordCount())
                         .arg(kImportRowLimit),
                     kCaption, zk::MbIconWarning);
        m_records.reset();
        m_known.clear();
        return false;
    }

    ImportEnd checkAndSubmit()
    {
        // The title is row 1 and the loop increments first, so the first data row is reported as
        // row 2, as the sheet numbers it.
        int rowNumber = 1;
        m_accepted = 0;
        m_items.clear();
        data::Recordset &records = *m_records;
        records.moveFirst();
        if (!records.eof())
            records.moveNext();
        const int recordCount = records.recordCount();
        m_dataRows = recordCount - 1;
        if (recordCount <= 1) {
            m_ui.message(m_fileName + QStringLiteral("文件没有数据！"), {}, zk::MbOk);
            // An import of a workbook without data still reloads the list; a check does neither
            // that nor the retitling, and its result has no rows.
            return m_check ? ImportEnd::Normal : normalEnd();
        }

        // The check asks the server once for the whole workbook.
        PrefetchedServerChecks prefetched;
        ServerChecks *checks = &m_checks;
        if (m_check) {
            QString error;
            if (!prefetchChecks(records, prefetched, error)) {
                if (!error.isEmpty())
                    m_ui.message(error, kCheckCaption, zk::MbIconWarning);
                return ImportEnd::Failed;
            }
            checks = &prefetched;
            // Shares the recordset with the result, so the rows outlive this run; after a failed
            // prefetch they stay unset.
            m_check->rows = m_records;
        }

        ImportRow row;
        // Starts again from the top because the prefetch leaves the cursor at the end; the extra
        // moveNext() steps over the title.
        for (records.moveFirst(), records.moveNext(); !records.eof(); records.moveNext()) {
            ++rowNumber;
            m_ui.progress(rowNumber - 1, m_dataRows);
            // A row with a null column A is skipped after it was numbered and shown as progress,
            // so the numbers of later rows still match the sheet.
            if (records.fieldCount() > 0 && records.value(0).isNull())
                continue;
            int column = -1;
            QString problem = checkImportRow(records, rowNumber, *checks, row, &column);
            if (problem.isEmpty()) {
                // Runs only for a row that passed the checks. A duplicate concerns the whole row,
                // hence the column goes back to -1.
                problem = m_known.duplicateMessage(row, rowNumber);
                column = -1;
            }
            if (!problem.isEmpty()) {
                if (m_check) {
                    m_check->problems.push_back(ImportProblem{rowNumber, column, problem});
                    continue;
                }
                m_ui.message(problem, kCaption, zk::MbIconWarning);
                // The first problem ends the import before anything is sent: with rows 2 to 4 good
                // and row 5 bad, the outcome is Failed with 3 accepted and none submitted.
                return ImportEnd::Failed;
            }
            ++m_accepted;
            m_known.appendRow(row);
            if (!m_check)
                appendImportItem(m_items, row, m_verify);
        }
        return m_check ? ImportEnd::Normal : submit();
    }

    // Every account book of column A and every code of column C with a category of column B
    // that the row checks could ask about, each once, in one call.
    bool prefetchChecks(data::Recordset &records, PrefetchedServerChecks &prefetched, QString &error)
    {
        // The vectors keep the order of first appearance; the sets only filter repeats.
        std::vector<QString> books;
        std::vector<std::pair<QString, QString>> securities;
        std::set<QString> seenBooks;
        std::set<std::pair<QString, QString>> seenSecurities;
        for (records.moveFirst(), records.moveNext(); !records.eof(); records.moveNext()) {
            if (records.fieldCount() > 0 && records.value(0).isNull())
                continue;
            const auto ztbh = readCellText(records, 0);
            if (ztbh && seenBooks.insert(*ztbh).second)
                books.push_back(*ztbh);
            const auto zqlb = readCellText(records, 1);
            const auto zqdm = readCellText(records, 2);
            // Must cover each question the row checks can ask, because the prefetched answers
            // refuse one that was not sent. The insert stands last, so only a usable pair is
            // recorded; code X with "4" twice and "11" once gives two questions.
            if (zqlb && zqdm && (*zqlb == QLatin1String("4") || *zqlb == QLatin1String("11"))
                && seenSecurities.insert({*zqdm, *zqlb}).second)
                securities.emplace_back(*zqdm, *zqlb);
        }
        return prefetched.fetch(books, securities, error);
    }

    ImportEnd submit()
    {
        // Happens when column A is null in each data row: the list is reloaded without a
        // submission or a report.
        if (m_items.isEmpty())
            return normalEnd();
        m_ui.retitleWait(QStringLiteral("导入红利再投资频率设置开始，请稍候..."));
        // The rows are checked; the server's transaction takes its own time.
        m_ui.stage(QStringLiteral("正在提交%1条记录…").arg(m_accepted));
        data::Variant reply;
        QString error;
        const int result = BussinessMethod(QStringLiteral("Divrin_Import"), importParameterText(m_items), reply, error);
        m_ui.stage({});
        // Only a negative result is a failure; zero counts as success.
        if (result < 0) {
            if (!error.isEmpty())
                m_ui.message(error, kCaption, zk::MbIconWarning);
            return ImportEnd::Failed;
        }
        // The first number includes the skipped rows: 10 data rows, 2 of them with a null column
        // A, report 10 and 8.
        m_ui.message(QStringLiteral("文件中共有%1条记录，成功导入%2条记录").arg(m_dataRows).arg(m_accepted), kCaption,
                     zk::MbIconInformation);
        return normalEnd();
    }

    // Runs while the wait window is still up, so its new title shows during the reload; run()
    // closes it afterwards.
    ImportEnd normalEnd()
    {
        m_ui.retitleWait(QStringLiteral("数据导入完成!"));
        m_ui.reload();
        return ImportEnd::Normal;
    }

    ImportOutcome finish(ImportEnd end) const
    {
        // A workbook without even a title row makes m_dataRows 0 - 1 = -1, which is reported as 0.
        return ImportOutcome{end, std::max(m_dataRows, 0), m_accepted};
    }

    QString m_fileName;
    QString m_verify;
    ImportUi &m_ui;
    ServerChecks &m_checks;
    ImportCheckResult *m_check;
    // Holds the existing settings, then the accepted rows; emptied on each way out of run().
    KnownSettings m_known;
    std::shared_ptr<data::Recordset> m_records;
    QString m_items;
    int m_dataRows = 0;
    int m_accepted = 0;
};

} // namespace

ImportOutcome importSettingsFromFile(const QString &fileName, bool verifyOn, ImportUi &ui, ServerChecks *checks)
{
    BusinessServerChecks business;
    CachedServerChecks cached(business);
    // Only the default checks are cached; a caller's own are asked for each row. The run refers to
    // both objects above, so they are declared before it.
    ImportRun run(fileName, verifyOn, ui, checks ? *checks : cached);
    return run.run();
}

ImportCheckResult checkImportFile(const QString &fileName, bool verifyOn, ImportUi &ui)
{
    ImportCheckResult result;
    // Only fills the constructor's reference: in check mode the rows are answered from the
    // prefetched reply.
    BusinessServerChecks unused;
    ImportRun run(fileName, verifyOn, ui, unused, &result);
    result.outcome = run.run();
    return result;
}

} // namespace zkimport
