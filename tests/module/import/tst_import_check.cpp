// Each distinct question of an import asked once, with the messages, their order and the
// submission as they were; the check of an import workbook (every row, one call, nothing
// imported), its window from the list screen and the annotated copy beside the workbook.

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <zip.h>

#include "data/recordset.h"
#include "import/annotatedcopy.h"
#include "import/hostimportui.h"
#include "import/serverchecks.h"
#include "import/zkImportCheckFrm.h"
#include "importtestenv.h"
#include "listscreen/zkShowDivrinForm.h"
#include "screenwindow.h"
#include "ui/grid/dbgrideh.h"
#include "zkcommon/zkcommon.h"
#include "zkfa/session.h"

using namespace importtest;

namespace {

// Box comparison covers the caption as well as text and flags, so this must match what the import
// shows character for character.
const QString kCaption = QStringLiteral("导入红利再投资频率设置");

// Rows 2..9 of a workbook with a problem on rows 3, 4, 6, 7, 8 and 9; row 5 is skipped.
QList<Row> faultyRows()
{
    // List index n is sheet row n + 1, since the title takes row 1; the tests pick rows by that
    // rule. The nine data rows name four distinct books (1, 9, 2, 3) and three distinct codes, and
    // those counts are asserted below, so adding or moving a row changes several expectations.
    return {titleRow(),
            {1, 4, fund(0).zqdm, 1, 2, 20250101},          // 2: fine
            {1, 7, fund(0).zqdm, 1, 2, 20250102},          // 3: category
            {9, 4, fund(0).zqdm, 1, 2, 20250103},          // 4: no such book
            {QVariant(), 4, fund(0).zqdm, 1, 2, 20250104}, // 5: skipped
            {1, 4, fund(0).zqdm, 1, 2, 20250101},          // 6: same as row 2
            {1, 11, QStringLiteral("999999"), 0},          // 7: unknown code
            {2, 4, fund(1).zqdm, 1, 2, QStringLiteral("2025-13-45")},   // 8: no date
            {3, 4, fund(1).zqdm, 3},                       // 9: reinvest flag
            {2, 4, fund(1).zqdm, 1, 1}};                   // 10: fine
}

QByteArray fileHash(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened yields an empty array instead of a test failure.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

QByteArray zipEntry(const QString &path, const char *name)
{
    // An .xlsx workbook is a zip archive, so its sheet and style parts can be read directly. A
    // missing archive or entry comes back as empty data.
    int err = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!archive)
        return {};
    QByteArray data;
    if (zip_file_t *file = zip_fopen(archive, name, 0)) {
        char buffer[65536];
        zip_int64_t n;
        // zip_fread gives 0 at the end of the entry and -1 on an error; both stop the loop.
        // Entries larger than the buffer are gathered piece by piece.
        while ((n = zip_fread(file, buffer, sizeof buffer)) > 0)
            data.append(buffer, int(n));
        zip_fclose(file);
    }
    zip_close(archive);
    return data;
}

// The <row> element of a sheet's XML for a 1-based row.
QByteArray sheetRow(const QByteArray &sheet, int row)
{
    // The closing quote belongs to the search text: without it, looking for row 1 would also match
    // row 10.
    const QByteArray start = "<row r=\"" + QByteArray::number(row) + "\"";
    const qsizetype from = sheet.indexOf(start);
    if (from < 0)
        return {};
    return sheet.mid(from, sheet.indexOf("</row>", from) - from);
}

} // namespace

// Each test builds its own Env and so starts with a fresh database copy, call record and list of
// boxes. The same faulty workbook goes through the direct check, the annotated copy and the
// screen, which is why six problems turn up in each.
class TstImportCheck : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Env::initProgram(); }

    void eachQuestionAskedOnce_data()
    {
        QTest::addColumn<QList<Row>>("rows");
        QList<Row> valid{titleRow()};
        // Books cycle through 1 to 3 and codes through two funds, while the date runs from
        // 20200101 to 20200130. The dates are all real and all different, so no row counts as a
        // duplicate.
        for (int i = 0; i < 30; ++i)
            valid << Row{1 + i % 3, 4, fund(i % 2).zqdm, 1, 2, 20200101 + i};
        QTest::newRow("thirty rows, three books, two codes") << valid;
        QList<Row> late = valid;
        // The unknown book lands on sheet row 32, after thirty good rows, so a question remembered
        // from earlier rows must not hide a new one.
        late << Row{9, 4, fund(0).zqdm, 0} << Row{1, 4, fund(0).zqdm, 0};
        QTest::newRow("unknown book after many good rows") << late;
        QList<Row> repeated = valid;
        repeated << Row{2, 11, QStringLiteral("999999"), 0};
        QTest::newRow("unknown code") << repeated;
        QTest::newRow("faulty") << faultyRows();
    }

    // The run with every call and the run with each question once show the same message and
    // send the same items; the second asks each book and code once.
    void eachQuestionAskedOnce()
    {
        QFETCH(QList<Row>, rows);
        struct Result
        {
            QList<Box> boxes;
            QString items;
            QMap<QString, int> calls;
        };
        const auto runWith = [&](bool everyCall) {
            // Each run needs a world of its own: the settings stored by the first import would
            // otherwise already exist when the second one reads the same rows.
            Env env;
            const QString path = writeWorkbook(env.filePath("import.xlsx"), Format::Xlsx, rows);
            zkimport::HostImportUi ui([] {});
            zkimport::BusinessServerChecks business;
            // Dropping what was recorded while the world was set up leaves only the import's own
            // calls in the tally.
            env.transport().calls.clear();
            // Passing the business checks makes the import ask the server for every row; a null
            // pointer leaves it to its own way of asking.
            zkimport::importSettingsFromFile(path, false, ui, everyCall ? &business : nullptr);
            Result r{env.hook().boxes, env.importedItems(), {}};
            for (const Call &c : env.transport().calls)
                ++r.calls[c.method];
            return r;
        };
        const Result before = runWith(true);
        const Result after = runWith(false);
        QCOMPARE(after.boxes, before.boxes);
        QCOMPARE(after.items, before.items);
        QCOMPARE(after.calls.value("Divrin_Import"), before.calls.value("Divrin_Import"));
        // The largest case has books 1, 2, 3 and 9, hence four; the codes are two funds and
        // 999999, hence three.
        QVERIFY(after.calls.value("ZtbhIsNull") <= 4);       // at most the distinct books
        QVERIFY(after.calls.value("Divrin_CheckZqdm") <= 3);
        // Of the four data sets only the faulty one, with ten rows including the title, stays
        // below this limit.
        if (rows.size() > 20)   // thirty good rows: asked thirty times before
            QVERIFY(before.calls.value("ZtbhIsNull") >= 30);
    }

    void checkListsEveryProblemAndImportsNothing()
    {
        Env env;
        const int settings = env.settingCount();
        const QString path = writeWorkbook(env.filePath("check.xlsx"), Format::Xlsx, faultyRows());
        zkimport::HostImportUi ui([] { QFAIL("the check reloads nothing"); });
        env.transport().calls.clear();
        const zkimport::ImportCheckResult result = zkimport::checkImportFile(path, false, ui);

        QCOMPARE(result.outcome.end, zkimport::ImportEnd::Normal);
        // Row 5 is skipped for its empty book but still counts as a record, so rows 2 to 10 make
        // nine.
        QCOMPARE(result.outcome.records, 9);
        QStringList found;
        // Columns count from 0, so 3 means column D, and -1 stands for the row as a whole, as with
        // the duplicate on row 6.
        for (const zkimport::ImportProblem &p : result.problems)
            found << QStringLiteral("%1|%2|%3").arg(p.row).arg(p.column).arg(p.message);
        const QStringList expected{
            "3|1|第3行【证券类别】内容只能为4（基金），11理财产品",
            "4|0|第4行【账套编号】不存在",
            "6|-1|第6行数据重复，已存账套为1证券代码为" + fund(0).zqdm + ",按日期20250101转投的设置",
            "7|2|第7行【证券代码】错误，只支持填入交易市场为银行间，证券类别为基金和理财产品，且类型为复利型的货币型证券",
            "8|5|第8行【转投日期】列格式不正确，需为8位数字格式",
            "9|3|第9行【是否转投】格式错误，只能为0或1",
        };
        QCOMPARE(found, expected);
        QVERIFY(env.hook().boxes.isEmpty());

        // One question call for the workbook, none of the row-by-row ones, no submission.
        QCOMPARE(env.transport().callsOf("Divrin_CheckImport").size(), 1);
        for (const char *method : {"ZtbhIsNull", "ZtbhIsRight", "Divrin_CheckZqdm", "Divrin_Import"})
            QVERIFY2(env.transport().callsOf(method).isEmpty(), method);
        const QString asked = env.transport().callsOf("Divrin_CheckImport")[0].parameters;
        QCOMPARE(asked.count("ztbh="), 4);    // books 1, 9, 2, 3
        QCOMPARE(asked.count("zqdm="), 3);    // two funds and the unknown product code
        QCOMPARE(env.settingCount(), settings);

        // Each message is the one the import itself gives for that row.
        for (const zkimport::ImportProblem &p : result.problems) {
            if (p.row == 6)
                continue;   // a duplicate needs its earlier row
            // The row must sit at its original place for the message to name the same number. Rows
            // with an empty column A are skipped yet counted, so they serve as padding: for row 4
            // the sheet holds the title, two blank rows and then faultyRows()[3].
            QList<Row> alone{titleRow()};
            for (int i = 2; i < p.row; ++i)
                alone << Row{QVariant()};
            alone << faultyRows()[p.row - 1];
            Env single;
            single.runImport(writeWorkbook(single.filePath("one.xlsx"), Format::Xlsx, alone));
            QCOMPARE(single.hook().boxes, box(p.message, kCaption, 48));
        }
    }

    void annotatedCopyBesideTheWorkbook()
    {
        Env env;
        const QString path = writeWorkbook(env.filePath("check.xlsx"), Format::Xlsx, faultyRows());
        // Taken before the check, so that the later comparison covers both the check and the
        // writing of the copy.
        const QByteArray original = fileHash(path);
        zkimport::HostImportUi ui([] {});
        const zkimport::ImportCheckResult result = zkimport::checkImportFile(path, false, ui);
        const QString copy = zkimport::annotatedCopyPath(path);
        QCOMPARE(copy, env.filePath(QStringLiteral("check_检查结果.xlsx")));
        QString error;
        QVERIFY2(zkimport::writeAnnotatedCopy(copy, *result.rows, result.problems, &error), qPrintable(error));
        QCOMPARE(fileHash(path), original);
        // The first name is now taken, so asking again gives the next free one. The path therefore
        // has to be fetched once and kept in a variable.
        QCOMPARE(zkimport::annotatedCopyPath(path), env.filePath(QStringLiteral("check_检查结果 (2).xlsx")));

        // The rows as read, the messages in column G.
        auto sheet = zkcommon::readWorkbook(QStringLiteral("select * from [$A1:IU65535]"), copy, false, &error);
        QVERIFY2(sheet, qPrintable(error));
        // The title row is read as a record too, so ten records are the title and nine data rows,
        // and record index n is sheet row n + 1.
        QCOMPARE(sheet->recordCount(), 10);
        QStringList column6;
        for (sheet->moveFirst(); !sheet->eof(); sheet->moveNext())
            column6 << sheet->value(6).toString();
        QCOMPARE(column6[0], QStringLiteral("错误信息"));
        // Index 2 is sheet row 3, the first problem. Index 1 is the sound row 2 and index 4 the
        // skipped row 5, both without a message.
        QCOMPARE(column6[2], result.problems[0].message);
        QCOMPARE(column6[1], QString());
        QCOMPARE(column6[4], QString());
        sheet->moveFirst();
        // Two steps from the title lead to sheet row 3, whose category 7 must be copied as it was
        // read, although it is wrong.
        sheet->moveNext();
        sheet->moveNext();
        QCOMPARE(sheet->value(1).toString(), QStringLiteral("7"));
        QCOMPARE(sheet->value(2).toString(), fund(0).zqdm);

        // Problem rows carry the highlight, the others none.
        const QByteArray xml = zipEntry(copy, "xl/worksheets/sheet1.xml");
        // The colour is defined once in the style part, while a cell only refers to its format
        // through the s attribute. A cell in the default format has no such attribute.
        QVERIFY(zipEntry(copy, "xl/styles.xml").contains("FFC7CE"));
        QVERIFY(sheetRow(xml, 3).contains(" s=\""));
        QVERIFY(!sheetRow(xml, 2).contains(" s=\""));
    }

    void checkFromTheScreen()
    {
        Env env;
        zkfa::setCurrentAccountBook(QStringLiteral("1"));
        screentest::ScreenWindow window;
        QVERIFY(QTest::qWaitForWindowExposed(&window.window()));
        TShowDivrinForm *screen = &window.screen();
        QCOMPARE(screen->pm2->actions().last(), screen->actCheckImport);
        QCOMPARE(screen->actCheckImport->text(), QStringLiteral("检查导入文件"));

        env.hook().chosenFile = writeWorkbook(env.filePath("screen.xlsx"), Format::Xlsx, faultyRows());
        QStringList rows;
        QString title, written;
        // The script runs inside trigger() while the window is modal, so it has to collect
        // everything by reference and close the window itself before trigger() can return.
        env.hook().modalScript = [&](QDialog &dialog) {
            auto *form = qobject_cast<TzkImportCheckFrm *>(&dialog);
            QVERIFY(form);
            title = form->lblTitle->text();
            ui::TDBGridEh *grid = form->DBGridEh1;
            // Grid records count from 1, unlike the columns, which count from 0.
            for (int rec = 1; rec <= grid->dataSet()->recordCount(); ++rec)
                rows << grid->columnDisplayText(grid->column(0), rec) + u' ' + grid->columnDisplayText(grid->column(1), rec);
            written = form->btnAnnotateClick();
            QTest::mouseClick(form->btnClose, Qt::LeftButton);
        };
        env.transport().calls.clear();
        screen->actCheckImport->trigger();
        QCOMPARE(env.hook().modalClasses, QStringList{"TzkImportCheckFrm"});
        QCOMPARE(title, QStringLiteral("文件中共有9条记录，发现6处问题，未导入任何数据"));
        // The window turns the column index into a letter and title, so 1 becomes B and 5 becomes
        // F; -1 shows as the whole row without a letter.
        QCOMPARE(rows, (QStringList{"3 B 证券类别", "4 A 账套编号", "6 整行", "7 C 证券代码", "8 F 转投日期",
                                    "9 D 是否转投"}));
        QCOMPARE(env.hook().boxes.size(), 1);
        QCOMPARE(env.hook().boxes[0].text, QStringLiteral("已生成标注文件：") + written);
        QVERIFY(QFile::exists(written));
        QVERIFY(env.transport().callsOf("Divrin_Import").isEmpty());
        QVERIFY(env.transport().callsOf("Divrin_List").isEmpty());   // nothing reloaded

        // A sound workbook: a message, no window.
        env.hook().boxes.clear();
        env.hook().chosenFile = writeWorkbook(env.filePath("good.xlsx"), Format::Xlsx,
                                              {titleRow(), {1, 4, fund(0).zqdm, 0}, {2, 4, fund(0).zqdm, 1, 1}});
        screen->actCheckImport->trigger();
        QCOMPARE(env.hook().boxes, box(QStringLiteral("文件中共有2条记录，检查未发现问题，可以导入"),
                                       QStringLiteral("检查导入文件"), 64));
        // Only the boxes were cleared, so the list still holds the first window; a count of one
        // proves that the sound workbook opened no second.
        QCOMPARE(env.hook().modalClasses.size(), 1);
    }
};

QTEST_MAIN(TstImportCheck)
#include "tst_import_check.moc"
