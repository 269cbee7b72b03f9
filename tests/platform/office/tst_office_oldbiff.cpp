// Excel 5.0/95 workbooks and Excel 2.x-4.0 worksheets, written record by record at test time:
// our reader against python3-xlrd, cell for cell, and against the values the records hold.

#include <cmath>
#include <functional>
#include <set>

#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "office/serialdates.h"
#include "office/xlsreader.h"
#include "oracles.h"
#include "testfile.h"
#include "support/oldbiffbook.h"

using office::CellType;
using oracle::Pos;
using namespace oldbiff;

namespace {

// The old formats store texts as bytes of a code page, so a test encodes its text here, hands the
// bytes to a record builder and later expects the original QString back from the reader.
QByteArray gbk(const QString &s) { return QStringEncoder("GBK").encode(s); }
QByteArray cp1252(const QString &s) { return QStringEncoder("windows-1252").encode(s); }

// Turns the numeric error code that xlrd reports into the text our reader gives, so that both
// sides can be compared as strings. For example, 0x2A becomes "#N/A".
QString errorName(int code)
{
    static const std::map<int, const char *> names = {{0x00, "#NULL!"}, {0x07, "#DIV/0!"}, {0x0F, "#VALUE!"},
                                                      {0x17, "#REF!"},  {0x1D, "#NAME?"},  {0x24, "#NUM!"},
                                                      {0x2A, "#N/A"}};
    // at() throws for a code outside the table, so an unexpected code stops the test instead of
    // being compared with an empty text.
    return QString::fromLatin1(names.at(code));
}

// One cell the reader must deliver. Only the member that fits the type is compared and the other
// is filler: a Bool uses number as 0 or non-zero, an Error uses text. A duration is a Date whose
// number is the plain count of days, not a converted date.
struct Expect {
    Pos pos;
    CellType type;
    QString text;  // Text, Error
    double number; // Number, Date (OLE date), Bool
};

// The sheet as our reader gives it, compared with what the records hold and with xlrd.
void checkSheet(const QString &path, int sheet, const std::vector<Expect> &expected,
                const std::set<Pos> &durations = {}, bool date1904 = false)
{
    QString error;
    const QStringList names = office::XlsReader::sheetNames(path, &error);
    // Must come before names[sheet] is used below. A failed ASSERT leaves only checkSheet, so the
    // calling test goes on with its next statement.
    ASSERT_GT(names.size(), sheet) << error.toStdString();
    oracle::CollectSink sink;
    ASSERT_TRUE(office::XlsReader::read(path, names[sheet], {}, sink, &error)) << error.toStdString();
    EXPECT_TRUE(sink.rowMajor);
    // Together with the loop below, which looks up each expected position, the equal count proves
    // that the reader delivered no extra cells. This holds only while a test lists each position
    // once.
    EXPECT_EQ(sink.cells.size(), expected.size());
    for (const Expect &e : expected) {
        SCOPED_TRACE(testing::Message() << "cell " << e.pos.first << "," << e.pos.second);
        // Guards the at() below, which would throw for a cell the reader left out.
        ASSERT_TRUE(sink.cells.count(e.pos));
        const office::CellValue &v = sink.cells.at(e.pos);
        EXPECT_EQ(int(v.type), int(e.type));
        // Number and Date both end in the last branch and are compared exactly, without a
        // tolerance, so expected values have to be the very doubles that the reader computes.
        if (e.type == CellType::Text || e.type == CellType::Error)
            EXPECT_EQ(v.text, e.text);
        else if (e.type == CellType::Bool)
            EXPECT_EQ(v.boolean, e.number != 0);
        else
            EXPECT_EQ(v.number, e.number);
    }

    if (!oracle::xlrdAvailable())
        return; // the values above still hold; the suite's machines have python3-xlrd
    const auto book = oracle::xlrdRead(path, &error);
    ASSERT_TRUE(book.has_value()) << error.toStdString();
    // The same index picks the sheet in xlrd's list and in ours, so both lists must leave out the
    // same sheets, such as charts.
    ASSERT_GT(book->sheets.size(), sheet);
    int compared = 0;
    for (const auto &[key, cell] : book->cells) {
        // The map holds the cells of the whole book, keyed by sheet name and then position, so
        // cells of other sheets are passed over here.
        if (key.first != book->sheets[sheet] || (cell.type == 1 && cell.value.isEmpty()))
            continue; // an empty text is an empty cell to us
        const Pos pos = key.second;
        SCOPED_TRACE(testing::Message() << "xlrd cell " << pos.first << "," << pos.second);
        ASSERT_TRUE(sink.cells.count(pos));
        const office::CellValue &v = sink.cells.at(pos);
        // Counts only the cells that were really compared. The check after the loop needs this
        // number to notice cells that our reader has and xlrd does not.
        ++compared;
        switch (cell.type) {
        case 1:
            EXPECT_EQ(int(v.type), int(CellType::Text));
            EXPECT_EQ(v.text, cell.value);
            break;
        case 2:
            EXPECT_EQ(int(v.type), int(CellType::Number));
            EXPECT_EQ(v.number, cell.value.toDouble());
            break;
        case 3: {
            EXPECT_EQ(int(v.type), int(CellType::Date));
            const double serial = cell.value.toDouble();
            // xlrd hands out the raw serial, while our reader converts dates to OLE dates and
            // leaves durations alone. In the 1900 system a date cell of 59 must therefore read 60,
            // but a duration of 2 stays 2.
            EXPECT_EQ(v.number, durations.count(pos) ? serial : office::excelSerialToOleDate(serial, date1904));
            break;
        }
        case 4:
            EXPECT_EQ(int(v.type), int(CellType::Bool));
            EXPECT_EQ(v.boolean, cell.value == QLatin1String("1"));
            break;
        case 5:
            EXPECT_EQ(int(v.type), int(CellType::Error));
            EXPECT_EQ(v.text, errorName(cell.value.toInt()));
            break;
        default:
            ADD_FAILURE() << "xlrd cell type " << cell.type;
        }
    }
    // The loop showed that each non-empty xlrd cell exists in our result. Equal counts show the
    // other direction, that we found no cell unknown to xlrd.
    EXPECT_EQ(compared, int(sink.cells.size()));
}

// Cell XFs of the books below: 15 General, 16 built-in date 14, 17 custom yyyy-mm-dd (164),
// 18 [h]:mm (165), 19 built-in 46 [h]:mm:ss, 20 0.00.
const std::vector<unsigned> kXfFormats = {0, 14, 164, 165, 46, 2};

// Common start of the Excel 95 tests: formats and XFs are filled in, while the caller still has to
// set the sheets.
Biff5Book biff5Book(unsigned codePage)
{
    Biff5Book book;
    book.codePage = codePage;
    // Formats 14 and 46 are used by the XFs but are missing from this list, since they are
    // built-in numbers whose meaning a reader has to know without a FORMAT record.
    book.formats = {{0, "General"}, {2, "0.00"}, {164, "yyyy\\-mm\\-dd"}, {165, "[h]:mm"}};
    book.cellXfFormats = kXfFormats;
    return book;
}

TEST(OldBiff, Excel95CellsTextsAndFormulaResults)
{
    QTemporaryDir dir;
    Biff5Book book = biff5Book(1252);
    Biff5Sheet data{cp1252(QStringLiteral("Übersicht")), {}};
    // In an RK value, bit 1 marks an integer and bit 0 a division by 100. So (123 << 2) | 2 is
    // 123, (-4550 << 2) | 3 is -45.5, and 0x3FF80000 with both bits clear is the upper half of the
    // double 1.5. A formula with specialResult(0, 0) has a text result, held by the STRING record
    // that must follow it directly. The row 4 number is written after row 5, and checkSheet still
    // expects rowMajor.
    data.cells << label(0, 0, "Format") << label(0, 1, "Value") << rstring(0, 2, cp1252(QStringLiteral("Größe")))
               << label(0, 3, "") << number(1, 0, 2.5) << rk(1, 1, (123u << 2) | 2) << rk(1, 2, (uint32_t(-4550) << 2) | 3)
               << mulRk(2, 0, {{15, (7u << 2) | 2}, {20, 0x3FF80000u}, {15, (20190101u << 2) | 2}})
               << boolErr(3, 0, 1, false) << boolErr(3, 1, 0x07, true)
               << formula(5, 5, 0, numberResult(9.75)) << formula(5, 5, 1, specialResult(0, 0)) << string("ab")
               << formula(5, 5, 2, specialResult(1, 1)) << formula(5, 5, 3, specialResult(2, 0x2A))
               << number(4, 0, 1e300);
    // The value 2 makes this sheet a chart, which sheetNames must leave out. "Second" is therefore
    // index 1 in the checks below, although it is the third sheet of the book.
    Biff5Sheet chart{"Chart1", {}, 2};
    Biff5Sheet second{"Second", {}};
    second.cells << number(0, 0, 1);
    book.sheets = {data, chart, second};
    const QString path = writeTestFile(dir, QStringLiteral("excel95.xls"), book.file());

    QString error;
    EXPECT_EQ(office::XlsReader::sheetNames(path, &error), (QStringList{QStringLiteral("Übersicht"), QStringLiteral("Second")}));
    // The empty label at row 0, column 3 is not listed, so the count check in checkSheet requires
    // that the reader delivers no cell for it.
    checkSheet(path, 0,
               {{{0, 0}, CellType::Text, QStringLiteral("Format"), 0},
                {{0, 1}, CellType::Text, QStringLiteral("Value"), 0},
                {{0, 2}, CellType::Text, QStringLiteral("Größe"), 0},
                {{1, 0}, CellType::Number, {}, 2.5},
                {{1, 1}, CellType::Number, {}, 123},
                {{1, 2}, CellType::Number, {}, -45.5},
                {{2, 0}, CellType::Number, {}, 7},
                {{2, 1}, CellType::Number, {}, 1.5},
                {{2, 2}, CellType::Number, {}, 20190101},
                {{3, 0}, CellType::Bool, {}, 1},
                {{3, 1}, CellType::Error, QStringLiteral("#DIV/0!"), 0},
                {{4, 0}, CellType::Number, {}, 1e300},
                {{5, 0}, CellType::Number, {}, 9.75},
                {{5, 1}, CellType::Text, QStringLiteral("ab"), 0},
                {{5, 2}, CellType::Bool, {}, 1},
                {{5, 3}, CellType::Error, QStringLiteral("#N/A"), 0}});
    checkSheet(path, 1, {{{0, 0}, CellType::Number, {}, 1}});

    // The same stream without its compound file, as some exporters write it.
    const QString bare = writeTestFile(dir, QStringLiteral("bare95.xls"), book.stream());
    checkSheet(bare, 1, {{{0, 0}, CellType::Number, {}, 1}});
}

// Texts in the workbook's code page; a stream named in capitals; the 1904 date system.
TEST(OldBiff, Excel95CodePagesAndDates)
{
    QTemporaryDir dir;
    // Name and text are given both as bytes and as the expected Unicode text, so the sheet list
    // and the cells are each checked for decoding. The row without a CODEPAGE record uses plain
    // ASCII, which keeps its result independent of the fallback code page.
    const struct {
        const char *what;
        unsigned codePage;
        QByteArray name, text;
        QString expectName, expectText;
    } pages[] = {
        {"GBK", 936, gbk(QStringLiteral("数据")), gbk(QStringLiteral("账套编号")), QStringLiteral("数据"), QStringLiteral("账套编号")},
        {"Big5", 950, QStringEncoder("Big5").encode(QStringLiteral("資料")), QStringEncoder("Big5").encode(QStringLiteral("帳套")),
         QStringLiteral("資料"), QStringLiteral("帳套")},
        {"Windows-1251", 1251, QStringEncoder("windows-1251").encode(QStringLiteral("Лист")), QStringEncoder("windows-1251").encode(QStringLiteral("Дата")),
         QStringLiteral("Лист"), QStringLiteral("Дата")},
        {"no CODEPAGE record", 0, "Blatt", "plain", QStringLiteral("Blatt"), QStringLiteral("plain")},
    };
    for (const auto &page : pages) {
        SCOPED_TRACE(page.what);
        Biff5Book book = biff5Book(page.codePage);
        Biff5Sheet sheet{page.name, {}};
        sheet.cells << label(0, 0, page.text);
        book.sheets = {sheet};
        const QString path = writeTestFile(dir, QStringLiteral("cp%1.xls").arg(page.codePage), book.file(QStringLiteral("BOOK")));
        QString error;
        EXPECT_EQ(office::XlsReader::sheetNames(path, &error), QStringList{page.expectName}) << error.toStdString();
        checkSheet(path, 0, {{{0, 0}, CellType::Text, page.expectText, 0}});
    }

    // Dates by the XF's format; durations keep their days; the serials before 61 as Excel shows them.
    for (const bool date1904 : {false, true}) {
        SCOPED_TRACE(date1904 ? "1904" : "1900");
        Biff5Book book = biff5Book(1252);
        book.date1904 = date1904;
        Biff5Sheet sheet{"Dates", {}};
        // The values surround Excel's serial 60, the 1900-02-29 that never existed: in the 1900
        // system, serials on either side of it convert differently.
        const double serials[] = {0, 1.333, 59, 60, 61, 43466.5};
        std::vector<Expect> expected;
        std::set<Pos> durations;
        for (int r = 0; r < 6; ++r) {
            sheet.cells << number(r, 0, serials[r], 16) << number(r, 1, serials[r], 17);
            // The expected value comes from the same conversion function, so this loop proves that
            // the reader applies it with the right date system. The fixed numbers at the end of
            // the test check the function itself.
            expected.push_back({{r, 0}, CellType::Date, {}, office::excelSerialToOleDate(serials[r], date1904)});
            expected.push_back({{r, 1}, CellType::Date, {}, office::excelSerialToOleDate(serials[r], date1904)});
        }
        // All are below 61, where a 1900 date would move by one day. A duration wrongly treated as
        // a date would show up, as 2 would turn into 3. The same values under XF 20 must stay
        // plain numbers.
        const double days[] = {1, 2, 58.25};
        for (int r = 0; r < 3; ++r) {
            sheet.cells << number(r, 2, days[r], 18) << number(r, 3, days[r], 19) << number(r, 4, days[r], 20);
            expected.push_back({{r, 2}, CellType::Date, {}, days[r]});
            expected.push_back({{r, 3}, CellType::Date, {}, days[r]});
            expected.push_back({{r, 4}, CellType::Number, {}, days[r]});
            durations.insert({r, 2});
            durations.insert({r, 3});
        }
        book.sheets = {sheet};
        const QString path = writeTestFile(dir, QStringLiteral("dates%1.xls").arg(date1904), book.file());
        checkSheet(path, 0, expected, durations, date1904);
    }
    // As Excel shows them: 1.333 is 1900-01-01 08:00, 59 is 1900-02-28, 61 is 1900-03-01.
    EXPECT_EQ(office::excelSerialToOleDate(1.333, false), 2.333);
    // OLE dates count from 1899-12-30, so 60 is 1900-02-28. Serials before the false leap day need
    // one day added.
    EXPECT_EQ(office::excelSerialToOleDate(59, false), 60);
    // From 61 on, Excel's extra day makes up the difference and both counts agree.
    EXPECT_EQ(office::excelSerialToOleDate(61, false), 61);
}

// One table of the Excel 2.x, 3.0 and 4.0 worksheet files.
TEST(OldBiff, Excel2To4Worksheets)
{
    QTemporaryDir dir;
    struct Case {
        const char *what;
        OldSheet sheet;
        std::vector<Expect> expected;
        std::set<Pos> durations;
    };
    // The order matters: xfFormats and the second argument of attr2 below refer to these entries
    // by position, with 2 for the date, 3 for the duration and 1 for 0.00.
    const QList<QByteArray> formats = {"General", "0.00", "yyyy\\-mm\\-dd", "[h]:mm"};
    std::vector<Case> cases;
    // Both versions get the same cells and expected values. Only the formula records need to be
    // told the version.
    for (int biff : {3, 4}) {
        OldSheet s;
        s.biff = biff;
        s.codePage = 936;
        s.formats = formats;
        // The position in this list is the XF number and the value is a position in formats. The
        // sixteen leading zeros put the date at XF 16, so adding or removing one shifts the cells'
        // formats.
        s.xfFormats = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 1}; // 16 date, 17 duration, 18 0.00
        s.cells << label(0, 0, gbk(QStringLiteral("账套编号"))) << label(0, 1, "Value") << number(1, 0, 4.5)
                << rk(1, 1, (20u << 2) | 2) << number(1, 2, 43466, 16) << number(1, 3, 2.5, 17) << number(1, 4, 3, 18)
                << boolErr(2, 0, 0, false) << boolErr(2, 1, 0x17, true) << formula(biff, 3, 0, numberResult(1.25))
                << formula(biff, 3, 1, specialResult(0, 0)) << string(gbk(QStringLiteral("公式")), 2)
                << formula(biff, 3, 2, specialResult(1, 0));
        cases.push_back({biff == 3 ? "Excel 3.0" : "Excel 4.0", s,
                         {{{0, 0}, CellType::Text, QStringLiteral("账套编号"), 0},
                          {{0, 1}, CellType::Text, QStringLiteral("Value"), 0},
                          {{1, 0}, CellType::Number, {}, 4.5},
                          {{1, 1}, CellType::Number, {}, 20},
                          {{1, 2}, CellType::Date, {}, 43466},
                          {{1, 3}, CellType::Date, {}, 2.5},
                          {{1, 4}, CellType::Number, {}, 3},
                          {{2, 0}, CellType::Bool, {}, 0},
                          {{2, 1}, CellType::Error, QStringLiteral("#REF!"), 0},
                          {{3, 0}, CellType::Number, {}, 1.25},
                          {{3, 1}, CellType::Text, QStringLiteral("公式"), 0},
                          {{3, 2}, CellType::Bool, {}, 0}},
                         {{1, 3}}});
    }
    // Excel 2.1: XF records, a cell's XF in its attributes or, at 63, the IXFE record before it.
    OldSheet b21;
    b21.biff = 2;
    b21.formats = formats;
    b21.xfFormats = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3};
    // The IXFE record supplies XF 17 for the number right after it, so the two must stay together.
    // 65535 is the largest unsigned 16-bit value and would come back as -1 if it were read as
    // signed.
    b21.cells << label2(0, 0, "caf\xE9", attr2(0)) << number2(1, 0, 43466, attr2(16)) << integer2(1, 1, 65535, attr2(0))
              << ixfe2(17) << number2(1, 2, 1.5, attr2(63)) << boolErr2(2, 0, 1, false, attr2(0))
              << boolErr2(2, 1, 0x24, true, attr2(0)) << formula2(3, 0, numberResult(-2), attr2(0))
              << formula2(3, 1, specialResult(0, 0), attr2(0)) << string2("txt");
    // Needed to read the byte E9 of the label as é. Setting it after the cells is harmless,
    // because their bytes are already fixed.
    b21.codePage = 1252;
    cases.push_back({"Excel 2.1",
                     b21,
                     {{{0, 0}, CellType::Text, QStringLiteral("café"), 0},
                      {{1, 0}, CellType::Date, {}, 43466},
                      {{1, 1}, CellType::Number, {}, 65535},
                      {{1, 2}, CellType::Date, {}, 1.5},
                      {{2, 0}, CellType::Bool, {}, 1},
                      {{2, 1}, CellType::Error, QStringLiteral("#NUM!"), 0},
                      {{3, 0}, CellType::Number, {}, -2},
                      {{3, 1}, CellType::Text, QStringLiteral("txt"), 0}},
                     {{1, 2}}});
    // Excel 2.0: no XF records; the cell's second attribute byte names its format.
    OldSheet b20;
    b20.biff = 2;
    b20.codePage = 0;
    b20.formats = formats;
    // With attr2(0, 2) the first number takes the date format, so 43466.25 is 2019-01-01 06:00.
    // With attr2(0, 1) the 7 takes 0.00 and stays a number.
    b20.cells << number2(0, 0, 43466.25, attr2(0, 2)) << number2(0, 1, 7, attr2(0, 1)) << label2(0, 2, "x", attr2(0));
    cases.push_back({"Excel 2.0",
                     b20,
                     {{{0, 0}, CellType::Date, {}, 43466.25},
                      {{0, 1}, CellType::Number, {}, 7},
                      {{0, 2}, CellType::Text, QStringLiteral("x"), 0}},
                     {}});
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The counter gives each case its own file name, and with it a different expected sheet
        // name: old0, old1 and so on.
        const QString path = writeTestFile(dir, QStringLiteral("old%1.xls").arg(n++), c.sheet.file());
        EXPECT_TRUE(office::XlsReader::looksLikeXls(path));
        QString error;
        // Excel names the only sheet after the file.
        EXPECT_EQ(office::XlsReader::sheetNames(path, &error), QStringList{QFileInfo(path).completeBaseName()});
        checkSheet(path, 0, c.expected, c.durations);
    }
}

// Damaged and protected old-format files: false with a text naming the file and the cause.
TEST(OldBiff, DamagedAndProtectedFilesAreRefusedWithAText)
{
    QTemporaryDir dir;
    // Builds a sound one-sheet book, so that each case below adds a single defect and the error
    // can be tied to it.
    const auto book95 = [](const QList<QByteArray> &cells) {
        Biff5Book b = biff5Book(1252);
        b.sheets = {{"Data", cells}};
        return b;
    };
    QByteArray xorPass;
    put16(xorPass, 0x1234);
    put16(xorPass, 0xABCD);
    QByteArray overlong = label(0, 0, "abc");
    // Byte 10 follows the 4-byte record header and the row, column and XF of 2 bytes each, so it
    // is the low byte of the count. It now claims 200 characters where 3 are stored.
    overlong[10] = char(200); // the text's count runs past the record
    // Each file is built only when its case runs. The lambdas capture by reference, so book95,
    // xorPass and overlong have to outlive the loop. expect is just a fragment of the message. The
    // short NUMBER body has 9 bytes where 14 are needed, 6 for the cell head and 8 for the double.
    const struct {
        const char *what;
        std::function<QByteArray()> make;
        QString expect;
    } cases[] = {
        {"Excel 95 with an open password (XOR)",
         [&] {
             Biff5Book b = book95({number(0, 0, 1)});
             b.globals << rec(0x002F, xorPass);
             return b.file();
         },
         QStringLiteral("Excel 5.0/95 的打开密码")},
        {"Excel 4.0 with an open password",
         [&] {
             OldSheet s;
             s.globals << rec(0x002F, xorPass);
             return s.file();
         },
         QStringLiteral("加密")},
        {"stream cut inside a record", [&] { return office::buildCompoundFile({{QStringLiteral("Book"), book95({number(0, 0, 1)}).stream().chopped(3)}}); },
         QStringLiteral("截断")},
        {"text count past its record", [&] { return book95({overlong}).file(); }, QStringLiteral("过短")},
        {"short NUMBER record", [&] { return book95({rec(0x0203, QByteArray(9, '\1'))}).file(); }, QStringLiteral("过短")},
        {"sheet offset off the stream",
         [&] {
             QByteArray s = book95({number(0, 0, 1)}).stream();
             // Finds the BOUNDSHEET record by its little-endian id. The explicit length 2 is
             // needed because the id contains a zero byte, and adding 4 skips id and length to
             // reach the sheet's 32-bit offset. The same byte pair must not occur earlier in the
             // stream.
             const qsizetype at = s.indexOf(QByteArray("\x85\x00", 2)) + 4;
             // Sets the highest byte of the offset, which gives at least 0x7F000000, about 2.1
             // billion and far past the end of this small stream, yet still positive as a signed
             // 32-bit number.
             s[at + 3] = char(0x7F);
             return office::buildCompoundFile({{QStringLiteral("Book"), s}});
         },
         QStringLiteral("位置无效")},
        {"unknown code page",
         [&] {
             Biff5Book b = book95({number(0, 0, 1)});
             // The number has to appear in the message, so a change here also needs a change in
             // the expected text.
             b.codePage = 4321;
             return b.file();
         },
         QStringLiteral("代码页 4321")},
        {"Excel 4.0 workbook of several sheets",
         [&] {
             QByteArray b;
             put16(b, 0);
             // The second field of the BOF is the kind of stream, here a workbook instead of a
             // worksheet. The file holds nothing but this BOF and an EOF.
             put16(b, 0x0100);
             put16(b, 0);
             return rec(0x0409, b) + rec(0x000A, {});
         },
         QStringLiteral("Excel 4.0 的多工作表工作簿")},
        {"Excel 3.0 chart, no worksheet",
         [&] {
             QByteArray b;
             put16(b, 0);
             // The kind of stream is a chart here, so the reader finds no worksheet to open.
             put16(b, 0x0020);
             put16(b, 0);
             return rec(0x0209, b) + rec(0x000A, {});
         },
         QStringLiteral("没有工作表")},
        {"Excel 2.x sheet without its EOF", [&] { OldSheet s; s.biff = 2; s.cells << label2(0, 0, "x", attr2(0)); return s.file().chopped(4); },
         QStringLiteral("损坏")},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = writeTestFile(dir, QStringLiteral("bad%1.xls").arg(n++), c.make());
        oracle::CollectSink sink;
        QString error;
        EXPECT_FALSE(office::XlsReader::read(path, QString(), {}, sink, &error));
        EXPECT_TRUE(error.contains(c.expect)) << error.toStdString();
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
        // A refused file must not leave part of its cells in the sink. The Excel 2.x sheet without
        // its EOF has a complete label before the damage, and even that one must not be delivered.
        EXPECT_TRUE(sink.cells.empty());
    }
}

} // namespace
