// The course of an import from the file dialog to its end: the dialog, the date format, the
// existing settings, the reading, the wait window and its progress, the submission and its
// report, and how every way out ends (messages, reload or none, nothing sent on a failure).

#include <QApplication>
#include <QTest>

#include "data/adoxml.h"
#include "data/formatsettings.h"
#include "data/recordset.h"
#include "import/importaction.h"
#include "importtestenv.h"
#include "zkfa/waitform.h"

using namespace importtest;

// QTest can carry a reply through a data table column and QFETCH only when the type is known to
// the meta-type system.
Q_DECLARE_METATYPE(zkfa::CallReply)

namespace {

// Messages about rows and about the submission carry this caption. A file that cannot be read is
// reported under another one, and a failed value conversion under none.
const QString kCaption = QStringLiteral("导入红利再投资频率设置");

// The date is plain number addition, so it stays a real day only for i from 0 to 30: 20200101 + 30
// is 20200131.
Row validRow(int i)
{
    // Distinct dates keep every row apart from the others.
    return {1, 4, fund(0).zqdm, 1, 2, 20200101 + i};
}

QList<Row> validRows(int count)
{
    // The title comes first, so rows[k] is sheet row k + 1. The tests that damage a single row
    // depend on this.
    QList<Row> rows{titleRow()};
    for (int i = 0; i < count; ++i)
        rows << validRow(i);
    return rows;
}

// A reply of one row of text fields, as the server writes it.
zkfa::CallReply rowset(const QStringList &fields, const QStringList &values)
{
    // Fields and values pair up by position. Everything is declared as text, so a value such as
    // "many" or "2024-13-45" travels intact and fails only when the import converts it.
    std::vector<data::FieldDef> defs;
    for (const QString &f : fields)
        defs.push_back({f, data::FieldType::Text});
    data::Recordset rs(std::move(defs));
    std::vector<data::Variant> row(values.begin(), values.end());
    rs.appendRow(std::move(row));
    return {1, {}, data::AdoXml::write(rs)};
}

} // namespace

// Each test writes a workbook, lets Env::runImport hand its path to the file dialog, and then
// compares what was left behind: the boxes, the recorded calls, the stored settings and the state
// at the reload. The outcome's end tells how far the import got, and a reload is expected only
// with a normal end.
class TstImportRun : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Env::initProgram(); }

    // A sheet longer than the import takes is refused as a whole, naming the limit and the rows
    // found, rather than cut short without a word.
    void aSheetOfMoreThan65535RowsIsRefused_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("rows");
        // The counts include the title row. An .xls sheet cannot hold more than 65536 rows, just
        // one above the limit, so the longer case exists only as .xlsx.
        QTest::newRow("xlsx, 70000 rows") << int(Format::Xlsx) << 70000;
        QTest::newRow("xls, 65536 rows") << int(Format::Xls) << 65536;
    }
    void aSheetOfMoreThan65535RowsIsRefused()
    {
        QFETCH(int, format);
        QFETCH(int, rows);
        Env env;
        QList<Row> sheet{titleRow()};
        // Starting at 1 leaves room for the title. The rows are all alike, yet no duplicate is
        // reported, because the length is refused before any row is checked.
        for (int i = 1; i < rows; ++i)
            sheet << Row{1, 4, fund(0).zqdm, 0};
        const QString path = writeWorkbook(env.filePath("long." + formatName(Format(format))), Format(format), sheet);
        const int before = env.settingCount();
        const Env::Run run = env.runImport(path);
        QCOMPARE(env.hook().boxes,
                 box(QStringLiteral("文件%1的工作表共有%2行，超过了导入的上限65535行（含标题行），没有导入任何数据。")
                         .arg(path).arg(rows),
                     kCaption, 48));
        // The import stops before it takes any row, so the limit counts as a failure to read and
        // not as a failed import.
        QCOMPARE(int(run.outcome.end), int(zkimport::ImportEnd::BeforeReading));
        QVERIFY(env.transport().callsOf("Divrin_Import").isEmpty());
        QCOMPARE(env.settingCount(), before);
        QVERIFY(!run.leftOpen);
    }

    void dialogAndCancel()
    {
        Env env;
        // These settings are static and outlive the test, so an unusual format makes any change
        // visible. The import at the end of the test leaves the regular format behind for the
        // tests that follow.
        data::FormatSettings::setShortDateFormat(QStringLiteral("dd.MM.yyyy"));
        data::FormatSettings::setDateSeparator(QLatin1Char('.'));
        const Env::Run run = env.runImport({});
        QCOMPARE(run.outcome.end, zkimport::ImportEnd::Cancelled);
        QCOMPARE(env.hook().dialogs.size(), 1);
        QCOMPARE(env.hook().dialogs[0].caption, QStringLiteral("选择数据文件"));
        QCOMPARE(env.hook().dialogs[0].filter, QStringLiteral("Excel 工作簿 (*.xls *.xlsx)"));
        // Nothing else happened, not even the date format.
        QVERIFY(env.transport().calls.isEmpty());
        QVERIFY(env.hook().boxes.isEmpty());
        QCOMPARE(data::FormatSettings::shortDateFormat(), QStringLiteral("dd.MM.yyyy"));
        QCOMPARE(data::FormatSettings::dateSeparator(), QLatin1Char('.'));

        // A chosen file sets the format for good, however the import ends.
        env.runImport(env.filePath("missing.xlsx"));
        // The file was never written, so this import cannot succeed, and still the format has
        // changed: it is set as soon as a file is chosen.
        QCOMPARE(data::FormatSettings::shortDateFormat(), QStringLiteral("yyyy/M/d"));
        QCOMPARE(data::FormatSettings::dateSeparator(), QLatin1Char('/'));
    }

    void titleRowAlone()
    {
        for (const Format format : {Format::Xlsx, Format::Xls}) {
            Env env;
            const QString path = writeWorkbook(env.filePath("title." + formatName(format)), format, {titleRow()});
            const Env::Run run = env.runImport(path);
            // This message has no caption and no flags, unlike the reports on rows.
            QCOMPARE(env.hook().boxes, box(path + QStringLiteral("文件没有数据！"), QString(), 0));
            // The window still carries the reading title, because the title changes only when the
            // import of rows begins.
            QCOMPARE(env.hook().boxes[0].waitText, QStringLiteral("读取红利再投资频率设置开始，请稍候..."));
            QVERIFY(env.transport().callsOf("Divrin_Import").isEmpty());
            // A sheet without data is a normal end, so the list reloads although nothing was sent.
            QCOMPARE(run.reloads, 1);
            QCOMPARE(run.waitTextAtReload, QStringLiteral("数据导入完成!"));
            QCOMPARE(run.outcome.end, zkimport::ImportEnd::Normal);
            QVERIFY(!run.leftOpen);
        }
    }

    // Ten data rows of which two have an empty column A: those are skipped without a message
    // but counted, and the row numbers still count them.
    void skippedRowsAreCounted()
    {
        for (const Format format : {Format::Xlsx, Format::Xls}) {
            Env env;
            QList<Row> rows = validRows(10);
            // Index 3 is sheet row 4, dated 20200103, and index 6 is sheet row 7. The first of
            // them is why the expected items below jump from 20200102 to 20200104.
            rows[3][0] = QVariant();
            rows[6][0] = QVariant();
            const QString path = writeWorkbook(env.filePath("ten." + formatName(format)), format, rows);
            const Env::Run run = env.runImport(path, true);
            QCOMPARE(env.hook().boxes,
                     box(QStringLiteral("文件中共有10条记录，成功导入8条记录"), kCaption, 64));
            QVERIFY(env.hook().boxes[0].waitShown);
            QCOMPARE(run.outcome.accepted, 8);
            QCOMPARE(run.outcome.records, 10);
            QCOMPARE(run.reloads, 1);
            QCOMPARE(run.waitTextAtReload, QStringLiteral("数据导入完成!"));
            // The bar advances for skipped rows too, so it reaches ten although only eight rows
            // were accepted.
            QCOMPARE(run.progressAtReload, 10);
            QCOMPARE(run.progressMaximumAtReload, 10);
            QCOMPARE(env.transport().callsOf("Divrin_CheckZqdm").size(), 1);   // one code, asked once
            QCOMPARE(env.settingsOf(1, fund(0).zqnm).size(), 8);
            // Verify from the list screen's switch, in the request and every item.
            QCOMPARE(env.transport().callsOf("Divrin_List_Excel").value(0).parameters,
                     QStringLiteral("<Param Verify=\"1\" ztbh=\"0\" sclb=\"3\"/>"));
            QCOMPARE(env.importedItems().count(QStringLiteral("Verify=\"1\"/>")), 8);
            // Items keep the order of the sheet and carry the internal code that was looked up for
            // the security code in the workbook.
            QVERIFY(env.importedItems().startsWith(QStringLiteral(
                "<Item ztbh=\"1\" zqnm=\"10013\" sfzt=\"1\" ztms=\"2\" ztrq=\"20200101\" Verify=\"1\"/>"
                "<Item ztbh=\"1\" zqnm=\"10013\" sfzt=\"1\" ztms=\"2\" ztrq=\"20200102\" Verify=\"1\"/>"
                "<Item ztbh=\"1\" zqnm=\"10013\" sfzt=\"1\" ztms=\"2\" ztrq=\"20200104\" Verify=\"1\"/>")));

            // A failure on a later row still names its place counting the skipped rows.
            Env again;
            // Index 9 is sheet row 10. If the two skipped rows were left out of the count, the
            // message would name row 8.
            rows[9] = Row{1, 7, fund(0).zqdm, 0};
            again.runImport(writeWorkbook(again.filePath("later." + formatName(format)), format, rows));
            QCOMPARE(again.hook().boxes.value(0).text,
                     QStringLiteral("第10行【证券类别】内容只能为4（基金），11理财产品"));
        }
    }

    void allRowsSkipped()
    {
        Env env;
        // The second row also has a wrong category and lacks its other cells, but the empty column
        // A skips it before anything else is checked.
        const QString path = writeWorkbook(env.filePath("blank.xlsx"), Format::Xlsx,
                                           {titleRow(), {QVariant(), 4, fund(0).zqdm, 0}, {QVariant(), 7}});
        const Env::Run run = env.runImport(path);
        // Unlike a sheet with a title alone, one whose rows are all skipped ends without any
        // message, though the list still reloads.
        QVERIFY(env.hook().boxes.isEmpty());
        QVERIFY(env.transport().callsOf("Divrin_Import").isEmpty());
        QCOMPARE(run.reloads, 1);
        QCOMPARE(run.waitTextAtReload, QStringLiteral("数据导入完成!"));
        QVERIFY(!run.leftOpen);
    }

    void failureOnRowSevenImportsNothing()
    {
        Env env;
        QList<Row> rows = validRows(8);
        // Index 6 is sheet row 7. Rows 2 to 6 before it are sound, so an import that sent rows as
        // it went would leave some of them stored.
        rows[6] = Row{1, 4, fund(0).zqdm, 5};
        const int before = env.settingCount();
        const Env::Run run = env.runImport(writeWorkbook(env.filePath("seven.xls"), Format::Xls, rows));
        QCOMPARE(env.hook().boxes, box(QStringLiteral("第7行【是否转投】格式错误，只能为0或1"), kCaption, 48));
        // Rows are submitted together after all have passed, so one bad row keeps the sound ones
        // back as well.
        QVERIFY(env.transport().callsOf("Divrin_Import").isEmpty());
        QCOMPARE(env.transport().callsOf("Divrin_CheckZqdm").size(), 1);   // one code, asked once
        QCOMPARE(env.settingCount(), before);
        QCOMPARE(run.reloads, 0);
        QVERIFY(!run.leftOpen);
    }

    void unreadableFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("name");
        // The contents do not match the extension in various ways: plain text, a zip or compound
        // file signature followed by junk, and nothing at all.
        QTest::newRow("text file") << QByteArray("账套编号,证券类别\n1,4\n") << "plain.xlsx";
        QTest::newRow("broken zip") << QByteArray("PK\x03\x04 broken") << "broken.xlsx";
        QTest::newRow("broken compound file") << QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(100, 'x')
                                              << "broken.xls";
        QTest::newRow("empty file") << QByteArray() << "empty.xls";
    }

    void unreadableFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, name);
        Env env;
        QFile file(env.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        const Env::Run run = env.runImport(file.fileName());
        QCOMPARE(env.hook().boxes.size(), 1);
        QCOMPARE(env.hook().boxes[0].caption, QStringLiteral("导入数据"));
        QCOMPARE(env.hook().boxes[0].flags, 48);
        // Only the presence of a text is required, so the wording may differ between the kinds of
        // unreadable file.
        QVERIFY(!env.hook().boxes[0].text.isEmpty());
        // The reader fails before the wait window comes up, so the box stands alone.
        QVERIFY(!env.hook().boxes[0].waitShown);
        QCOMPARE(run.outcome.end, zkimport::ImportEnd::BeforeReading);
        QCOMPARE(run.reloads, 0);
        // The existing settings are requested before the workbook is opened, so this call is made
        // even for a file that cannot be read.
        QCOMPARE(env.transport().callsOf("Divrin_List_Excel").size(), 1);
        QVERIFY(env.transport().callsOf("ZtbhIsNull").isEmpty());
        QCOMPARE(QFileInfo(file.fileName()).size(), qint64(content.size()));   // the file is left alone
    }

    void serverFaults_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<zkfa::CallReply>("reply");
        QTest::addColumn<QList<Box>>("boxes");
        QTest::addColumn<int>("end");
        QTest::addColumn<bool>("workbookRead");   // the server checks ran

        const QList<Box> none;
        // A refusal with a text shows that text as it came; the next case has the same refusal
        // without one and must end without any box.
        QTest::newRow("existing settings refused with a text")
            << "Divrin_List_Excel" << zkfa::CallReply{-1, "服务器忙", {}}
            << box("服务器忙", kCaption, 48) << int(zkimport::ImportEnd::BeforeReading) << false;
        QTest::newRow("existing settings refused silently")
            << "Divrin_List_Excel" << zkfa::CallReply{-2, {}, {}} << none
            << int(zkimport::ImportEnd::BeforeReading) << false;
        // Code 0 without data means that there are no settings yet, so the import goes on to a
        // normal end.
        QTest::newRow("existing settings without data")
            << "Divrin_List_Excel" << zkfa::CallReply{0, {}, {}}
            << box("文件中共有1条记录，成功导入1条记录", kCaption, 64) << int(zkimport::ImportEnd::Normal) << true;
        // A value that cannot be converted is reported with no caption and flags 16, where
        // refusals use the import's caption and 48.
        QTest::newRow("an existing date that is none")
            << "Divrin_List_Excel"
            << rowset({"l_ztbh", "l_zqnm", "l_sfzt", "l_ztms", "d_date"}, {"1", "10013", "1", "2", "2024-13-45"})
            << box("“2024-13-45”不是有效的日期", {}, 16) << int(zkimport::ImportEnd::BeforeReading) << false;
        QTest::newRow("submission refused with a text")
            << "Divrin_Import" << zkfa::CallReply{-1, "第1条记录：重复", {}}
            << box("第1条记录：重复", kCaption, 48) << int(zkimport::ImportEnd::Failed) << true;
        QTest::newRow("submission refused silently")
            << "Divrin_Import" << zkfa::CallReply{-1, {}, {}} << none << int(zkimport::ImportEnd::Failed) << true;
        QTest::newRow("a count that is no integer")
            << "ZtbhIsNull" << rowset({"z_l_counts"}, {"many"})
            << box("“many”不是有效的整数", {}, 16) << int(zkimport::ImportEnd::Failed) << true;
        QTest::newRow("a failed book check shows its own message, not the server's")
            << "ZtbhIsRight" << zkfa::CallReply{-1, "内部错误", {}}
            << box("第2行账套编号为1的账套，当前用户没有权限", kCaption, 48) << int(zkimport::ImportEnd::Failed) << true;
        // Here an empty reply is an answer in itself: no row means that the security is not
        // accepted, so the row fails with the import's own message.
        QTest::newRow("a security check without rows")
            << "Divrin_CheckZqdm" << zkfa::CallReply{0, {}, {}}
            << box("第2行【证券代码】错误，只支持填入交易市场为银行间，证券类别为基金和理财产品，且类型为复利型的货币型证券", kCaption, 48)
            << int(zkimport::ImportEnd::Failed) << true;
    }

    void serverFaults()
    {
        QFETCH(QString, method);
        QFETCH(zkfa::CallReply, reply);
        QFETCH(QList<Box>, boxes);
        QFETCH(int, end);
        QFETCH(bool, workbookRead);

        Env env;
        // Only the named method gives the scripted reply; the others still answer from the
        // database copy, so each case isolates a single fault.
        env.transport().faults.insert(method, reply);
        const int before = env.settingCount();
        // With a single data row, each message that names a row must name row 2.
        const Env::Run run = env.runImport(writeWorkbook(env.filePath("one.xlsx"), Format::Xlsx, validRows(1)));
        QCOMPARE(env.hook().boxes, boxes);
        // Messages of the submission show over the retitled wait window.
        if (!boxes.isEmpty() && (method == QLatin1String("Divrin_Import") || end == int(zkimport::ImportEnd::Normal)))
            QCOMPARE(env.hook().boxes[0].waitText, QStringLiteral("导入红利再投资频率设置开始，请稍候..."));
        QCOMPARE(int(run.outcome.end), end);
        QCOMPARE(run.reloads, end == int(zkimport::ImportEnd::Normal) ? 1 : 0);
        // The book question is the first sign that rows were reached. A scripted fault on it does
        // not matter here, since the call is recorded all the same.
        QCOMPARE(!env.transport().callsOf("ZtbhIsNull").isEmpty(), workbookRead);
        if (end != int(zkimport::ImportEnd::Normal))
            QCOMPARE(env.settingCount(), before);
        QVERIFY(!run.leftOpen);
    }
};

QTEST_MAIN(TstImportRun)
#include "tst_import_run.moc"
