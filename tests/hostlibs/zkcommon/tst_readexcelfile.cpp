// ReadExcelFile as the module calls it: workbooks written at test time, read through dlsym.

#include <functional>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include "workbookfixtures.h"

namespace {

using fixtures::describe;
using fixtures::readExcel;

const QString kImportQuery = QStringLiteral("select * from [$A1:IU65535]");

struct CellCase
{
    int row;
    int col;
    std::function<void(lxw_workbook *, lxw_worksheet *, int row, int col)> write;
    const char *expected;
};

lxw_format *numFormat(lxw_workbook *book, const char *code)
{
    lxw_format *format = workbook_add_format(book);
    format_set_num_format(format, code);
    return format;
}

auto text(const char *value)
{
    return [value](lxw_workbook *, lxw_worksheet *ws, int r, int c) { worksheet_write_string(ws, r, c, value, nullptr); };
}
auto number(double value, const char *format = nullptr)
{
    return [value, format](lxw_workbook *book, lxw_worksheet *ws, int r, int c) {
        worksheet_write_number(ws, r, c, value, format ? numFormat(book, format) : nullptr);
    };
}
auto datetime(lxw_datetime value, const char *format)
{
    return [value, format](lxw_workbook *book, lxw_worksheet *ws, int r, int c) {
        lxw_datetime v = value;
        worksheet_write_datetime(ws, r, c, &v, numFormat(book, format));
    };
}

// The import sheet: row 4 (index 3) is left empty, column B of row 3 too.
const std::vector<CellCase> &importCells()
{
    static const std::vector<CellCase> cases = {
        {0, 0, text("账套编号"), "text:账套编号"},
        {0, 5, text("转投日期"), "text:转投日期"},
        {1, 0, text(" 1"), "text: 1"},
        {1, 1, number(4), "num:4"},
        {1, 2, text("4.0"), "text:4.0"},
        {1, 3, text("04"), "text:04"},
        {1, 4, number(4.5), "float:4.5"},
        {1, 5, datetime({2019, 1, 1, 0, 0, 0}, "yyyy-mm-dd"), "date:2019-01-01"},
        {2, 0, number(20190101), "num:20190101"},
        {2, 1, nullptr, "null:"},
        {2, 2, [](lxw_workbook *, lxw_worksheet *ws, int r, int c) { worksheet_write_boolean(ws, r, c, 1, nullptr); },
         "bool:true"},
        {2, 3, datetime({2019, 1, 1, 13, 45, 30}, "yyyy/m/d h:mm:ss"), "date:2019-01-01T13:45:30"},
        {2, 4, [](lxw_workbook *book, lxw_worksheet *ws, int r, int c) {
             lxw_format *f = workbook_add_format(book);
             format_set_num_format_index(f, 14);
             worksheet_write_number(ws, r, c, 43466, f);
         },
         "date:2019-01-01"},
        {2, 5, number(0.5, "hh:mm"), "date:1899-12-30T12:00:00"},
        {3, 0, nullptr, "null:"},
        {3, 5, nullptr, "null:"},
        {4, 0, text("tail  "), "text:tail  "},
        {4, 1, number(-3), "num:-3"},
        {4, 2, [](lxw_workbook *, lxw_worksheet *ws, int r, int c) {
             worksheet_write_formula_str(ws, r, c, "=\"a\"&\"b\"", nullptr, "ab");
         },
         "text:ab"},
        {4, 3, number(4, "0.00"), "num:4"},
        {4, 4, number(7, "\"day\" 0"), "num:7"},
        {4, 5, number(1, "[Red]0"), "num:1"},
        {5, 0, [](lxw_workbook *, lxw_worksheet *ws, int r, int c) { worksheet_write_boolean(ws, r, c, 0, nullptr); },
         "bool:false"},
        {5, 1, number(1e20), "float:1e+20"},
        {5, 2, number(0.1), "float:0.1"},
        {5, 3, [](lxw_workbook *, lxw_worksheet *ws, int r, int c) {
             lxw_rich_string_tuple a = {nullptr, const_cast<char *>("ab")};
             lxw_rich_string_tuple b = {nullptr, const_cast<char *>("cd")};
             lxw_rich_string_tuple *parts[] = {&a, &b, nullptr};
             worksheet_write_rich_string(ws, r, c, parts, nullptr);
         },
         "text:abcd"},
        {5, 4, text("a\tb\nc"), "text:a\tb\nc"},
        {5, 5, datetime({2019, 12, 31, 0, 0, 0}, "yyyy\"年\"m\"月\"d\"日\""), "date:2019-12-31"},
    };
    return cases;
}

class ReadExcelFileTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_book = s_dir->filePath(QStringLiteral("导入.xlsx"));
        lxw_workbook *book = workbook_new(QFile::encodeName(s_book).constData());
        lxw_worksheet *import = workbook_add_worksheet(book, "导入");
        for (const CellCase &c : importCells()) {
            if (c.write)
                c.write(book, import, c.row, c.col);
        }
        // Fewer columns, a value far down, and a blank name that needs quoting.
        lxw_worksheet *second = workbook_add_worksheet(book, "Sheet2");
        worksheet_write_string(second, 0, 0, "code", nullptr);
        worksheet_write_string(second, 0, 1, "count", nullptr);
        worksheet_write_number(second, 1, 0, 1, nullptr);
        worksheet_write_number(second, 1, 1, 2, nullptr);
        worksheet_write_number(second, 2, 0, 3, nullptr);
        worksheet_write_number(second, 2, 1, 4, nullptr);
        worksheet_write_string(second, 9, 2, "far", nullptr);
        lxw_worksheet *third = workbook_add_worksheet(book, "My Sheet");
        worksheet_write_string(third, 0, 0, "spaced", nullptr);
        ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    static QTemporaryDir *s_dir;
    static QString s_book;
};
QTemporaryDir *ReadExcelFileTest::s_dir = nullptr;
QString ReadExcelFileTest::s_book;

TEST_F(ReadExcelFileTest, EveryCellKeepsItsType)
{
    const fixtures::FileSnapshot before(s_book);
    const auto read = readExcel(kImportQuery, s_book);
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    ASSERT_TRUE(read.recordset);
    EXPECT_TRUE(read.error.isEmpty());
    // The title row counts; the empty row in the middle is a record of Nulls.
    EXPECT_EQ(read.recordset->recordCount(), 6);
    ASSERT_EQ(read.recordset->fieldCount(), 6);
    for (int f = 0; f < 6; ++f)
        EXPECT_EQ(read.recordset->field(f).name, QStringLiteral("F%1").arg(f + 1));
    const auto rows = describe(*read.recordset);
    for (const CellCase &c : importCells()) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " col " << c.col);
        EXPECT_EQ(rows.at(std::size_t(c.row)).at(c.col).toStdString(), c.expected);
    }
    EXPECT_EQ(rows.at(3).join(u' '), QStringLiteral("null: null: null: null: null: null:"));
    EXPECT_TRUE(before == fixtures::FileSnapshot(s_book));
}

struct QueryCase
{
    const char *query;
    bool header;
    int records;
    int fields;
    const char *firstRow;   // the first record, described
};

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
    for (const QueryCase &c : cases) {
        SCOPED_TRACE(c.query);
        const auto read = readExcel(QString::fromUtf8(c.query), s_book, c.header);
        ASSERT_TRUE(read.ok) << read.error.toStdString();
        EXPECT_EQ(read.recordset->recordCount(), c.records);
        EXPECT_EQ(read.recordset->fieldCount(), c.fields);
        const auto rows = describe(*read.recordset);
        EXPECT_EQ(rows.empty() ? std::string() : rows.front().join(u' ').toStdString(), c.firstRow);
        if (c.header) {
            EXPECT_EQ(read.recordset->field(0).name, QStringLiteral("code"));
            EXPECT_EQ(read.recordset->fieldIndex(QStringLiteral("COUNT")), 1);
        }
    }
}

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
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        const auto read = readExcel(QString::fromUtf8(c.query), s_book);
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
    std::string sheet;
    std::string sharedStrings;
    std::string styles;
    bool date1904;
    const char *firstRow;
};

TEST_F(ReadExcelFileTest, PackageFeaturesOfOtherProducers)
{
    const std::string dateStyles =
        R"(<numFmts count="1"><numFmt numFmtId="164" formatCode="yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;"/></numFmts>)"
        R"(<cellXfs count="4"><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="22"/><xf numFmtId="49"/></cellXfs>)";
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
        fixtures::writeZip(path, fixtures::xlsxParts({{"", c.sheet}}, c.sharedStrings, c.styles, c.date1904));
        const auto read = readExcel(kImportQuery, path);
        ASSERT_TRUE(read.ok) << read.error.toStdString();
        const auto rows = describe(*read.recordset);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.front().join(u' ').toStdString(), c.firstRow);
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

    const std::string hugeText(5 * 1024 * 1024, 'x');
    const std::string hugeAttribute(40 * 1024 * 1024, 'y');
    // An OOXML file with a password: a compound file with an EncryptedPackage stream.
    QByteArray encrypted = QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") + QByteArray(504, '\0');
    encrypted += QByteArray::fromRawData(reinterpret_cast<const char *>(u"EncryptedPackage"), 32) + QByteArray(4096, '\0');

    const struct
    {
        const char *what;
        std::function<QString()> make;
        const char *mentions;
    } cases[] = {
        {"missing file", [&] { return dir + QStringLiteral("/none.xlsx"); }, "不存在"},
        {"a folder", [&] { QDir(dir).mkpath(QStringLiteral("folder.xlsx")); return dir + QStringLiteral("/folder.xlsx"); }, "不是文件"},
        {"empty file", [&] { writeBytes(dir + QStringLiteral("/empty.xlsx"), {}); return dir + QStringLiteral("/empty.xlsx"); }, "不是 Excel"},
        {"text file", [&] { writeBytes(dir + QStringLiteral("/t.xls"), "a,b\n1,2\n"); return dir + QStringLiteral("/t.xls"); }, "不是 Excel"},
        {"zip of something else",
         [&] {
             const QString p = dir + QStringLiteral("/other.xlsx");
             fixtures::writeZip(p, {{"readme.txt", "hello", {}}});
             return p;
         },
         "不是 Excel"},
        {"truncated",
         [&] { writeBytes(dir + QStringLiteral("/cut.xlsx"), good.left(good.size() / 2)); return dir + QStringLiteral("/cut.xlsx"); },
         ""},
        {"encrypted", [&] { writeBytes(dir + QStringLiteral("/enc.xlsx"), encrypted); return dir + QStringLiteral("/enc.xlsx"); }, "加密"},
        {"malformed sheet", [&] { return package(QStringLiteral("bad.xlsx"), "<row r=\"1\"><c r=\"A1\"><v>1</v></row>"); }, "损坏"},
        {"shared string out of range", [&] { return package(QStringLiteral("ss.xlsx"), "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>3</v></c></row>", "<si><t>a</t></si>"); }, "A1"},
        {"rows out of order", [&] { return package(QStringLiteral("order.xlsx"), "<row r=\"2\"/><row r=\"1\"/>"); }, "损坏"},
        {"cells out of order", [&] { return package(QStringLiteral("cells.xlsx"), "<row r=\"1\"><c r=\"B1\"><v>1</v></c><c r=\"A1\"><v>1</v></c></row>"); }, "损坏"},
        {"bad number", [&] { return package(QStringLiteral("num.xlsx"), "<row r=\"1\"><c r=\"A1\"><v>1x</v></c></row>"); }, "A1"},
        {"entity expansion",
         [&] {
             const QString p = dir + QStringLiteral("/dtd.xlsx");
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
             std::erase_if(parts, [](const fixtures::Part &part) { return part.name == "xl/worksheets/sheet1.xml"; });
             fixtures::writeZip(p, parts);
             return p;
         },
         "sheet1.xml"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = c.make();
        const fixtures::FileSnapshot before(path);
        const auto read = readExcel(kImportQuery, path);
        EXPECT_FALSE(read.ok);
        EXPECT_FALSE(read.recordset);
        EXPECT_FALSE(read.error.isEmpty());
        EXPECT_TRUE(read.error.contains(QString::fromUtf8(c.mentions))) << read.error.toStdString();
        EXPECT_TRUE(before == fixtures::FileSnapshot(path));
    }
}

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
