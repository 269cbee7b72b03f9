// The Excel automation stand-in, driven the way the template download drives Excel.

#include <functional>

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "office/automation.h"
#include "office/excelapplication.h"
#include "office/xlsreader.h"
#include "oracles.h"

using office::OfficeError;

namespace {

// The Chinese sheet name and titles make the saved files exercise Unicode in both sheet names and
// cells.
const QString kSheet = QStringLiteral("红利转投资频率设置数据");
const QStringList kTitles = {QStringLiteral("账套编号"), QStringLiteral("证券类别"), QStringLiteral("证券代码"),
                             QStringLiteral("是否转投"), QStringLiteral("转投模式"), QStringLiteral("转投日期")};

class Automation : public ::testing::Test
{
protected:
    // Availability and settings are process-wide. Starting from the defaults keeps a test that
    // asks for, say, five sheets from changing what the next one sees.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        office::setAutomationAvailable(true);
        office::setAutomationSettings({});
    }
    // Runs even after an ASSERT has ended the test early, so changed settings do not leak out of
    // it.
    void TearDown() override
    {
        office::setAutomationAvailable(true);
        office::setAutomationSettings({});
    }
    QByteArray bytesOf(const QString &path)
    {
        QFile f(path);
        // A file that cannot be opened reads as empty instead of raising an error.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
};

QStringList sheetNames(office::Worksheets sheets)
{
    QStringList names;
    // Sheet indexes start at 1, as in Excel, hence the inclusive upper bound.
    for (int i = 1; i <= sheets.count(); ++i)
        names << sheets.item(i).name();
    return names;
}

// The template download's steps: a new workbook, a named sheet, six titles, the default sheets gone.
void writeTemplate(office::ExcelApplication &excel)
{
    // Has to come first, since worksheets() throws while no workbook is open.
    excel.workbooks().add();
    auto sheets = excel.worksheets();
    // The new sheet goes in before the active one, which is the first in a new workbook, so
    // item(1) below is the added sheet.
    sheets.add();
    excel.setVisible(false);
    sheets.item(1).setName(kSheet);
    // excel.cells works on the active sheet, so this decides where the titles land.
    excel.worksheets().item(kSheet).activate();
    for (int c = 0; c < kTitles.size(); ++c)
        excel.cells(1, c + 1).setValue(kTitles[c]);
    // The first name that is not found throws and ends the loop. With one default sheet, Sheet1 is
    // deleted and the lookup of Sheet2 breaks out; with three, all of them go. The data sheet
    // already exists by then, so the workbook never loses its last sheet, which would be refused.
    for (const QString &name : {QStringLiteral("Sheet1"), QStringLiteral("Sheet2"), QStringLiteral("Sheet3")}) {
        try {
            auto sheet = excel.worksheets().item(name);
            sheet.activate();
            sheet.deleteSheet();
        } catch (const OfficeError &) {
            break;
        }
    }
}

TEST_F(Automation, NewWorkbookHasTheConfiguredDefaultSheets)
{
    for (int count : {1, 3, 5}) {
        // A fresh application in each round starts without workbooks, which is why the count below
        // is 1 every time.
        office::setAutomationSettings({QStringLiteral("16.0"), count, {}});
        auto excel = office::createApplication(QStringLiteral("Excel.Application"));
        auto book = excel->workbooks().add();
        QStringList expected;
        for (int i = 1; i <= count; ++i)
            expected << QStringLiteral("Sheet%1").arg(i);
        EXPECT_EQ(sheetNames(book.worksheets()), expected);
        // A workbook that nobody has edited counts as saved although it has no file yet, and the
        // application starts out hidden.
        EXPECT_TRUE(book.saved());
        EXPECT_FALSE(excel->visible());
        EXPECT_EQ(excel->workbooks().count(), 1);
    }
}

// A start-up workbook template gives a new workbook its sheets, names Excel would refuse aside.
TEST_F(Automation, NewWorkbookTakesTheStartupTemplatesSheets)
{
    struct Case {
        QStringList startup;
        QStringList sheets;
    };
    // Names compare without case, so "A" clashes with "a". An empty name, one with a colon and one
    // of 32 characters, one over Excel's limit, are refused too. A refused name gives way to the
    // first free SheetN: the third case has four refusals and gets Sheet1 to Sheet4. In the last
    // case Sheet2 is already taken, and the refused name becomes Sheet1.
    const std::vector<Case> cases = {
        {{kSheet}, {kSheet}},
        {{QStringLiteral("数据"), QStringLiteral("Sheet1"), QStringLiteral("说明")},
         {QStringLiteral("数据"), QStringLiteral("Sheet1"), QStringLiteral("说明")}},
        {{QStringLiteral("a"), QStringLiteral("A"), QString(), QStringLiteral("x:y"), QString(32, QLatin1Char('n'))},
         {QStringLiteral("a"), QStringLiteral("Sheet1"), QStringLiteral("Sheet2"), QStringLiteral("Sheet3"),
          QStringLiteral("Sheet4")}},
        {{QStringLiteral("Sheet2"), QString()}, {QStringLiteral("Sheet2"), QStringLiteral("Sheet1")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.startup.join(QLatin1Char('|')).toStdString());
        office::AutomationSettings settings;
        settings.sheetsInNewWorkbook = 7;   // the template decides, not the count
        settings.startupSheetNames = c.startup;
        office::setAutomationSettings(settings);
        auto excel = office::createApplication(QStringLiteral("Excel.Application"));
        auto book = excel->workbooks().add();
        EXPECT_EQ(sheetNames(book.worksheets()), c.sheets);
        EXPECT_EQ(excel->worksheets().item(1).name(), c.sheets.first());   // the first is active
        // A cell that holds nothing reads as an invalid QVariant.
        EXPECT_EQ(excel->cells(1, 1).value(), QVariant());
        // Sheets added later still get free default names.
        const QString added = book.worksheets().add().name();
        EXPECT_TRUE(added.startsWith(QLatin1String("Sheet")));
        EXPECT_FALSE(c.sheets.contains(added, Qt::CaseInsensitive));
    }
}

TEST_F(Automation, TemplateSavedAs97To2003HoldsOnlyTheDataSheet)
{
    // With one default sheet writeTemplate leaves its deletion loop by an exception, with three it
    // runs to the end. The saved file must hold the same either way.
    for (int defaults : {1, 3}) {
        SCOPED_TRACE(defaults);
        office::setAutomationSettings({QStringLiteral("16.0"), defaults, {}});
        auto excel = office::createApplication(QStringLiteral("Excel.Application"));
        writeTemplate(*excel);
        EXPECT_EQ(sheetNames(excel->worksheets()), QStringList{kSheet});
        // The edits mark the workbook as unsaved, and a successful saveAs has to clear that mark.
        EXPECT_FALSE(excel->activeWorkbook().saved());
        const QString path = dir.filePath(QStringLiteral("模板%1.xls").arg(defaults));
        excel->workbooks().item(1).saveAs(path, office::xlExcel8);
        EXPECT_TRUE(excel->activeWorkbook().saved());
        excel->quit();

        // From here on the checks rest on the file alone, as the application has quit.
        QString error;
        EXPECT_EQ(office::XlsReader::sheetNames(path, &error), QStringList{kSheet});
        oracle::CollectSink sink;
        ASSERT_TRUE(office::XlsReader::read(path, QString(), {}, sink, &error)) << error.toStdString();
        // An exact count, so a leftover blank or stray cell would fail too. Excel's cell (1, c +
        // 1) is {0, c} in the reader's zero-based positions.
        ASSERT_EQ(sink.cells.size(), size_t(kTitles.size()));
        for (int c = 0; c < kTitles.size(); ++c)
            EXPECT_EQ(sink.cells.at({0, c}).text, kTitles[c]);
        // FreeXL reads the same file on its own, so a mistake shared by our writer and our reader
        // would still show.
        EXPECT_EQ(oracle::freexlSheetNames(path), QStringList{kSheet});
        const auto freexl = oracle::freexlCells(path);
        // The fatal form is needed because the optional is dereferenced right after.
        ASSERT_TRUE(freexl.has_value());
        ASSERT_EQ(freexl->size(), size_t(kTitles.size()));
        EXPECT_EQ(freexl->at({0, 5}).text, kTitles[5]);
    }
}

TEST_F(Automation, SaveAsFormatsAndTheVersionsDefault)
{
    struct Case {
        QString version;
        int format; // 0: the path alone
        bool xlsx;
    };
    // A format passed to saveAs decides by itself. With the path alone the version does: 11.0
    // writes the 97-2003 format, 12.0 and 16.0 write xlsx.
    const std::vector<Case> cases = {
        {QStringLiteral("16.0"), office::xlExcel8, false}, {QStringLiteral("16.0"), office::xlOpenXMLWorkbook, true},
        {QStringLiteral("11.0"), 0, false},                {QStringLiteral("12.0"), 0, true},
        {QStringLiteral("16.0"), 0, true},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.version.toStdString() << " format " << c.format);
        office::setAutomationSettings({c.version, 3, {}});
        // The ProgID is in lower case here, so its lookup must ignore case.
        auto excel = office::createApplication(QStringLiteral("excel.application"));
        EXPECT_EQ(excel->version(), c.version);
        auto book = excel->workbooks().add();
        excel->cells(2, 3).setValue(4.5);
        excel->cells(1, 1).setValue(kTitles[0]);
        // The path has no extension, so the format can come only from the argument or the version.
        const QString path = dir.filePath(QStringLiteral("saved%1").arg(n++));
        if (c.format)
            book.saveAs(path, c.format);
        else
            book.saveAs(path);
        const QByteArray bytes = bytesOf(path);
        // An xlsx file is a zip package and begins with the bytes PK 03 04, which tells it from a
        // 97-2003 file.
        EXPECT_EQ(bytes.startsWith("PK\x03\x04"), c.xlsx);
        EXPECT_EQ(office::XlsReader::looksLikeXls(path), !c.xlsx);
        if (!c.xlsx) {
            oracle::CollectSink sink;
            QString error;
            ASSERT_TRUE(office::XlsReader::read(path, QStringLiteral("Sheet1"), {}, sink, &error));
            // Cell (2, 3) counted from 1 is {1, 2} here. It was set before cell (1, 1), so cells
            // need not be filled in row order.
            EXPECT_EQ(sink.cells.at({1, 2}).number, 4.5);
            EXPECT_EQ(sink.cells.at({0, 0}).text, kTitles[0]);
        }
    }
}

TEST_F(Automation, XlsxOpensInOpenpyxl)
{
    QProcess probe;
    probe.start(QStringLiteral(ZK_PYTHON), {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
    // openpyxl may be absent from a machine, and that skips the test instead of failing it.
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        GTEST_SKIP() << "python3-openpyxl is not installed";
    auto excel = office::createApplication(QStringLiteral("Excel.Application"));
    writeTemplate(*excel);
    excel->cells(2, 1).setValue(20190101);
    excel->cells(2, 6).setValue(QDate(2019, 1, 1));
    const QString path = dir.filePath(QStringLiteral("t.xlsx"));
    excel->activeWorkbook().saveAs(path, office::xlOpenXMLWorkbook);
    QProcess p;
    // Standard output is switched to UTF-8 so that the Chinese titles do not depend on the locale.
    // The .date() call works only if F2 comes back as a date-time, so the date format of the cell
    // is checked along with its value.
    p.start(QStringLiteral(ZK_PYTHON),
            {QStringLiteral("-c"),
             QStringLiteral("import sys,openpyxl\nsys.stdout.reconfigure(encoding='utf-8')\n"
                            "wb=openpyxl.load_workbook(sys.argv[1])\nws=wb.worksheets[0]\n"
                            "print(wb.sheetnames, ws['A1'].value, ws['F1'].value, ws['A2'].value, ws['F2'].value.date())"),
             path});
    ASSERT_TRUE(p.waitForFinished(60000));
    // trimmed drops the line end that print adds. The number has to appear as 20190101, without a
    // ".0".
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
              QStringLiteral("['%1'] %2 %3 20190101 2019-01-01").arg(kSheet, kTitles[0], kTitles[5]))
        << p.readAllStandardError().toStdString();
}

TEST_F(Automation, CellValuesKeepTheirKind)
{
    auto excel = office::createApplication(QStringLiteral("Excel.Application"));
    excel->workbooks().add();
    const QDateTime when(QDate(2019, 1, 1), QTime(12, 30));
    const std::vector<QVariant> values = {QVariant(4), QVariant(4.5), QVariant(QStringLiteral("文本")), QVariant(true),
                                          QVariant(QDate(2019, 1, 1)), QVariant(when)};
    // values[i] goes to row i + 1, so row 7 stays untouched for the empty-cell check below.
    for (int i = 0; i < int(values.size()); ++i)
        excel->cells(i + 1, 1).setValue(values[size_t(i)]);
    EXPECT_EQ(excel->cells(1, 1).value(), QVariant(4.0));
    EXPECT_EQ(excel->cells(2, 1).value(), QVariant(4.5));
    EXPECT_EQ(excel->cells(3, 1).value(), QVariant(QStringLiteral("文本")));
    EXPECT_EQ(excel->cells(4, 1).value(), QVariant(true));
    // The date is compared through toDateTime, so it may come back as a date-time at midnight.
    EXPECT_EQ(excel->cells(5, 1).value().toDateTime().date(), QDate(2019, 1, 1));
    EXPECT_EQ(excel->cells(6, 1).value().toDateTime().time(), QTime(12, 30));
    EXPECT_FALSE(excel->cells(7, 1).value().isValid());
    // Storing an empty string clears the cell: it then reads as invalid, just like one never
    // written.
    excel->cells(3, 1).setValue(QString());
    EXPECT_FALSE(excel->cells(3, 1).value().isValid());

    // The dates survive the file: our reader gives the same OLE dates back.
    const QString path = dir.filePath(QStringLiteral("values.xls"));
    excel->activeWorkbook().saveAs(path, office::xlExcel8);
    oracle::CollectSink sink;
    QString error;
    ASSERT_TRUE(office::XlsReader::read(path, QString(), {}, sink, &error));
    // The file stores a date as a plain number, and the cell's number format is what marks it as a
    // date. Losing the format on saving would fail here even with the right number.
    EXPECT_EQ(int(sink.cells.at({4, 0}).type), int(office::CellType::Date));
    EXPECT_EQ(sink.cells.at({4, 0}).number, 43466.0);
    // 2019-01-01 is day 43466, and 12:30 adds 12.5 / 24 of a day, about 0.5208.
    EXPECT_DOUBLE_EQ(sink.cells.at({5, 0}).number, 43466.0 + 12.5 / 24);
}

TEST_F(Automation, AddInsertsBeforeTheActiveSheetAndDeleteMovesOn)
{
    auto excel = office::createApplication(QStringLiteral("Excel.Application"));
    auto book = excel->workbooks().add();
    auto sheets = book.worksheets();
    // Makes Sheet2 the insertion point, so the new sheet lands between Sheet1 and Sheet2.
    sheets.item(2).activate();
    auto added = sheets.add();
    EXPECT_EQ(added.name(), QStringLiteral("Sheet4"));
    EXPECT_EQ(sheetNames(sheets), (QStringList{QStringLiteral("Sheet1"), QStringLiteral("Sheet4"),
                                               QStringLiteral("Sheet2"), QStringLiteral("Sheet3")}));
    // The added sheet has become the active one, so a write through the application must show up
    // through its own handle.
    excel->cells(1, 1).setValue(QStringLiteral("on the new sheet"));
    EXPECT_EQ(added.cells(1, 1).value().toString(), QStringLiteral("on the new sheet"));
    // Deleting the active sheet activates the one that followed it, Sheet2, which therefore takes
    // the next write. It is looked up below as "sheet2" because names match without case.
    added.deleteSheet();
    excel->cells(1, 1).setValue(QStringLiteral("next"));
    EXPECT_EQ(sheets.item(QStringLiteral("sheet2")).cells(1, 1).value().toString(), QStringLiteral("next"));
    // The handle outlives its sheet, but using it must throw instead of reaching a neighbour that
    // moved into its place.
    EXPECT_THROW(added.name(), OfficeError);
}

TEST_F(Automation, FailuresThrowWithAText)
{
    auto excel = office::createApplication(QStringLiteral("Excel.Application"));
    EXPECT_THROW(excel->worksheets(), OfficeError); // no workbook yet
    auto book = excel->workbooks().add();
    auto sheets = book.worksheets();
    // The lambdas capture by reference and run in the loop below, while excel, book and sheets
    // still exist. The workbook has three sheets, so 4 is the first index past the end, and with
    // one workbook open 2 is too. "SHEET2" clashes with Sheet2 because case is ignored.
    const std::vector<std::pair<const char *, std::function<void()>>> cases = {
        {"index 0", [&] { sheets.item(0); }},
        {"index past the end", [&] { sheets.item(4); }},
        {"unknown name", [&] { sheets.item(QStringLiteral("nope")); }},
        {"workbook index", [&] { excel->workbooks().item(2); }},
        {"duplicate name", [&] { sheets.item(1).setName(QStringLiteral("SHEET2")); }},
        {"bad character", [&] { sheets.item(1).setName(QStringLiteral("a:b")); }},
        {"cell row 0", [&] { excel->cells(0, 1); }},
        {"unknown format", [&] { book.saveAs(dir.filePath(QStringLiteral("x")), 99); }},
        {"missing folder", [&] { book.saveAs(dir.filePath(QStringLiteral("no/such/x.xls")), office::xlExcel8); }},
        {"bad progid", [&] { office::createApplication(QStringLiteral("Word.Application")); }},
    };
    for (const auto &[what, call] : cases) {
        // Caught by hand instead of with EXPECT_THROW, because the message has to be looked at as
        // well.
        try {
            call();
            ADD_FAILURE() << what << ": no error";
        } catch (const OfficeError &e) {
            EXPECT_FALSE(e.message().isEmpty()) << what;
        }
    }
    // The last sheet cannot go.
    sheets.item(3).deleteSheet();
    // Deleting from the end leaves the lower indexes where they were, so item(1) is then the one
    // sheet left. The count afterwards shows that the refused deletion removed nothing.
    sheets.item(2).deleteSheet();
    EXPECT_THROW(sheets.item(1).deleteSheet(), OfficeError);
    EXPECT_EQ(sheets.count(), 1);
}

TEST_F(Automation, A97To2003SaveThatCannotHoldTheSheetKeepsTheOldFile)
{
    const QString path = dir.filePath(QStringLiteral("old.xls"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("previous contents");
    // Closing flushes the contents to disk and releases the file before the save tries to use the
    // same path.
    old.close();
    auto excel = office::createApplication(QStringLiteral("Excel.Application"));
    auto book = excel->workbooks().add();
    // The 97-2003 format ends at row 65536, so row 70000 has no place in it.
    excel->cells(70000, 1).setValue(1);
    EXPECT_THROW(book.saveAs(path, office::xlExcel8), OfficeError);
    // The old bytes must be intact, so a save may not truncate its target before it is known to
    // succeed. The workbook also stays marked as unsaved, since its edits reached no file.
    EXPECT_EQ(bytesOf(path), QByteArray("previous contents"));
    EXPECT_FALSE(book.saved());
}

TEST_F(Automation, ClosedAndQuitObjectsAreGone)
{
    auto excel = office::createApplication(QStringLiteral("Excel.Application"));
    auto book = excel->workbooks().add();
    auto sheet = book.worksheets().item(1);
    // In Excel this mark keeps closing from asking about unsaved changes.
    excel->activeWorkbook().setSaved(true);
    excel->workbooks().close();
    // The application outlives its workbooks and reports none, while the book and sheet handles
    // taken earlier throw when used.
    EXPECT_EQ(excel->workbooks().count(), 0);
    EXPECT_THROW(sheet.cells(1, 1).value(), OfficeError);
    EXPECT_THROW(book.saved(), OfficeError);
    excel->quit();
    // After quit the application object itself is dead, so even asking for its version throws.
    EXPECT_THROW(excel->version(), OfficeError);
    EXPECT_THROW(excel->workbooks(), OfficeError);
}

TEST_F(Automation, UnavailableAutomationCannotBeCreated)
{
    office::setAutomationAvailable(false);
    EXPECT_THROW(office::createApplication(QStringLiteral("Excel.Application")), OfficeError);
    // Switched on again so that the failures below can come only from the environment variable,
    // which alone is enough to disable automation.
    office::setAutomationAvailable(true);
    qputenv("ZK_OFFICE_AUTOMATION", "0");
    EXPECT_FALSE(office::automationAvailable());
    EXPECT_THROW(office::createApplication(QStringLiteral("Excel.Application")), OfficeError);
    // TearDown does not restore the environment, so leaving the variable set would stop later
    // tests in this process from creating an application. The final check also shows that the
    // variable is read anew and not remembered from the calls above.
    qunsetenv("ZK_OFFICE_AUTOMATION");
    EXPECT_NO_THROW(office::createApplication(QStringLiteral("Excel.Application")));
}

} // namespace
