// ReadExcelFile as the module calls it: workbooks written at test time, read through dlsym.

#include <cmath>
#include <functional>

#include <QDir>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include "office/compoundfile.h"
#include "office/xlswriter.h"
#include "support/oldbiffbook.h"
#include "workbookfixtures.h"

namespace {

using fixtures::describe;
using fixtures::readExcel;

// No sheet name stands before the $, so the first sheet is read. IU is column 255 (9 * 26 + 21),
// far wider and longer than the test data: EveryCellKeepsItsType still expects 6 records of 6
// fields, so the result is cut to the cells in use and not padded to the range.
const QString kImportQuery = QStringLiteral("select * from [$A1:IU65535]");

// One cell of the import sheet as both writers put it; xlsx-only details (a number format on a
// plain number, rich text runs, a formula) are written as their plain value to the .xls.
enum class Kind { Text, Number, Date, Bool, BuiltInDate, FormulaText, RichText, None };

// The kind decides which of text, number and format is used; the others stay null or 0. Both
// writeCell overloads take the same case, so one expected string has to hold for the .xlsx and the
// .xls alike.
struct CellCase
{
    // Row and column count from 0, so {1, 5} is cell F2. The row is also the record's index,
    // because the title row is read as a record.
    int row;
    int col;
    Kind kind;
    const char *text;       // Text, FormulaText, RichText (runs split at '|')
    double number;          // Number, Date (OLE date), Bool
    const char *format;     // Number, Date
    // The form fixtures::describe gives a value: its type, a colon, then the value. A number 4 and
    // a text "4.0" therefore differ ("num:4", "text:4.0"), and an empty cell is "null:".
    const char *expected;
};

// Row 4 (index 3) is left empty, and column B of row 3.
const std::vector<CellCase> &importCells()
{
    // The time of day is the fraction of a serial: 13:45:30 is 49530 of 86400 seconds, about
    // 0.5733, added to day 43466. The cases stay within rows 0 to 5 and columns 0 to 5; a case
    // beyond that changes the record and field counts that the tests below expect. The None
    // entries write nothing and are there to have their Null checked.
    static const std::vector<CellCase> cases = {
        {0, 0, Kind::Text, "账套编号", 0, nullptr, "text:账套编号"},
        {0, 5, Kind::Text, "转投日期", 0, nullptr, "text:转投日期"},
        {1, 0, Kind::Text, " 1", 0, nullptr, "text: 1"},
        {1, 1, Kind::Number, nullptr, 4, nullptr, "num:4"},
        {1, 2, Kind::Text, "4.0", 0, nullptr, "text:4.0"},
        {1, 3, Kind::Text, "04", 0, nullptr, "text:04"},
        {1, 4, Kind::Number, nullptr, 4.5, nullptr, "float:4.5"},
        {1, 5, Kind::Date, nullptr, 43466, "yyyy-mm-dd", "date:2019-01-01"},
        {2, 0, Kind::Number, nullptr, 20190101, nullptr, "num:20190101"},
        {2, 1, Kind::None, nullptr, 0, nullptr, "null:"},
        {2, 2, Kind::Bool, nullptr, 1, nullptr, "bool:true"},
        {2, 3, Kind::Date, nullptr, 43466 + (13 * 3600 + 45 * 60 + 30) / 86400.0, "yyyy/m/d h:mm:ss",
         "date:2019-01-01T13:45:30"},
        {2, 4, Kind::BuiltInDate, nullptr, 43466, nullptr, "date:2019-01-01"},
        {2, 5, Kind::Date, nullptr, 0.5, "hh:mm", "date:1899-12-30T12:00:00"},
        {3, 0, Kind::None, nullptr, 0, nullptr, "null:"},
        {3, 5, Kind::None, nullptr, 0, nullptr, "null:"},
        {4, 0, Kind::Text, "tail  ", 0, nullptr, "text:tail  "},
        {4, 1, Kind::Number, nullptr, -3, nullptr, "num:-3"},
        {4, 2, Kind::FormulaText, "ab", 0, nullptr, "text:ab"},
        {4, 3, Kind::Number, nullptr, 4, "0.00", "num:4"},
        {4, 4, Kind::Number, nullptr, 7, "\"day\" 0", "num:7"},
        {4, 5, Kind::Number, nullptr, 1, "[Red]0", "num:1"},
        {5, 0, Kind::Bool, nullptr, 0, nullptr, "bool:false"},
        {5, 1, Kind::Number, nullptr, 1e20, nullptr, "float:1e+20"},
        {5, 2, Kind::Number, nullptr, 0.1, nullptr, "float:0.1"},
        {5, 3, Kind::RichText, "ab|cd", 0, nullptr, "text:abcd"},
        {5, 4, Kind::Text, "a\tb\nc", 0, nullptr, "text:a\tb\nc"},
        {5, 5, Kind::Date, nullptr, 43830, "yyyy\"年\"m\"月\"d\"日\"", "date:2019-12-31"},
    };
    return cases;
}

// Gives nullptr for no code, which libxlsxwriter takes as the default format. The format belongs
// to the workbook and is freed by workbook_close, so it must not be used after that.
lxw_format *numFormat(lxw_workbook *book, const char *code)
{
    if (!code)
        return nullptr;
    lxw_format *format = workbook_add_format(book);
    format_set_num_format(format, code);
    return format;
}

// Nothing is written for Kind::None, so the cell is missing from the sheet and not present with an
// empty value.
void writeCell(lxw_workbook *book, lxw_worksheet *ws, const CellCase &c)
{
    switch (c.kind) {
    case Kind::Text: worksheet_write_string(ws, c.row, c.col, c.text, nullptr); break;
    // In a workbook a date is a plain number; the format alone tells them apart. Both kinds
    // therefore share one call, and a case such as 7 with "day" in quotes checks that a quoted d
    // does not turn the number into a date.
    case Kind::Number:
    case Kind::Date: worksheet_write_number(ws, c.row, c.col, c.number, numFormat(book, c.format)); break;
    case Kind::Bool: worksheet_write_boolean(ws, c.row, c.col, int(c.number), nullptr); break;
    // The format is set by its built-in id 14 with no code given, so the reader has to know from
    // the id that 43466 is the date 2019-01-01.
    case Kind::BuiltInDate: {
        lxw_format *f = workbook_add_format(book);
        format_set_num_format_index(f, 14);
        worksheet_write_number(ws, c.row, c.col, c.number, f);
        break;
    }
    // libxlsxwriter does not calculate formulas, so the result is passed along and stored beside
    // the formula. The reader must give that stored text, "ab", not the formula.
    case Kind::FormulaText: worksheet_write_formula_str(ws, c.row, c.col, "=\"a\"&\"b\"", nullptr, c.text); break;
    case Kind::RichText: {
        // The runs own the bytes that the tuples below point into, so the list has to live until
        // the string is written.
        const QList<QByteArray> runs = QByteArray(c.text).split('|');
        // Sized before any address is taken: growing the vector afterwards would move the tuples
        // and leave the collected pointers dangling.
        std::vector<lxw_rich_string_tuple> tuples(std::size_t(runs.size()));
        std::vector<lxw_rich_string_tuple *> pointers;
        for (qsizetype i = 0; i < runs.size(); ++i) {
            tuples[std::size_t(i)] = {nullptr, const_cast<char *>(runs[i].constData())};
            pointers.push_back(&tuples[std::size_t(i)]);
        }
        // libxlsxwriter finds the end of the runs by a null pointer. "ab|cd" thus gives two tuples
        // and three pointers.
        pointers.push_back(nullptr);
        worksheet_write_rich_string(ws, c.row, c.col, pointers.data(), nullptr);
        break;
    }
    case Kind::None: break;
    }
}

// The .xls side of the same cases: a formula becomes its result, rich text loses its '|' marks
// ("ab|cd" is stored as "abcd"), and the format of a plain number is dropped. The values read back
// must still match the expected strings of the .xlsx.
void writeCell(office::XlsWriter &book, int sheet, const CellCase &c)
{
    switch (c.kind) {
    case Kind::Text:
    case Kind::FormulaText: book.setText(sheet, c.row, c.col, QString::fromUtf8(c.text)); break;
    case Kind::RichText: book.setText(sheet, c.row, c.col, QString::fromUtf8(c.text).remove(u'|')); break;
    case Kind::Number: book.setNumber(sheet, c.row, c.col, c.number); break;
    case Kind::Date: book.setDate(sheet, c.row, c.col, c.number, QString::fromUtf8(c.format)); break;
    case Kind::BuiltInDate: book.setDate(sheet, c.row, c.col, c.number); break;
    case Kind::Bool: book.setBool(sheet, c.row, c.col, c.number != 0); break;
    case Kind::None: break;
    }
}

// With a null text the number is the value, otherwise the text is. The cell {9, 2, "far"} sets the
// size of the whole sheet, 10 records of 3 fields, while the columns A and B alone end after 3
// rows.
struct SecondSheetCell
{
    int row;
    int col;
    const char *text;
    double number;
};
// Fewer columns and a value far down.
const SecondSheetCell kSecondSheet[] = {
    {0, 0, "code", 0}, {0, 1, "count", 0}, {1, 0, nullptr, 1}, {1, 1, nullptr, 2},
    {2, 0, nullptr, 3}, {2, 1, nullptr, 4}, {9, 2, "far", 0},
};

// The sheet order matters: a query without a sheet name reads the first sheet, so the import sheet
// is added before the others. The path is returned so that the suite's set-up can store it
// directly.
QString writeXlsx(const QString &path)
{
    // encodeName turns the path into the bytes the file system expects; the file's name is not
    // ASCII.
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *import = workbook_add_worksheet(book, "导入");
    for (const CellCase &c : importCells())
        writeCell(book, import, c);
    lxw_worksheet *second = workbook_add_worksheet(book, "Sheet2");
    for (const auto &c : kSecondSheet) {
        if (c.text)
            worksheet_write_string(second, c.row, c.col, c.text, nullptr);
        else
            worksheet_write_number(second, c.row, c.col, c.number, nullptr);
    }
    lxw_worksheet *third = workbook_add_worksheet(book, "My Sheet");
    worksheet_write_string(third, 0, 0, "spaced", nullptr);
    // The file is written here, and the workbook with its sheets and formats is freed, so none of
    // those pointers may be used afterwards. EXPECT is used because ASSERT cannot return from a
    // function that has a result.
    EXPECT_EQ(workbook_close(book), LXW_NO_ERROR);
    return path;
}

// Builds the same three sheets in the same order as writeXlsx. The tests run one table of
// expectations over both files, so a change to one writer needs the same change in the other.
QString writeXls(const QString &path)
{
    office::XlsWriter book;
    const int import = book.addSheet(QStringLiteral("导入"));
    for (const CellCase &c : importCells())
        writeCell(book, import, c);
    const int second = book.addSheet(QStringLiteral("Sheet2"));
    for (const auto &c : kSecondSheet) {
        if (c.text)
            book.setText(second, c.row, c.col, QString::fromUtf8(c.text));
        else
            book.setNumber(second, c.row, c.col, c.number);
    }
    book.setText(book.addSheet(QStringLiteral("My Sheet")), 0, 0, QStringLiteral("spaced"));
    QString error;
    EXPECT_TRUE(book.save(path, &error)) << error.toStdString();
    return path;
}

// Holds the two workbooks that the tests share. They are built once for the suite, so a test must
// not change them; tests that need other files write them into the same folder under names of
// their own.
class ReadExcelFileTest : public ::testing::Test
{
protected:
    // The folder has to exist before the workbooks, since both paths are taken from it.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_book = writeXlsx(s_dir->filePath(QStringLiteral("导入.xlsx")));
        s_xls = writeXls(s_dir->filePath(QStringLiteral("导入.xls")));
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir removes the folder with the files that the tests left in it.
        delete s_dir;
        s_dir = nullptr;
    }

    static QTemporaryDir *s_dir;
    static QString s_book;
    static QString s_xls;
};
QTemporaryDir *ReadExcelFileTest::s_dir = nullptr;
QString ReadExcelFileTest::s_book;
QString ReadExcelFileTest::s_xls;

TEST_F(ReadExcelFileTest, EveryCellKeepsItsType)
{
    for (const QString &book : {s_book, s_xls}) {
        SCOPED_TRACE(book.toStdString());
        // Taken before the read and compared at the end, so a reader that writes to the workbook
        // or replaces it fails the test.
        const fixtures::FileSnapshot before(book);
        const auto read = readExcel(kImportQuery, book);
        ASSERT_TRUE(read.ok) << read.error.toStdString();
        ASSERT_TRUE(read.recordset);
        EXPECT_TRUE(read.error.isEmpty());
        // The title row counts; the empty row in the middle is a record of Nulls.
        EXPECT_EQ(read.recordset->recordCount(), 6);
        // Fatal, unlike the record count above, because the loop below asks for six fields by
        // index.
        ASSERT_EQ(read.recordset->fieldCount(), 6);
        for (int f = 0; f < 6; ++f)
            EXPECT_EQ(read.recordset->field(f).name, QStringLiteral("F%1").arg(f + 1));
        const auto rows = describe(*read.recordset);
        for (const CellCase &c : importCells()) {
            SCOPED_TRACE(testing::Message() << "row " << c.row << " col " << c.col);
            EXPECT_EQ(rows.at(std::size_t(c.row)).at(c.col).toStdString(), c.expected);
        }
        EXPECT_EQ(rows.at(3).join(u' '), QStringLiteral("null: null: null: null: null: null:"));
        EXPECT_TRUE(before == fixtures::FileSnapshot(book));
    }
}

// The header flag says whether the first row of the range names the fields. An empty firstRow
// stands for a result without records.
struct QueryCase
{
    const char *query;
    bool header;
    int records;
    int fields;
    const char *firstRow;   // the first record, described
};

// The expected size is the part of the range that holds cells. [Sheet2$A:B] gives 3 records
// because "far" stands in column C, while [Sheet2$] reaches down to it and gives 10. [$A100:B200]
// lies below the data and succeeds with no record but still one field. With a title row, A1:B3 has
// three rows and leaves 2 records. Sheet names match whatever their case, as [sheet2$...] shows.
TEST_F(ReadExcelFileTest, QueryChoosesSheetAndRange)
{
    const QueryCase cases[] = {
        {"select * from [$A1:IU65535]", false, 6, 6, "text:账套编号 null: null: null: null: text:转投日期"},
        {"select * from [Sheet2$]", false, 10, 3, "text:code text:count null:"},
        {"SELECT * FROM [sheet2$A1:IU65535]", false, 10, 3, "text:code text:count null:"},
        {"select * from [Sheet2$A2:B3]", false, 2, 2, "num:1 num:2"},
        {"select * from [Sheet2$B3:B3]", false, 1, 1, "num:4"},
        {"select * from [Sheet2$A:B]", false, 3, 2, "text:code text:count"},
        {"select * from [Sheet2$2:3]", false, 2, 2, "num:1 num:2"},
        {"select * from [导入$B2:C2]", false, 1, 2, "num:4 text:4.0"},
        {"select * from ['My Sheet$']", false, 1, 1, "text:spaced"},
        {"select * from [My Sheet$A1:B2]", false, 1, 1, "text:spaced"},
        {"select * from [$A100:B200]", false, 0, 1, ""},
        // A title row names the fields and is no record.
        {"select * from [Sheet2$A1:B3]", true, 2, 2, "num:1 num:2"},
    };
    for (const QString &book : {s_book, s_xls})
    for (const QueryCase &c : cases) {
        SCOPED_TRACE(book.toStdString() + " " + c.query);
        const auto read = readExcel(QString::fromUtf8(c.query), book, c.header);
        ASSERT_TRUE(read.ok) << read.error.toStdString();
        EXPECT_EQ(read.recordset->recordCount(), c.records);
        EXPECT_EQ(read.recordset->fieldCount(), c.fields);
        const auto rows = describe(*read.recordset);
        // The range below the data gives no rows, and front() on an empty container is undefined,
        // so emptiness is tested first.
        EXPECT_EQ(rows.empty() ? std::string() : rows.front().join(u' ').toStdString(), c.firstRow);
        // The query has "count" as its title and the test asks for "COUNT": field names are found
        // whatever their case.
        if (c.header) {
            EXPECT_EQ(read.recordset->field(0).name, QStringLiteral("code"));
            EXPECT_EQ(read.recordset->fieldIndex(QStringLiteral("COUNT")), 1);
        }
    }
}

// The text must repeat the part of the query that is wrong, so the operator can find it: an
// unknown sheet, a sheet name without its $, a row 0, a range that runs backwards, a column past
// the sheet's end, or a range of three corners.
TEST_F(ReadExcelFileTest, BadQueriesFailWithAText)
{
    const struct
    {
        const char *query;
        const char *mentions;
    } cases[] = {
        {"select * from [Missing$A1:B2]", "Missing"},
        {"select F1 from [Sheet2$]", "select"},
        {"select * from [Sheet2]", "Sheet2"},
        {"select * from [$A0:B2]", "A0:B2"},
        {"select * from [$B2:A1]", "B2:A1"},
        {"select * from [$A1:ZZZZ9]", "A1:ZZZZ9"},
        {"select * from [$A1:B2:C3]", "A1:B2:C3"},
        {"", ""},
    };
    for (const QString &book : {s_book, s_xls})
    for (const auto &c : cases) {
        SCOPED_TRACE(book.toStdString() + " " + c.query);
        const auto read = readExcel(QString::fromUtf8(c.query), book);
        EXPECT_FALSE(read.ok);
        EXPECT_FALSE(read.recordset);
        EXPECT_FALSE(read.error.isEmpty());
        EXPECT_TRUE(read.error.contains(QString::fromUtf8(c.mentions))) << read.error.toStdString();
    }
}

// Packages written part by part, for what libxlsxwriter never writes.
struct PackageCase
{
    const char *name;
    // Just the row elements; fixtures::xlsxParts is given them to make the sheet part. The shared
    // strings and styles are fragments in the same way, and an empty one leaves that content out
    // of the case.
    std::string sheet;
    std::string sharedStrings;
    std::string styles;
    bool date1904;
    // The first record's cells joined by a space. The test of tolerated input puts its whole
    // result here, the records parted by " | ".
    const char *firstRow;
};

TEST_F(ReadExcelFileTest, PackageFeaturesOfOtherProducers)
{
    // A cell's s attribute is an index into cellXfs, and that entry names the number format. So
    // s="1" leads to the custom code 164, s="2" to the built-in date and time 22, and s="3" to 49,
    // the text format, under which 5 stays a number.
    const std::string dateStyles =
        R"(<numFmts count="1"><numFmt numFmtId="164" formatCode="yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;"/></numFmts>)"
        R"(<cellXfs count="4"><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="22"/><xf numFmtId="49"/></cellXfs>)";
    // The serial of a date depends on the workbook's date system: 0 is 1904-01-01 in the 1904
    // system, yet without a date style it stays the number 0. In the 1900 system Excel counts a 29
    // February 1900 that did not exist as 60, so 1 is 1900-01-01 and 61 is 1900-03-01. Cells
    // without references take their place from the order in which they stand.
    const PackageCase cases[] = {
        {"inline rich text", R"(<row r="1"><c r="A1" t="inlineStr"><is><r><t>ab</t></r><r><t xml:space="preserve"> c </t></r></is></c></row>)",
         {}, {}, false, "text:ab c "},
        {"phonetic guide left out", R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)",
         R"(<si><t>漢字</t><rPh sb="0" eb="2"><t>かんじ</t></rPh></si>)", {}, false, "text:漢字"},
        {"error cell", R"(<row r="1"><c r="A1" t="e"><f>1/0</f><v>#DIV/0!</v></c></row>)", {}, {}, false, "text:#DIV/0!"},
        {"ISO date cell", R"(<row r="1"><c r="A1" t="d"><v>2019-01-01T12:00:00</v></c></row>)", {}, {}, false,
         "date:2019-01-01T12:00:00"},
        {"no cell references", R"(<row><c><v>1</v></c><c t="b"><v>1</v></c></row><row><c><v>2</v></c></row>)", {}, {}, false,
         "num:1 bool:true"},
        {"escaped carriage return", R"(<row r="1"><c r="A1" t="inlineStr"><is><t>a_x000D_b</t></is></c></row>)", {}, {},
         false, "text:a\rb"},
        {"formula text", R"(<row r="1"><c r="A1" t="str"><f>A2</f><v>x</v></c></row>)", {}, {}, false, "text:x"},
        {"empty text is an empty cell", R"(<row r="1"><c r="A1" t="inlineStr"><is><t></t></is></c><c r="B1"><v>1</v></c></row>)",
         {}, {}, false, "null: num:1"},
        {"custom and built-in date styles", R"(<row r="1"><c r="A1" s="1"><v>43466</v></c><c r="B1" s="2"><v>43466.25</v></c><c r="C1" s="3"><v>5</v></c></row>)",
         {}, dateStyles, false, "date:2019-01-01 date:2019-01-01T06:00:00 num:5"},
        {"1904 date system", R"(<row r="1"><c r="A1" s="1"><v>0</v></c><c r="B1"><v>0</v></c></row>)", {}, dateStyles, true,
         "date:1904-01-01 num:0"},
        {"1900 before the leap day", R"(<row r="1"><c r="A1" s="1"><v>1</v></c><c r="B1" s="1"><v>61</v></c></row>)", {},
         dateStyles, false, "date:1900-01-01 date:1900-03-01"},
    };
    for (const PackageCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = s_dir->filePath(QStringLiteral("package.xlsx"));
        // The same file is written anew for each case, and the recordset of the case before is
        // gone by then.
        fixtures::writeZip(path, fixtures::xlsxParts({{"", c.sheet}}, c.sharedStrings, c.styles, c.date1904));
        const auto read = readExcel(kImportQuery, path);
        ASSERT_TRUE(read.ok) << read.error.toStdString();
        const auto rows = describe(*read.recordset);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.front().join(u' ').toStdString(), c.firstRow);
    }
}

// What Excel and LibreOffice read although it bends the format: the records, joined by " | ".
TEST_F(ReadExcelFileTest, WhatExcelAndLibreOfficeReadIsRead)
{
    const std::string dateStyle = R"(<cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="14"/></cellXfs>)";
    // A length of time is counted in plain days from 1899-12-30, so 58 under the elapsed format 46
    // is 1900-02-26. The same 58 under the date format 14 is 1900-02-27, one day later, because of
    // Excel's extra leap day. ISO durations count like elapsed time: PT36H is 1.5 days and gives
    // 1899-12-31T12:00:00, and P2W is 14 days and gives 1900-01-13. A second element for row 1
    // adds its cells to the same record.
    const PackageCase cases[] = {
        {"blanks around values",
         "<row r=\" 1 \"><c r=\"A1\" t=\"s\"><v> 0 </v></c><c r=\"B1\"><v>\n 4.5\n</v></c><c r=\"C1\" t=\"b\"><v> 1 </v></c>"
         "<c r=\"D1\" t=\"d\"><v> 2019-01-01 </v></c><c r=\"E1\" s=\" 1 \"><v>\t43466 </v></c></row>",
         "<si><t>a</t></si>", dateStyle, false, "text:a float:4.5 bool:true date:2019-01-01 date:2019-01-01"},
        {"empty values are empty cells",
         R"(<row r="1"><c r="A1" t="s"><v/></c><c r="B1" t="b"><v></v></c><c r="C1" t="d"><v> </v></c><c r="D1"><v>1</v></c></row>)",
         "<si><t>a</t></si>", {}, false, "null: null: null: num:1"},
        {"a row written twice merges in order",
         R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="1"><c r="C1"><v>3</v></c></row><row r="2"><c r="A2"><v>4</v></c></row>)",
         {}, {}, false, "num:1 null: num:3 | num:4 null: null:"},
        {"elapsed-time formats keep their days, with no leap day",
         R"(<row r="1"><c r="A1" s="1"><v>1.5</v></c><c r="B1" s="2"><v>58</v></c><c r="C1" s="3"><v>58</v></c></row>)", {},
         R"(<numFmts count="1"><numFmt numFmtId="164" formatCode="[h]:mm"/></numFmts>)"
         R"(<cellXfs count="4"><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="46"/><xf numFmtId="14"/></cellXfs>)",
         false, "date:1899-12-31T12:00:00 date:1900-02-26 date:1900-02-27"},
        {"ISO 8601 durations",
         R"(<row r="1"><c r="A1" t="d"><v>PT36H</v></c><c r="B1" t="d"><v>P1DT2H30M</v></c><c r="C1" t="d"><v>PT90M</v></c><c r="D1" t="d"><v>P2W</v></c><c r="E1" t="d"><v>P0Y0M1D</v></c></row>)",
         {}, {}, false,
         "date:1899-12-31T12:00:00 date:1899-12-31T02:30:00 date:1899-12-30T01:30:00 date:1900-01-13 date:1899-12-31"},
    };
    for (const PackageCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = s_dir->filePath(QStringLiteral("tolerated.xlsx"));
        fixtures::writeZip(path, fixtures::xlsxParts({{"", c.sheet}}, c.sharedStrings, c.styles, c.date1904));
        const auto read = readExcel(kImportQuery, path);
        ASSERT_TRUE(read.ok) << read.error.toStdString();
        QStringList records;
        // The whole result is compared, not just the first record, so a row that is split in two
        // or lost shows up as well.
        for (const QStringList &row : describe(*read.recordset))
            records.append(row.join(u' '));
        EXPECT_EQ(records.join(QStringLiteral(" | ")).toStdString(), c.firstRow);
    }
}

// The zip's local header of the entry called name (PK\3\4), and its central directory entry
// (PK\1\2), as offsets into the archive.
struct ZipHeaders
{
    // -1 means that no header with the name was found. The changes below add their offsets without
    // looking, so they may ask only for names the archive holds.
    qsizetype local = -1;
    qsizetype central = -1;
};

// Searches for the signature and then compares the name, which follows the fixed part of the
// header: 30 bytes in the local header, 46 in the central one. The name check also passes over
// signature bytes that merely happen to occur in the data. The first match ends each search. The
// comparison covers name.size() bytes, so a longer entry name that begins with the same text would
// match too.
ZipHeaders findHeaders(const QByteArray &zip, const QByteArray &name)
{
    ZipHeaders h;
    for (qsizetype at = zip.indexOf("PK\3\4"); at >= 0 && h.local < 0; at = zip.indexOf("PK\3\4", at + 4)) {
        if (zip.mid(at + 30, name.size()) == name)
            h.local = at;
    }
    for (qsizetype at = zip.indexOf("PK\1\2"); at >= 0 && h.central < 0; at = zip.indexOf("PK\1\2", at + 4)) {
        if (zip.mid(at + 46, name.size()) == name)
            h.central = at;
    }
    return h;
}

// Zip fields are little-endian, so the lowest byte goes first: 200 is stored as C8 00 00 00. The
// bytes are overwritten in place and the archive keeps its length, which leaves the other offsets
// valid.
void put32(QByteArray &zip, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        zip[at + i] = char((value >> (8 * i)) & 0xFF);
}

// Archives that libzip's strict check refuses but Excel and LibreOffice open (they go by the
// central directory), and archives whose central directory cannot be believed.
TEST_F(ReadExcelFileTest, ZipArchivesAreReadByTheirCentralDirectory)
{
    const QByteArray sheetName = "xl/worksheets/sheet1.xml";
    // Writes a sound archive with the fixtures and returns its bytes, so each case starts from a
    // fresh copy and its change cannot reach the next one.
    const auto archive = [&](const std::string &sheet, bool twice) {
        const QString path = s_dir->filePath(QStringLiteral("built.xlsx"));
        auto parts = fixtures::xlsxParts({{"", sheet}});
        if (twice) {
            // A second entry, renamed below to the sheet's name: the first one is the sheet.
            parts.push_back({"xl/worksheets/sheet1.xmm", "<worksheet><sheetData><row><c><v>99</v></c></row></sheetData></worksheet>", {}});
        }
        fixtures::writeZip(path, parts);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    };
    // The long text in B1 makes the sheet larger than 4000 bytes, well past the 200 that one of
    // the cases declares as its size.
    const std::string rows = R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1" t="inlineStr"><is><t>)" + std::string(4000, 'x')
        + R"(</t></is></c></row>)";
    // Offset 24 of a central entry is the uncompressed size. 0xF0000000 claims about 3.75 GiB,
    // which the reader must refuse for its compression ratio; 200 is less than the sheet really
    // holds, so its data runs on past the end. The change to the local time stamp, at offset 10,
    // leaves the central entry as it was, and the sheet must still be read.
    const struct
    {
        const char *what;
        bool twice;
        std::function<void(QByteArray &)> change;
        const char *read;       // the first record, or nullptr when refused
        const char *mentions;   // in the refusal
    } cases[] = {
        {"local time stamp differs", false, [&](QByteArray &z) { put32(z, findHeaders(z, sheetName).local + 10, 0x21210000); },
         "num:1", nullptr},
        {"local sizes and checksum zero", false,
         [&](QByteArray &z) {
             // The local header holds the checksum at offset 14, the compressed size at 18 and the
             // uncompressed size at 22. The central entry keeps the true values, and the reader
             // has to go by those.
             const qsizetype at = findHeaders(z, sheetName).local;
             put32(z, at + 14, 0);
             put32(z, at + 18, 0);
             put32(z, at + 22, 0);
         },
         "num:1", nullptr},
        {"a name held twice", true,
         [&](QByteArray &z) {
             // Both offsets are looked up before the first edit, because the old name can no
             // longer be found after it. The two names have the same length, so replacing the last
             // letter ("xmm" to "xml") shifts nothing. The second entry holds 99, and the expected
             // num:1 shows that the first entry is the one read.
             const ZipHeaders h = findHeaders(z, "xl/worksheets/sheet1.xmm");
             z[h.local + 30 + sheetName.size() - 1] = 'l';
             z[h.central + 46 + sheetName.size() - 1] = 'l';
         },
         "num:1", nullptr},
        {"declared size beyond any deflate ratio", false,
         [&](QByteArray &z) { put32(z, findHeaders(z, sheetName).central + 24, 0xF0000000u); }, nullptr, "压缩比"},
        {"data running past the declared size", false,
         [&](QByteArray &z) { put32(z, findHeaders(z, sheetName).central + 24, 200); }, nullptr, "sheet1.xml"},
        {"damaged compressed data", false,
         [&](QByteArray &z) {
             // The compressed data starts after the 30 fixed bytes and the name; no extra field is
             // counted. The loop overwrites 32 bytes, from the 9th on, and leaves the headers
             // intact, so the failure has to come from unpacking.
             const qsizetype data = findHeaders(z, sheetName).local + 30 + sheetName.size();
             for (qsizetype i = 8; i < 40; ++i)
                 z[data + i] = char(0xFF);
         },
         nullptr, "sheet1.xml"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray zip = archive(rows, c.twice);
        c.change(zip);
        const QString path = s_dir->filePath(QStringLiteral("changed.xlsx"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(zip);
        f.close();
        const auto read = readExcel(kImportQuery, path);
        // A null read means that the archive must be refused; then mentions holds a part of the
        // expected text.
        if (c.read) {
            ASSERT_TRUE(read.ok) << read.error.toStdString();
            const auto records = describe(*read.recordset);
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records.front().first().toStdString(), c.read);
            // The 4000 letters and the five characters of "text:". A text cut short while
            // unpacking would fail here.
            EXPECT_EQ(records.front().at(1).size(), 4005);
        } else {
            EXPECT_FALSE(read.ok);
            EXPECT_TRUE(read.error.contains(QString::fromUtf8(c.mentions))) << read.error.toStdString();
            // libzip's English texts stay out of the operator's message.
            EXPECT_FALSE(read.error.contains(QRegularExpression(QStringLiteral("[A-Za-z]+ [A-Za-z]+")))) << read.error.toStdString();
        }
    }
}

// Whatever the input, the answer is false with a text, no recordset, and the file untouched.
TEST_F(ReadExcelFileTest, HostileFilesFailWithATextAndStayAsTheyWere)
{
    const QString dir = s_dir->path();
    QByteArray good;
    {
        QFile f(s_book);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        good = f.readAll();
    }
    // Truncate makes the file hold exactly these bytes, whatever stood there before.
    auto writeBytes = [](const QString &path, const QByteArray &bytes) {
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
    };
    auto package = [&](const QString &name, const std::string &sheet, const std::string &shared = {}) {
        const QString path = dir + u'/' + name;
        fixtures::writeZip(path, fixtures::xlsxParts({{"", sheet}}, shared));
        return path;
    };

    // Two different limits are meant: 5 MiB in one cell must be refused as too long, and 40 MiB in
    // one attribute, which is no cell text at all, as too large.
    const std::string hugeText(5 * 1024 * 1024, 'x');
    const std::string hugeAttribute(40 * 1024 * 1024, 'y');
    // An OOXML file with a password: a compound file with an EncryptedPackage stream.
    const QByteArray encrypted = office::buildCompoundFile(
        {{QStringLiteral("EncryptionInfo"), QByteArray(200, '\1')}, {QStringLiteral("EncryptedPackage"), QByteArray(5000, '\2')}});
    QByteArray xlsBytes;
    {
        QFile f(s_xls);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        xlsBytes = f.readAll();
    }

    const struct
    {
        const char *what;
        // Builds the file when its case runs and returns its path, so the table itself writes
        // nothing.
        std::function<QString()> make;
        const char *mentions;
    } cases[] = {
        {"missing file", [&] { return dir + QStringLiteral("/none.xlsx"); }, "不存在"},
        {"a folder", [&] { QDir(dir).mkpath(QStringLiteral("folder.xlsx")); return dir + QStringLiteral("/folder.xlsx"); }, "不是文件"},
        {"empty file", [&] { writeBytes(dir + QStringLiteral("/empty.xlsx"), {}); return dir + QStringLiteral("/empty.xlsx"); }, "空文件"},
        {"text file", [&] { writeBytes(dir + QStringLiteral("/t.xls"), "a,b\n1,2\n"); return dir + QStringLiteral("/t.xls"); }, "CSV/文本文件"},
        {"zip of something else",
         [&] {
             const QString p = dir + QStringLiteral("/other.xlsx");
             fixtures::writeZip(p, {{"readme.txt", "hello", {}}});
             return p;
         },
         "不是 Excel"},
        {"truncated",
         [&] { writeBytes(dir + QStringLiteral("/cut.xlsx"), good.left(good.size() / 2)); return dir + QStringLiteral("/cut.xlsx"); },
         "损坏"},
        {"truncated .xls",
         [&] { writeBytes(dir + QStringLiteral("/cut.xls"), xlsBytes.left(xlsBytes.size() / 2)); return dir + QStringLiteral("/cut.xls"); },
         "cut.xls"},
        {"encrypted", [&] { writeBytes(dir + QStringLiteral("/enc.xlsx"), encrypted); return dir + QStringLiteral("/enc.xlsx"); }, "加密"},
        {"malformed sheet", [&] { return package(QStringLiteral("bad.xlsx"), "<row r=\"1\"><c r=\"A1\"><v>1</v></row>"); }, "损坏"},
        {"shared string out of range", [&] { return package(QStringLiteral("ss.xlsx"), "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>3</v></c></row>", "<si><t>a</t></si>"); }, "A1"},
        {"rows out of order", [&] { return package(QStringLiteral("order.xlsx"), "<row r=\"2\"/><row r=\"1\"/>"); }, "损坏"},
        {"cells out of order", [&] { return package(QStringLiteral("cells.xlsx"), "<row r=\"1\"><c r=\"B1\"><v>1</v></c><c r=\"A1\"><v>1</v></c></row>"); }, "损坏"},
        {"bad number", [&] { return package(QStringLiteral("num.xlsx"), "<row r=\"1\"><c r=\"A1\"><v>1x</v></c></row>"); }, "A1"},
        {"entity expansion",
         [&] {
             const QString p = dir + QStringLiteral("/dtd.xlsx");
             // The entity expands to just 60 characters, far fewer than the 4000-character cell
             // that is read in the zip test. The refusal therefore cannot be one of length: the
             // document type with its entities is what must be turned down.
             auto parts = fixtures::xlsxParts({{"", ""}});
             for (auto &part : parts) {
                 if (part.name == "xl/worksheets/sheet1.xml")
                     part.text = "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
                                 "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&b;</t></is></c></row></sheetData></worksheet>";
             }
             fixtures::writeZip(p, parts);
             return p;
         },
         "损坏"},
        {"huge cell text", [&] { return package(QStringLiteral("text.xlsx"), "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>" + hugeText + "</t></is></c></row>"); }, "过长"},
        {"huge attribute", [&] { return package(QStringLiteral("attr.xlsx"), "<row r=\"1\" x=\"" + hugeAttribute + "\"/>"); }, "过大"},
        {"sheet part missing",
         [&] {
             const QString p = dir + QStringLiteral("/nosheet.xlsx");
             auto parts = fixtures::xlsxParts({{"", ""}});
             // The other parts stay, so the workbook is still recognised and the failure comes
             // when its sheet is opened; the text must name the part.
             std::erase_if(parts, [](const fixtures::Part &part) { return part.name == "xl/worksheets/sheet1.xml"; });
             fixtures::writeZip(p, parts);
             return p;
         },
         "sheet1.xml"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = c.make();
        // Has to follow make(), which writes the file, and precede the read, or the comparison at
        // the end would say nothing about the reader.
        const fixtures::FileSnapshot before(path);
        const auto read = readExcel(kImportQuery, path);
        EXPECT_FALSE(read.ok);
        EXPECT_FALSE(read.recordset);
        EXPECT_FALSE(read.error.isEmpty());
        EXPECT_TRUE(read.error.contains(QString::fromUtf8(c.mentions))) << read.error.toStdString();
        EXPECT_TRUE(before == fixtures::FileSnapshot(path));
    }
}

// A file that is no workbook we read says what it is and what to do; a damaged workbook says
// damaged; every text names the file the same way and holds no library's English.
TEST_F(ReadExcelFileTest, FilesThatAreNoWorkbookSayWhatTheyAre)
{
    const QString dir = s_dir->path();
    const auto file = [&](const QString &name, const QByteArray &bytes) {
        const QString path = dir + u'/' + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return path;
    };
    const auto zip = [&](const QString &name, const std::vector<fixtures::Part> &parts) {
        const QString path = dir + u'/' + name;
        fixtures::writeZip(path, parts);
        return path;
    };
    const auto bytesOf = [](const QString &path) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    const QByteArray xlsx = bytesOf(s_book);
    const QByteArray xls = bytesOf(s_xls);
    // Kept as characters and encoded in each case, so the same table is tried as UTF-8 with a byte
    // order mark and as GBK without one.
    const QString gbkCsv = QString::fromUtf8("账套编号,名称\r\n1,基金\r\n");
    // The file's content decides, not its name: text, HTML and a Word document are all tried under
    // the name .xls. Cutting an .xlsx to two thirds loses the zip's central directory, which
    // stands at the end, and must still be told as a damaged workbook rather than as an unknown
    // file. The noise contains zero bytes, so its length is given explicitly.
    const struct
    {
        const char *what;
        std::function<QString()> make;
        const char *says;
    } cases[] = {
        {"CSV in UTF-8", [&] { return file(QStringLiteral("u8.csv"), "\xEF\xBB\xBF" + gbkCsv.toUtf8()); }, "是CSV/文本文件，请在Excel中另存为.xls或.xlsx后导入"},
        {"CSV in GBK named .xls", [&] { return file(QStringLiteral("gbk.xls"), QStringEncoder("GBK").encode(gbkCsv)); }, "是CSV/文本文件"},
        {"tab-separated", [&] { return file(QStringLiteral("tabs.txt"), "a\tb\n1\t2\n"); }, "是CSV/文本文件"},
        {"Unicode text (UTF-16)",
         [&] {
             QByteArray b("\xFF\xFE", 2);
             // UTF-16 in little-endian order, to agree with the mark FF FE in front: the low byte
             // of each character goes first, so 编 (U+7F16) becomes 16 7F.
             for (QChar c : QStringLiteral("编号\t名称\r\n1\t2\r\n"))
                 b.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
             return file(QStringLiteral("unicode.txt"), b);
         },
         "是CSV/文本文件"},
        {"HTML table", [&] { return file(QStringLiteral("table.xls"), "<table><tr><td>1</td></tr></table>"); }, "是HTML网页文件，请在Excel中另存为"},
        {"Excel's HTML export",
         [&] {
             return file(QStringLiteral("export.xls"),
                         "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\" xmlns:x=\"urn:schemas-microsoft-com:office:excel\">\r\n"
                         "<head><meta name=ProgId content=Excel.Sheet></head><body><table><tr><td>1</td></tr></table></body></html>");
         },
         "是HTML网页文件"},
        {"SpreadsheetML 2003",
         [&] {
             return file(QStringLiteral("ml.xml"), "<?xml version=\"1.0\"?>\r\n<?mso-application progid=\"Excel.Sheet\"?>\r\n"
                                                   "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"><Worksheet ss:Name=\"S\"/></Workbook>");
         },
         "是Excel 2003 XML（SpreadsheetML）文件，请在Excel中另存为"},
        {"SYLK", [&] { return file(QStringLiteral("s.slk"), "ID;PWXL;N;E\r\nC;Y1;X1;K\"a\"\r\nE\r\n"); }, "是SYLK文件，请在Excel中另存为"},
        {"OpenDocument",
         [&] {
             return zip(QStringLiteral("calc.ods"), {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", {}},
                                                     {"content.xml", "<office:document-content/>", {}}});
         },
         "是OpenDocument电子表格（.ods）文件，请在Excel中另存为"},
        {"binary workbook",
         [&] { return zip(QStringLiteral("b.xlsb"), {{"[Content_Types].xml", "<Types/>", {}}, {"xl/workbook.bin", "\x83\x01", {}}}); },
         "是Excel二进制工作簿（.xlsb）文件，请在Excel中另存为"},
        {"empty file", [&] { return file(QStringLiteral("empty.xls"), {}); }, "是空文件"},
        {"cut-off .xlsx", [&] { return file(QStringLiteral("cut2.xlsx"), xlsx.left(xlsx.size() * 2 / 3)); }, "工作簿已损坏"},
        {"cut-off .xls", [&] { return file(QStringLiteral("cut2.xls"), xls.left(xls.size() * 2 / 3)); }, "已损坏"},
        {"Word document named .xls",
         [&] { return file(QStringLiteral("letter.xls"), office::buildCompoundFile({{QStringLiteral("WordDocument"), QByteArray(5000, 'w')}})); },
         "这是Word文档"},
        {"random bytes", [&] { return file(QStringLiteral("noise.bin"), QByteArray("\x01\x02\x00\x7F\x00", 5).repeated(50)); }, "不是 Excel 工作簿"},
    };
    // Three Latin letters in a row count as foreign English. The product and format names that the
    // texts use on purpose are taken out first, so a new message with another such name needs it
    // in the list below.
    const QRegularExpression english(QStringLiteral("[A-Za-z]{3,}"));
    const QStringList ourWords = {QStringLiteral("Excel"), QStringLiteral("CSV"), QStringLiteral("HTML"),
                                  QStringLiteral("XML"), QStringLiteral("SpreadsheetML"), QStringLiteral("SYLK"),
                                  QStringLiteral("OpenDocument"), QStringLiteral("Word"), QStringLiteral("PowerPoint"),
                                  QStringLiteral("xlsx"), QStringLiteral("xlsb"),
                                  QStringLiteral("xls"), QStringLiteral("ods")};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = c.make();
        const auto read = readExcel(kImportQuery, path);
        EXPECT_FALSE(read.ok);
        EXPECT_TRUE(read.error.contains(QString::fromUtf8(c.says))) << read.error.toStdString();
        // The path may hold Latin letters of its own, such as the folder's name, so this beginning
        // is checked and cut off before the search for English.
        const QString named = QStringLiteral("无法读取 Excel 文件“%1”：").arg(QDir::toNativeSeparators(path));
        ASSERT_TRUE(read.error.startsWith(named)) << read.error.toStdString();
        QString rest = read.error.mid(named.size());
        for (const QString &word : ourWords)
            rest.remove(word);
        EXPECT_FALSE(rest.contains(english)) << read.error.toStdString();
    }
}

// The same serials give the same dates from .xlsx, Excel 5/95 and Excel 97-2003 files, the
// first two months of 1900 as Excel shows them; a date past Excel's last day is its number,
// and a NaN no number.
TEST(ReadExcelFileDates, EarlyAndHugeSerialsReadAlikeFromEveryFormat)
{
    QTemporaryDir dir;
    const struct
    {
        double serial;
        const char *expected;
    } cases[] = {
        {0.5, "date:1899-12-30T12:00:00"}, {1, "date:1900-01-01"}, {1.25, "date:1900-01-01T06:00:00"},
        {59, "date:1900-02-28"}, {61, "date:1900-03-01"}, {43466, "date:2019-01-01"},
        {1e12, "num:1000000000000"}, {-5, "num:-5"},
    };
    const QString xlsxPath = dir.filePath(QStringLiteral("dates.xlsx"));
    lxw_workbook *book = workbook_new(QFile::encodeName(xlsxPath).constData());
    lxw_worksheet *ws = workbook_add_worksheet(book, "Dates");
    lxw_format *dateFormat = numFormat(book, "yyyy-mm-dd hh:mm:ss");
    oldbiff::Biff5Book biff5;
    biff5.formats = {{164, "yyyy\\-mm\\-dd hh:mm:ss"}};
    biff5.cellXfFormats = {0, 164};
    oldbiff::Biff5Sheet sheet{"Dates", {}};
    office::XlsWriter biff8;
    const int biff8Sheet = biff8.addSheet(QStringLiteral("Dates"));
    int row = 0;
    for (const auto &c : cases) {
        worksheet_write_number(ws, lxw_row_t(row), 0, c.serial, dateFormat);
        sheet.cells << oldbiff::number(row, 0, c.serial, 16);
        ++row;
    }
    // The .xls writer takes OLE dates: the ones of the dates above.
    const double oleDates[] = {0.5, 2, 2.25, 60, 61, 43466};
    for (int r = 0; r < 6; ++r)
        biff8.setDate(biff8Sheet, r, 0, oleDates[r], QStringLiteral("yyyy-mm-dd hh:mm:ss"));
    // Goes into the Excel 5/95 file alone, in the row after the cases, and must be read as the
    // error text #NUM!.
    sheet.cells << oldbiff::number(row, 0, std::nan(""), 15);
    // The sheet is copied here, so cells added to it later would not reach the file.
    biff5.sheets = {sheet};
    ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
    const QString biff5Path = dir.filePath(QStringLiteral("dates95.xls"));
    {
        QFile f(biff5Path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(biff5.file());
    }
    const QString biff8Path = dir.filePath(QStringLiteral("dates97.xls"));
    ASSERT_TRUE(biff8.save(biff8Path, nullptr));

    for (const QString &path : {xlsxPath, biff5Path, biff8Path}) {
        SCOPED_TRACE(path.toStdString());
        const auto read = readExcel(QStringLiteral("select * from [$A1:A20]"), path);
        ASSERT_TRUE(read.ok) << read.error.toStdString();
        const auto rows = describe(*read.recordset);
        // The files differ in length: 6 rows in the Excel 97-2003 file, 9 in the Excel 5/95 file
        // (the 8 cases and the NaN), 8 in the .xlsx.
        const int expectedRows = path == biff8Path ? 6 : path == biff5Path ? int(std::size(cases)) + 1 : int(std::size(cases));
        ASSERT_EQ(int(rows.size()), expectedRows);
        // The second bound keeps the NaN row out, which has no entry in the table; it is checked
        // on its own below.
        for (int r = 0; r < expectedRows && r < int(std::size(cases)); ++r)
            EXPECT_EQ(rows[size_t(r)].value(0).toStdString(), cases[r].expected) << "row " << r;
        if (path == biff5Path) {
            EXPECT_EQ(rows.back().value(0), QStringLiteral("text:#NUM!"));
        }
    }
}

// Calls the library's function directly with null pointers, where the other tests go through
// fixtures::readExcel. A missing query fails with 0 and a text; with no place for the recordset or
// the text, the result 0 is the whole answer and nothing may be written through the null pointers.
TEST(ReadExcelFileArguments, MissingArgumentsFailWithoutACrash)
{
    std::shared_ptr<data::Recordset> recordset;
    QString error;
    auto &lib = fixtures::zkCommon();
    EXPECT_EQ(lib.readExcelFile(nullptr, "x.xlsx", 0, &recordset, &error), 0);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(lib.readExcelFile("select * from [$A1:B2]", "x.xlsx", 0, nullptr, nullptr), 0);
}

} // namespace
