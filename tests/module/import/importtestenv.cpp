/*
 * Prepares workbooks for the import tests, runs the import against an embedded server and reads
 * back what arrived. The same rows can be written as xlsx or xls, so a test can expect equal
 * results from both. runImport() passes the file through the hook as the chosen one and records
 * how the wait form behaved; importedItems() then shows what was sent. The store helpers open the
 * session's database file directly, apart from the import's own calls.
 */
#include "importtestenv.h"

#include <QApplication>
#include <QFile>
#include <QTest>

#include <xlsxwriter.h>

#include "import/importaction.h"
#include "office/xlswriter.h"
#include "sqlitestore.h"
#include "store.h"
#include "zkfa/waitform.h"

namespace importtest {

namespace {

const char *const kTitles[] = {"账套编号", "证券类别", "证券代码", "是否转投", "转投模式", "转投日期"};

// The type of each QVariant decides the kind of cell. Types not listed, an invalid QVariant
// included, write nothing, which leaves an empty cell in the sheet.
void writeXlsx(const QString &path, const QList<Row> &rows)
{
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    QVERIFY(book);
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    lxw_format *dateFormat = workbook_add_format(book);
    format_set_num_format(dateFormat, "yyyy-mm-dd");
    lxw_format *timeFormat = workbook_add_format(book);
    format_set_num_format(timeFormat, "hh:mm");
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size(); ++c) {
            const QVariant &v = rows[r][c];
            switch (v.typeId()) {
            case QMetaType::QString:
                worksheet_write_string(sheet, r, c, v.toString().toUtf8().constData(), nullptr);
                break;
            case QMetaType::Int:
            case QMetaType::Double:
                worksheet_write_number(sheet, r, c, v.toDouble(), nullptr);
                break;
            case QMetaType::QDate: {
                const QDate d = v.toDate();
                lxw_datetime at{d.year(), d.month(), d.day(), 0, 0, 0};
                worksheet_write_datetime(sheet, r, c, &at, dateFormat);
                break;
            }
            case QMetaType::QTime: {
                const QTime t = v.toTime();
                // A time is stored as a fraction of a day: 12:00 is 43200000 / 86400000 = 0.5. The
                // number format makes it a time.
                worksheet_write_number(sheet, r, c, t.msecsSinceStartOfDay() / 86400000.0, timeFormat);
                break;
            }
            default: break;
            }
        }
    }
    // workbook_close() writes the file and frees the workbook with its sheets and formats, so none
    // of these pointers may be used afterwards.
    QCOMPARE(workbook_close(book), LXW_NO_ERROR);
}

void writeXls(const QString &path, const QList<Row> &rows)
{
    office::XlsWriter writer;
    const int sheet = writer.addSheet(QStringLiteral("Sheet1"));
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size(); ++c) {
            const QVariant &v = rows[r][c];
            switch (v.typeId()) {
            case QMetaType::QString: writer.setText(sheet, r, c, v.toString()); break;
            case QMetaType::Int:
            case QMetaType::Double: writer.setNumber(sheet, r, c, v.toDouble()); break;
            case QMetaType::QDate:
                // Serial days counted from 1899-12-30: 2024-06-30 becomes 45473.
                writer.setDate(sheet, r, c, double(QDate(1899, 12, 30).daysTo(v.toDate())));
                break;
            case QMetaType::QTime:
                writer.setDate(sheet, r, c, v.toTime().msecsSinceStartOfDay() / 86400000.0, QStringLiteral("hh:mm"));
                break;
            default: break;
            }
        }
    }
    QString error;
    QVERIFY2(writer.save(path, &error), qPrintable(error));
}

} // namespace

// Captures the screen state at the moment a message box appears. The wait text is read only while
// the wait form is visible.
void Hook::noteBox(Box &shown)
{
    shown.waitShown = zkfa::waitFormVisible();
    shown.busyCursor = QApplication::overrideCursor() != nullptr;
    if (shown.waitShown)
        shown.waitText = zkfa::waitFormText();
}

QString formatName(Format format)
{
    return format == Format::Xlsx ? QStringLiteral("xlsx") : QStringLiteral("xls");
}

// Returns the path so that the call can be passed straight on. It does so even if writing failed,
// since QVERIFY leaves just the writer function.
QString writeWorkbook(const QString &path, Format format, const QList<Row> &rows)
{
    if (format == Format::Xlsx)
        writeXlsx(path, rows);
    else
        writeXls(path, rows);
    return path;
}

Row titleRow()
{
    Row row;
    for (const char *title : kTitles)
        row << QString::fromUtf8(title);
    return row;
}

// A failed login ends the whole process, so no test continues without a session.
Env::Env(int user)
{
    QString error;
    if (!m_demo.login(user, &error))
        qFatal("embedded server: %s", qPrintable(error));
}

// Stores a committed setting directly, without import or review. The transaction is begun with
// true because it writes; the reading helpers below pass false.
void Env::addSetting(int ztbh, qint64 zqnm, int sfzt, int ztms, const QDate &date)
{
    using namespace divrin::server;
    auto store = SqliteStoreFactory(databasePath()).open();
    store->begin(true);
    SettingVersion v;
    v.bh = store->newSettingId();
    v.ztbh = ztbh;
    v.zqnm = zqnm;
    v.sfzt = sfzt;
    v.ztms = ztms;
    v.date = date;
    v.maker = QStringLiteral("1");
    v.sjc = QDateTime(QDate(2024, 5, 6), QTime(10, 0));
    store->putCommitted(v);
    store->commit();
}

// One text per version, such as 1/2/20240630; without a date it ends at the slash. Sorting makes
// comparisons independent of the store's order.
QStringList Env::settingsOf(int ztbh, qint64 zqnm) const
{
    using namespace divrin::server;
    auto store = SqliteStoreFactory(databasePath()).open();
    store->begin(false);
    QStringList result;
    for (const SettingVersion &v : store->versionsOf(ztbh, zqnm))
        result << QStringLiteral("%1/%2/%3").arg(v.sfzt).arg(v.ztms).arg(v.date.toString(QStringLiteral("yyyyMMdd")));
    store->commit();
    result.sort();
    return result;
}

int Env::settingCount() const
{
    using namespace divrin::server;
    auto store = SqliteStoreFactory(databasePath()).open();
    store->begin(false);
    int count = 0;
    // The listing is limited to the books in the scope, so all of them are entered first.
    ListScope scope;
    for (const Book &b : store->books())
        scope.books.push_back(b.ztbh);
    store->listVersions(scope, [&](const SettingRow &) { ++count; });
    store->commit();
    return count;
}

// Runs one import and records the wait form at the time of the reload; with several reloads the
// last one's values remain. leftOpen is true if the wait form or a busy cursor outlasts the
// import.
Env::Run Env::runImport(const QString &path, bool verifyOn)
{
    Run run;
    m_hook.chosenFile = path;
    run.outcome = zkimport::runSettingsImport(nullptr, verifyOn, [&run] {
        ++run.reloads;
        run.waitTextAtReload = zkfa::waitFormText();
        run.progressAtReload = zkfa::waitFormProgressValue();
        run.progressMaximumAtReload = zkfa::waitFormProgressMaximum();
    });
    run.leftOpen = zkfa::waitFormVisible() || QApplication::overrideCursor() != nullptr;
    return run;
}

QString Env::importedItems() const
{
    const QList<Call> calls = m_demo.transport().callsOf(QStringLiteral("Divrin_Import"));
    if (calls.isEmpty())
        return {};
    QString text = calls.last().parameters;
    if (!text.startsWith(QLatin1String("<Param >")) || !text.endsWith(QLatin1String("</Param>")))
        return QStringLiteral("malformed: ") + text;
    // Both tags are 8 characters long: of the 20 in "<Param ><a/></Param>" the 4 in the middle
    // remain.
    return text.mid(8, text.size() - 8 - 8);
}

// Valid for i from 0 to 3, the size of the code table; the numbers run from 10013 to 10016.
Security fund(int i)
{
    const char *const codes[] = {"002753", "003003", "004137", "004545"};
    return {10013 + i, QString::fromLatin1(codes[i]), QStringLiteral("4")};
}

// Numbers continue after the funds: product(0) is 10017 with code LC0001.
Security product(int i)
{
    return {10017 + i, QStringLiteral("LC000%1").arg(i + 1), QStringLiteral("11")};
}

} // namespace importtest
