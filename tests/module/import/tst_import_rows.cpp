// The row checks of the import on workbooks written at test time (.xlsx by libxlsxwriter,
// .xls by our writer), against the demo server in-process: how each cell becomes text, every
// check in its order with its message, and the server checks with escaped values.

#include <QApplication>
#include <QTest>

#include "importtestenv.h"

using namespace importtest;

// The test table below keeps its cells in QVariant, so Format has to be a known metatype before
// addColumn and QFETCH can carry it. The macro must stand at global scope, outside the unnamed
// namespace.
Q_DECLARE_METATYPE(importtest::Format)

namespace {

const QString kCaption = QStringLiteral("导入红利再投资频率设置");
const QString kReading = QStringLiteral("读取红利再投资频率设置开始，请稍候...");
const QString kImporting = QStringLiteral("导入红利再投资频率设置开始，请稍候...");
const QVariant E;   // an empty cell

// A row from here always has six cells. Left-out E and F become invalid variants, that is empty
// cells under existing titles, which is not the same as a sheet that lacks the column. Cases for
// missing columns therefore spell out shorter lists by hand.
Row row(QVariant a, QVariant b, QVariant c, QVariant d, QVariant e = {}, QVariant f = {})
{
    return {a, b, c, d, e, f};
}

// Builds the exact XML expected in the submission. Verify is fixed at 0 because the runs in this
// class leave out the second argument of runImport. With sfzt "0" the last two values are passed
// empty, giving ztms="" ztrq="".
QString item(const QString &ztbh, qint64 zqnm, const QString &sfzt, const QString &ztms, const QString &ztrq)
{
    return QStringLiteral("<Item ztbh=\"%1\" zqnm=\"%2\" sfzt=\"%3\" ztms=\"%4\" ztrq=\"%5\" Verify=\"0\"/>")
        .arg(ztbh).arg(zqnm).arg(sfzt, ztms, ztrq);
}

} // namespace

// Each test writes a workbook into its own Env, runs the import on it and then reads what was
// recorded: the message boxes from the hook, the requests from the transport and the settings from
// the database.
class TstImportRows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Env::initProgram(); }

    // One data row: either it is accepted (the item sent) or the import ends with the message.
    void oneRow_data()
    {
        QTest::addColumn<Format>("format");
        QTest::addColumn<QList<Row>>("rows");     // the title row included
        QTest::addColumn<int>("user");
        QTest::addColumn<QString>("message");     // after "第2", empty when accepted
        QTest::addColumn<QString>("item");

        // The code (zqdm) goes into the workbook, while the accepted item must carry the internal
        // number (zqnm) of the same security.
        const Security f = fund(0), p = product(0);
        // Stands in the column for refused rows, where oneRow() does not look at it.
        const QString noItem;
        // The title is sheet row 1, so the data row appended to it is row 2, the number every
        // refusal in this table names.
        const QList<Row> t{titleRow()};
        struct Case
        {
            const char *name;
            QList<Row> rows;
            int user;
            const char *message;
            QString item;
        };
        // The checks go from B to F and stop at the first failure: category 7 with flag 9 reports
        // only the category. Flag 0 ends them before E and F, mode 1 before F, so junk there
        // passes and the item leaves those values empty. A numeric cell 11.0 becomes "11" and
        // passes, while the text "4.0" is compared as typed and refused. The book and the security
        // are put to the server. Book 3 is refused for operator 3 although it exists, and book 2
        // passes.
        const Case cases[] = {
            {"category and flag as numbers", t + QList<Row>{row(1, 4, f.zqdm, 0)}, 1, "", item("1", f.zqnm, "0", "", "")},
            {"category 11 as the number 11.0", t + QList<Row>{row(2, 11.0, p.zqdm, 1, 1)}, 1, "", item("2", p.zqnm, "1", "1", "")},
            {"texts as typed", t + QList<Row>{row("3", "4", f.zqdm, "1", "2", "20190101")}, 1, "", item("3", f.zqnm, "1", "2", "20190101")},
            {"date as a number", t + QList<Row>{row(1, 4, f.zqdm, 1, 2, 20190102)}, 1, "", item("1", f.zqnm, "1", "2", "20190102")},
            {"date cell", t + QList<Row>{row(1, 4, f.zqdm, 1, 2, QDate(2019, 1, 3))}, 1, "", item("1", f.zqnm, "1", "2", "20190103")},
            {"date text with dashes", t + QList<Row>{row(1, 4, f.zqdm, 1, 2, "2019-01-04")}, 1, "", item("1", f.zqnm, "1", "2", "20190104")},
            {"no reinvestment ignores junk in E and F", t + QList<Row>{row(1, 4, f.zqdm, 0, "abc", "xyz")}, 1, "", item("1", f.zqnm, "0", "", "")},
            {"daily ignores junk in F", t + QList<Row>{row(1, 4, f.zqdm, 1, 1, "not a date")}, 1, "", item("1", f.zqnm, "1", "1", "")},
            {"text 4.0", t + QList<Row>{row(1, "4.0", f.zqdm, 0)}, 1, "行【证券类别】内容只能为4（基金），11理财产品", noItem},
            {"4 with a leading blank", t + QList<Row>{row(1, " 4", f.zqdm, 0)}, 1, "行【证券类别】内容只能为4（基金），11理财产品", noItem},
            {"text 04", t + QList<Row>{row(1, "04", f.zqdm, 0)}, 1, "行【证券类别】内容只能为4（基金），11理财产品", noItem},
            {"number 4.5", t + QList<Row>{row(1, 4.5, f.zqdm, 0)}, 1, "行【证券类别】内容只能为4（基金），11理财产品", noItem},
            {"empty category", t + QList<Row>{row(1, E, f.zqdm, 0)}, 1, "行【证券类别】内容只能为4（基金），11理财产品", noItem},
            {"category comes before the flag", t + QList<Row>{row(1, 7, f.zqdm, 9)}, 1, "行【证券类别】内容只能为4（基金），11理财产品", noItem},
            {"flag 2", t + QList<Row>{row(1, 4, f.zqdm, 2)}, 1, "行【是否转投】格式错误，只能为0或1", noItem},
            {"flag with a trailing blank", t + QList<Row>{row(1, 4, f.zqdm, "1 ")}, 1, "行【是否转投】格式错误，只能为0或1", noItem},
            {"mode 3", t + QList<Row>{row(1, 4, f.zqdm, 1, 3)}, 1, "行【转投模式】格式错误，只能为1或2", noItem},
            {"empty mode", t + QList<Row>{row(1, 4, f.zqdm, 1, E)}, 1, "行【转投模式】格式错误，只能为1或2", noItem},
            {"date that is none", t + QList<Row>{row(1, 4, f.zqdm, 1, 2, "20190231")}, 1, "行【转投日期】列格式不正确，需为8位数字格式", noItem},
            {"empty date", t + QList<Row>{row(1, 4, f.zqdm, 1, 2, E)}, 1, "行【转投日期】列格式不正确，需为8位数字格式", noItem},
            {"time cell the date rule cannot read", t + QList<Row>{row(1, 4, f.zqdm, 1, 2, QTime(12, 30))}, 1, "行【转投日期】列格式不正确，需为8位数字格式", noItem},
            {"zero date", t + QList<Row>{row(1, 4, f.zqdm, 1, 2, 18991230)}, 1, "行【转投日期】列格式不正确，需为8位数字格式", noItem},
            {"sheet without column B", QList<Row>{{titleRow()[0]}, {1}}, 1, "行【证券类别】列读取失败", noItem},
            {"sheet without column C", QList<Row>{titleRow().mid(0, 2), {1, 4}}, 1, "行【证券代码】列读取失败", noItem},
            {"sheet without column D", QList<Row>{titleRow().mid(0, 3), {1, 4, f.zqdm}}, 1, "行【是否转投】列读取失败", noItem},
            {"sheet without column E", QList<Row>{titleRow().mid(0, 4), {1, 4, f.zqdm, 1}}, 1, "行【转投模式】列读取失败", noItem},
            {"sheet without column F", QList<Row>{titleRow().mid(0, 5), {1, 4, f.zqdm, 1, 2}}, 1, "行【转投日期】列读取失败", noItem},
            {"four columns are enough without reinvestment", QList<Row>{titleRow().mid(0, 4), {1, 4, f.zqdm, 0}}, 1, "", item("1", f.zqnm, "0", "", "")},
            {"unknown account book", t + QList<Row>{row(9, 4, f.zqdm, 0)}, 1, "行【账套编号】不存在", noItem},
            {"account book as a text", t + QList<Row>{row("abc", 4, f.zqdm, 0)}, 1, "行【账套编号】不存在", noItem},
            {"account book without rights", t + QList<Row>{row(3, 4, f.zqdm, 0)}, 3, "行账套编号为3的账套，当前用户没有权限", noItem},
            {"account book with rights for that operator", t + QList<Row>{row(2, 4, f.zqdm, 0)}, 3, "", item("2", f.zqnm, "0", "", "")},
            {"security of another market", t + QList<Row>{row(1, 4, "511990", 0)}, 1, "行【证券代码】错误，只支持填入交易市场为银行间，证券类别为基金和理财产品，且类型为复利型的货币型证券", noItem},
            {"security of the other category", t + QList<Row>{row(1, 11, f.zqdm, 0)}, 1, "行【证券代码】错误，只支持填入交易市场为银行间，证券类别为基金和理财产品，且类型为复利型的货币型证券", noItem},
            {"security code with a blank", t + QList<Row>{row(1, 4, f.zqdm + " ", 0)}, 1, "行【证券代码】错误，只支持填入交易市场为银行间，证券类别为基金和理财产品，且类型为复利型的货币型证券", noItem},
        };
        // Both file formats must give the same result for every case. The format's name in front
        // keeps the row names distinct.
        for (const Format format : {Format::Xlsx, Format::Xls})
            for (const Case &c : cases)
                QTest::newRow(qPrintable(formatName(format) + QStringLiteral(": ") + QString::fromUtf8(c.name)))
                    << format << c.rows << c.user << QString::fromUtf8(c.message) << c.item;
    }

    // An empty message marks a row that must be accepted; any other text is the refusal expected
    // after the row number.
    void oneRow()
    {
        QFETCH(Format, format);
        QFETCH(QList<Row>, rows);
        QFETCH(int, user);
        QFETCH(QString, message);
        QFETCH(QString, item);

        Env env(user);
        const QString path = writeWorkbook(env.filePath("rows." + formatName(format)), format, rows);
        // Counted before the run, so the checks compare differences and do not depend on how many
        // settings the demo data starts with.
        const int before = env.settingCount();
        const Env::Run run = env.runImport(path);
        QVERIFY(!run.leftOpen);
        if (message.isEmpty()) {
            // Compares the whole submission, so an extra item would fail as well as a wrong one.
            QCOMPARE(env.importedItems(), item);
            QCOMPARE(env.hook().boxes,
                     box(QStringLiteral("文件中共有1条记录，成功导入1条记录"), kCaption, 64));
            QCOMPARE(env.hook().boxes.first().waitText, kImporting);   // retitled for the submission
            QCOMPARE(run.outcome.end, zkimport::ImportEnd::Normal);
            QCOMPARE(env.settingCount(), before + 1);
            QCOMPARE(run.reloads, 1);
        } else {
            // "第2" plus "行【是否转投】…" makes the full text. Refusals carry 48, the success report 64.
            QCOMPARE(env.hook().boxes, box(QStringLiteral("第2") + message, kCaption, 48));
            // The refusal appears while the reading is still under way: the wait window is up with
            // its reading text and the cursor is busy.
            QVERIFY(env.hook().boxes.first().waitShown);
            QVERIFY(env.hook().boxes.first().busyCursor);
            QCOMPARE(env.hook().boxes.first().waitText, kReading);
            QVERIFY(env.transport().callsOf("Divrin_Import").isEmpty());
            QCOMPARE(run.outcome.end, zkimport::ImportEnd::Failed);
            QCOMPARE(env.settingCount(), before);
            // Nothing was stored, so the list is not reloaded.
            QCOMPARE(run.reloads, 0);
        }
    }

    // Cells reach the server checks escaped for the attribute, in the narrow form.
    void serverChecksEscapeCells()
    {
        Env env;
        // The code holds the four characters that need escaping here: the quote, the ampersand and
        // both angle brackets.
        const QString path = writeWorkbook(env.filePath("escape.xlsx"), Format::Xlsx,
                                           {titleRow(), row("1", 4, "a\"b&c<d>", 0)});
        env.runImport(path);
        const QStringList expected{
            "ZtbhIsNull\t<Param ztbh=\"1\"/>",
            "ZtbhIsRight\t<Param ztbh=\"1\"/>",
            "Divrin_CheckZqdm\t<Param zqdm=\"a&quot;b&amp;c&lt;d&gt;\" zqlb=\"4\"/>",
        };
        // The request for the existing settings is left out, since it carries no cell of the
        // sheet. Everything else is kept in order, so the comparison also shows that no
        // Divrin_Import followed the unknown code.
        QStringList sent;
        for (const Call &c : env.transport().calls)
            if (c.method != QLatin1String("Divrin_List_Excel"))
                sent << c.method + '\t' + c.parameters;
        QCOMPARE(sent, expected);

        // A book cell that tries to add an attribute stays one value, which names no book.
        Env other;
        // Unescaped, this cell would turn the request into ztbh="1" zqlb="4", a valid book with a
        // second attribute.
        const QString sneaky = writeWorkbook(other.filePath("sneaky.xlsx"), Format::Xlsx,
                                             {titleRow(), row("1\" zqlb=\"4", 4, fund(0).zqdm, 0)});
        other.runImport(sneaky);
        QCOMPARE(other.transport().callsOf("ZtbhIsNull").value(0).parameters,
                 QStringLiteral("<Param ztbh=\"1&quot; zqlb=&quot;4\"/>"));
        // The server looks for a book named by the whole text, quotes included, and finds none.
        QCOMPARE(other.hook().boxes.value(0).text, QStringLiteral("第2行【账套编号】不存在"));
    }

    // The checks take the narrow form: what the code page lacks arrives as '?'.
    void checksTakeTheNarrowForm_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("sent");
        QTest::newRow("ASCII") << "LC0001" << "LC0001";
        QTest::newRow("Chinese") << "货币基金" << "货币基金";
        // One character written as four UTF-8 bytes. It takes two UTF-16 units in the QString, yet
        // must arrive as a single '?'.
        QTest::newRow("outside the code page") << QString::fromUtf8("LC\xF0\x9F\x98\x80") << "LC?";
    }

    void checksTakeTheNarrowForm()
    {
        QFETCH(QString, code);
        QFETCH(QString, sent);
        Env env;
        env.runImport(writeWorkbook(env.filePath("narrow.xlsx"), Format::Xlsx, {titleRow(), row(1, 11, code, 0)}));
        // Only the request matters here, not how the import ends. If no call was made, value(0)
        // gives an empty one and the comparison fails without an index error.
        QCOMPARE(env.transport().callsOf("Divrin_CheckZqdm").value(0).parameters,
                 QStringLiteral("<Param zqdm=\"%1\" zqlb=\"11\"/>").arg(sent));
    }

    // Within one run each distinct question is asked once: a book, a code with its category.
    void eachQuestionAskedOnce()
    {
        Env env;
        // Four rows, but books 1, 1, 2, 1 make two questions about existence and two about rights.
        // Codes fund 0, 0, 0, 1, all in category 4, make two security questions: the third row's
        // new book does not cause another.
        const QString path = writeWorkbook(env.filePath("calls.xls"), Format::Xls,
                                           {titleRow(), row(1, 4, fund(0).zqdm, 1, 2, 20190101),
                                            row(1, 4, fund(0).zqdm, 1, 2, 20190102),
                                            row(2, 4, fund(0).zqdm, 1, 2, 20190103),
                                            row(1, 4, fund(1).zqdm, 1, 2, 20190104)});
        env.runImport(path);
        QCOMPARE(env.transport().callsOf("ZtbhIsNull").size(), 2);
        QCOMPARE(env.transport().callsOf("ZtbhIsRight").size(), 2);
        QCOMPARE(env.transport().callsOf("Divrin_CheckZqdm").size(), 2);
        // Each entry reads flag/mode/date. Reusing an answer must not drop a row, so book 1 has
        // both dates of fund 0, and the row for book 2 is not among them.
        QCOMPARE(env.settingsOf(1, fund(0).zqnm), (QStringList{"1/2/20190101", "1/2/20190102"}));
        QCOMPARE(env.settingsOf(1, fund(1).zqnm), (QStringList{"1/2/20190104"}));
    }
};

// The class with Q_OBJECT is defined in this .cpp, so the moc output has to be included after it.
QTEST_MAIN(TstImportRows)
#include "tst_import_rows.moc"
