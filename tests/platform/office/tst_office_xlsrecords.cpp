// Records our writer never produces, crafted by hand: what other writers put in .xls files.

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "craftedbook.h"
#include "office/numberformats.h"
#include "office/xlsreader.h"
#include "oracles.h"

using office::CellType;
using namespace crafted;

namespace {

// Assembles worksheet records byte by byte, puts them into a compound file on disk and checks
// which cells the reader makes of them. Most tests fill a Book with global and sheet records, have
// Fixture write its bytes to a temporary directory and look the cells up by position in the sink
// that readAll returns. The Fixture has to live until reading is done, because its directory is
// removed with it. Some tests let FreeXL read the same file as a second opinion, and the BIFF5
// test lays out its whole stream without Book.
struct Fixture {
    QTemporaryDir dir;
    // The QFile closes when it goes out of scope, so the bytes are on disk before the caller uses
    // the path. A second call with the same name replaces the first file.
    QString write(const QByteArray &file, const QString &name = QStringLiteral("c.xls"))
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(file);
        return path;
    }
};

// Uses EXPECT because ASSERT needs a function returning void. After a failed read the caller still
// gets the sink, whose at() throws for a missing cell.
oracle::CollectSink readAll(const QString &path)
{
    oracle::CollectSink sink;
    QString error;
    EXPECT_TRUE(office::XlsReader::read(path, QString(), {}, sink, &error)) << error.toStdString();
    return sink;
}

// Bit 0 of the value asks for a division by 100 and bit 1 marks a 30-bit signed integer. So (123
// << 2) | 2 is 494 and shifts back to 123, while -4550 with both bits set gives -45.5.
QByteArray rk(int row, int col, uint32_t value, int xf = 15)
{
    QByteArray b = cellHead(row, col, xf);
    put32(b, value);
    return rec(0x027E, b);
}

TEST(XlsRecords, RkAndMulRkDecodeAllFourForms)
{
    Fixture fx;
    Book book;
    // Integer, integer / 100, the high half of a double, and that double / 100.
    book.sheet << rk(0, 0, (123u << 2) | 2) << rk(0, 1, (uint32_t(-4550) << 2) | 3) << rk(0, 2, 0x3FF80000u)
               << rk(0, 3, 0x405EDD3Cu | 1);
    // One record for a run of cells: row 1, first column 2, then a format index and a value per
    // cell, and last column 4. The last column must agree with the number of pairs, here three for
    // columns 2 to 4.
    QByteArray mul;
    put16(mul, 1);
    put16(mul, 2);
    for (uint32_t v : {(7u << 2) | 2, (uint32_t(-1) << 2) | 2, (20190101u << 2) | 2}) {
        put16(mul, 15);
        put32(mul, v);
    }
    put16(mul, 4);
    book.sheet << rec(0x00BD, mul);
    const QString path = fx.write(book.file());
    const auto sink = readAll(path);
    // The record keeps only the upper 32 bits of a double, so the expected value is rebuilt with a
    // zero lower half. The low two bits of 0x405EDD3C are zero, so the flag bit displaces no
    // digits.
    double high;
    const uint64_t bits = uint64_t(0x405EDD3Cu) << 32;
    std::memcpy(&high, &bits, 8);
    const std::vector<std::pair<oracle::Pos, double>> expected = {
        {{0, 0}, 123}, {{0, 1}, -45.5}, {{0, 2}, 1.5}, {{0, 3}, high / 100}, {{1, 2}, 7}, {{1, 3}, -1}, {{1, 4}, 20190101}};
    ASSERT_EQ(sink.cells.size(), expected.size());
    const auto freexl = oracle::freexlCells(path);
    ASSERT_TRUE(freexl.has_value());
    for (const auto &[pos, v] : expected) {
        // Our reader must match to the last bit; FreeXL is allowed a few units in the last place.
        EXPECT_EQ(sink.cells.at(pos).number, v) << pos.first << "," << pos.second;
        EXPECT_DOUBLE_EQ(freexl->at(pos).number, v) << pos.first << "," << pos.second;
    }
}

TEST(XlsRecords, LabelFormulaResultsBoolErrAndBlanks)
{
    Fixture fx;
    Book book;
    book.globals << sst({QStringLiteral("shared"), QString()});
    const auto formula = [](int row, int col, QByteArray result) {
        QByteArray b = cellHead(row, col) + result;
        put16(b, 0);
        put32(b, 0);
        put16(b, 0); // an empty expression: only the cached result matters here
        return rec(0x0006, b);
    };
    QByteArray numeric;
    putF64(numeric, 2.25);
    QByteArray boolErr = cellHead(3, 0);
    boolErr.append(char(0x2A)).append(char(1));
    QByteArray blank = cellHead(4, 0);
    QByteArray mulBlank;
    put16(mulBlank, 4);
    put16(mulBlank, 1);
    put16(mulBlank, 15);
    put16(mulBlank, 15);
    put16(mulBlank, 2);
    book.sheet << rec(0x0204, cellHead(0, 0) + ustr(QStringLiteral("label 标签"), true))
               << rec(0x0204, cellHead(0, 1) + ustr(QStringLiteral("latin"), false))
               << formula(1, 0, numeric)
               << formula(1, 1, specialResult(0, 0)) << rec(0x0207, ustr(QStringLiteral("公式文本"), true))
               << formula(1, 2, specialResult(1, 1)) << formula(1, 3, specialResult(2, 0x07)) << formula(1, 4, specialResult(3, 0))
               << labelSst(2, 0, 0) << labelSst(2, 1, 1) << rec(0x0205, boolErr) << rec(0x0201, blank)
               << rec(0x00BE, mulBlank);
    const auto sink = readAll(fx.write(book.file()));
    struct Expect {
        oracle::Pos pos;
        CellType type;
        QString text;
        double number;
    };
    const std::vector<Expect> expected = {
        {{0, 0}, CellType::Text, QStringLiteral("label 标签"), 0},
        {{0, 1}, CellType::Text, QStringLiteral("latin"), 0},
        {{1, 0}, CellType::Number, {}, 2.25},
        {{1, 1}, CellType::Text, QStringLiteral("公式文本"), 0},
        {{1, 2}, CellType::Bool, {}, 1},
        {{1, 3}, CellType::Error, QStringLiteral("#DIV/0!"), 0},
        {{2, 0}, CellType::Text, QStringLiteral("shared"), 0},
        {{3, 0}, CellType::Error, QStringLiteral("#N/A"), 0},
    };
    // Blanks, the empty formula string and the empty shared string are empty cells.
    ASSERT_EQ(sink.cells.size(), expected.size());
    for (const Expect &e : expected) {
        SCOPED_TRACE(testing::Message() << e.pos.first << "," << e.pos.second);
        const auto &v = sink.cells.at(e.pos);
        EXPECT_EQ(int(v.type), int(e.type));
        EXPECT_EQ(v.text, e.text);
        if (e.type == CellType::Bool)
            EXPECT_TRUE(v.boolean);
        else
            EXPECT_EQ(v.number, e.number);
    }
}

// A string cut at the end of the SST record goes on in CONTINUE behind an option byte that
// may change the width: compressed before the cut, UTF-16 after it, and back.
TEST(XlsRecords, SharedStringSplitWithAChangeOfWidth)
{
    Fixture fx;
    Book book;
    QByteArray head;
    put32(head, 2);
    put32(head, 2);
    QByteArray first = head;
    // The length announces all 7 characters, although this record holds 3 and the next one the
    // other 4.
    put16(first, 7);
    first.append(char(0)).append("abc", 3); // 3 of 7 characters, compressed
    QByteArray second;
    second.append(char(1));
    for (char16_t c : {u'中', u'文', u'd', u'e'})
        put16(second, c);
    // Two length bytes, one option byte and "x" make 4 bytes, so the second string is cut as well.
    // Its "y" is dropped and the next record supplies "z", so reading "xz" proves that the rest
    // came from there.
    second += ustr(QStringLiteral("xy"), false).left(4); // header and first character of string 2
    QByteArray third;
    third.append(char(0)).append('z');
    book.globals << rec(0x00FC, first) << rec(0x003C, second) << rec(0x003C, third);
    book.sheet << labelSst(0, 0, 0) << labelSst(0, 1, 1);
    const QString path = fx.write(book.file());
    const auto sink = readAll(path);
    EXPECT_EQ(sink.cells.at({0, 0}).text, QStringLiteral("abc中文de"));
    EXPECT_EQ(sink.cells.at({0, 1}).text, QStringLiteral("xz"));
    const auto freexl = oracle::freexlCells(path);
    ASSERT_TRUE(freexl.has_value());
    EXPECT_EQ(freexl->at({0, 0}).text, QStringLiteral("abc中文de"));
}

TEST(XlsRecords, DatesFromTheCellsFormat)
{
    Fixture fx;
    Book book;
    book.formats << std::pair<uint16_t, QString>{164, QStringLiteral("yyyy\"年\"m\"月\"d\"日\"")}
                 << std::pair<uint16_t, QString>{165, QStringLiteral("0.00\"d\"")}
                 << std::pair<uint16_t, QString>{14, QStringLiteral("General")}; // a FORMAT record overrides the built-in
    // These take XF indexes 16 to 22 in this order, behind the General format at 15.
    book.extraXfFormats = {14, 22, 31, 164, 165, 14 /*overridden below*/, 2};
    book.extraXfFormats[5] = 57;
    // The value is 43466 (2019-01-01) throughout, so only the format can make a cell a date. XF 23
    // is one past the last.
    for (int xf = 15; xf <= 23; ++xf)
        book.sheet << number(0, xf - 15, 43466, xf);
    const auto sink = readAll(fx.write(book.file()));
    // XF 15 General, 16 format 14 (overridden to General), 17 format 22, 18 format 31 (CJK date),
    // 19 custom date, 20 custom number with a quoted "d", 21 format 57 (CJK), 22 format 2 (0.00).
    const std::vector<CellType> expected = {CellType::Number, CellType::Number, CellType::Date, CellType::Date,
                                            CellType::Date,   CellType::Number, CellType::Date, CellType::Number};
    for (int c = 0; c < int(expected.size()); ++c)
        EXPECT_EQ(int(sink.cells.at({0, c}).type), int(expected[size_t(c)])) << "column " << c;
    // XF 23 does not exist: a plain number, not a failure.
    EXPECT_EQ(int(sink.cells.at({0, 8}).type), int(CellType::Number));
}

// Date letters do not count inside quotes, after a backslash or in a colour such as [Red], but an
// elapsed-time [h] does. Only the first section decides, which is why "0;yyyy" is no date.
TEST(XlsRecords, NumberFormatTexts)
{
    const std::vector<std::pair<const char *, bool>> cases = {
        {"General", false}, {"0.00", false}, {"#,##0.00_);[Red](#,##0.00)", false}, {"@", false},
        {"0.00E+00", false}, {"\"day\"0", false}, {"\\d0", false}, {"[$-804]0", false},
        {"yyyy-mm-dd", true}, {"yyyy/m/d h:mm", true}, {"h:mm:ss AM/PM", true}, {"[h]:mm", true},
        {"[$-F800]dddd, mmmm dd, yyyy", true}, {"[DBNum1]yyyy\"年\"m\"月\"", true}, {"0;yyyy", false},
    };
    for (const auto &[format, date] : cases)
        EXPECT_EQ(office::isDateFormatText(QString::fromUtf8(format)), date) << format;
}

TEST(XlsRecords, Date1904SystemIsShiftedToOleDates)
{
    Fixture fx;
    Book book;
    QByteArray one;
    put16(one, 1);
    // Record 0x0022 with the value 1 selects the 1904 date system.
    book.globals << rec(0x0022, one);
    book.extraXfFormats = {14};
    book.sheet << number(0, 0, 0, 16);
    const auto sink = readAll(fx.write(book.file()));
    // From 1899-12-30 to 1900-01-01 are 2 days, and the four years 1900 to 1903 have 1460, as 1900
    // was no leap year.
    EXPECT_EQ(sink.cells.at({0, 0}).number, 1462); // 1904-01-01
}

TEST(XlsRecords, CellsOutOfOrderAreHandedOnInRowOrderLastOneWins)
{
    Fixture fx;
    Book book;
    // Cell (2, 0) comes twice, with rows 0 and 1 after its first value, so cells cannot be handed
    // on as they arrive. It must show up once, holding 33.
    book.sheet << number(2, 0, 3) << number(0, 1, 1) << number(0, 0, 0) << number(2, 0, 33) << number(1, 5, 2);
    const auto sink = readAll(fx.write(book.file()));
    EXPECT_TRUE(sink.rowMajor);
    EXPECT_EQ(sink.order, (std::vector<oracle::Pos>{{0, 0}, {0, 1}, {1, 5}, {2, 0}}));
    EXPECT_EQ(sink.cells.at({2, 0}).number, 33);
}

TEST(XlsRecords, EmbeddedChartSubstreamIsSkipped)
{
    Fixture fx;
    Book book;
    // The inner BOF of type 0x0020 opens a chart, and the 0x000A record closes only that. The 99
    // belongs to the chart, and cell (1, 0) shows that the sheet goes on behind it.
    book.sheet << number(0, 0, 1) << bof(0x0600, 0x0020) << number(5, 5, 99) << rec(0x000A, {}) << number(1, 0, 2);
    const auto sink = readAll(fx.write(book.file()));
    EXPECT_EQ(sink.order, (std::vector<oracle::Pos>{{0, 0}, {1, 0}}));
}

// Cells in order go to the sink as they are read, after the size the DIMENSIONS record
// declares (clipped to the range); a repeated cell still has its later record win.
TEST(XlsRecords, SheetSizeAndRepeatedCells)
{
    struct SizeSink : oracle::CollectSink {
        void expectSize(int rows, int columns) override { sizes.push_back({rows, columns}); }
        std::vector<std::pair<int, int>> sizes;
    };
    Fixture fx;
    Book book; // DIMENSIONS: rows 0-99, columns 0-9
    book.sheet << number(0, 0, 1) << number(0, 0, 2) << number(6, 3, 3);
    const QString path = fx.write(book.file());
    const struct {
        office::SheetRange range;
        std::pair<int, int> size;
    } cases[] = {{{}, {100, 10}}, {{5, 20, 2, 4}, {16, 3}}};
    for (const auto &c : cases) {
        SizeSink sink;
        QString error;
        ASSERT_TRUE(office::XlsReader::read(path, QString(), c.range, sink, &error)) << error.toStdString();
        EXPECT_EQ(sink.sizes, (std::vector<std::pair<int, int>>{c.size}));
    }
    const auto sink = readAll(path);
    EXPECT_EQ(sink.order, (std::vector<oracle::Pos>{{0, 0}, {6, 3}}));
    EXPECT_EQ(sink.cells.at({0, 0}).number, 2);
}

// A MULRK run whose columns go past the last one a key can hold keeps to its row.
TEST(XlsRecords, MulRkPastTheLastColumnStaysInItsRow)
{
    Fixture fx;
    Book book;
    QByteArray mul;
    put16(mul, 3);
    put16(mul, 65534);
    for (uint32_t v = 1; v <= 4; ++v) {
        put16(mul, 15);
        put32(mul, (v << 2) | 2);
    }
    put16(mul, 65535);
    book.sheet << rec(0x00BD, mul) << number(4, 0, 9);
    oracle::CollectSink sink;
    QString error;
    ASSERT_TRUE(office::XlsReader::read(fx.write(book.file()), QString(), {0, 65535, 0, 100000}, sink, &error));
    EXPECT_EQ(sink.order, (std::vector<oracle::Pos>{{3, 65534}, {3, 65535}, {4, 0}}));
}

// Formula results under the record numbers of BIFF3 and BIFF4, which some writers still use.
TEST(XlsRecords, FormulaResultsUnderOlderRecordNumbers)
{
    Fixture fx;
    Book book;
    for (const uint16_t id : {0x0006, 0x0206, 0x0406}) {
        QByteArray b = cellHead(id >> 9, 0);
        putF64(b, 1.5 + (id >> 9));
        put16(b, 0);
        put32(b, 0);
        put16(b, 0);
        book.sheet << rec(id, b);
    }
    const auto sink = readAll(fx.write(book.file()));
    ASSERT_EQ(sink.cells.size(), 3u);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(sink.cells.at({row, 0}).number, 1.5 + row);
}

// The workbook stream by name in any letter case, and a compound file whose last sector the
// file leaves short: read as far as it goes.
TEST(XlsRecords, StreamNamesAndAShortLastSector)
{
    Fixture fx;
    Book book;
    for (int r = 0; r < 300; ++r)
        book.sheet << number(r, 0, r);
    QByteArray stream = book.stream();
    stream += QByteArray(4096 + 512 - stream.size() % 512 - 100, '\0'); // padding past the last EOF
    for (const QString &name : {QStringLiteral("Workbook"), QStringLiteral("WORKBOOK"), QStringLiteral("Book"),
                                QStringLiteral("BOOK"), QStringLiteral("book")}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = fx.write(office::buildCompoundFile({{name, stream}}));
        EXPECT_EQ(readAll(path).cells.size(), 300u);
    }
    // A bare stream, without its compound file.
    EXPECT_EQ(readAll(fx.write(stream, QStringLiteral("bare.xls"))).cells.size(), 300u);
    // Our writer puts the stream in sectors 0..n-1 and its tables behind; the stream's last
    // sector moves to the end of the file, which is then cut 50 bytes into the stream's padding.
    QByteArray file = office::buildCompoundFile({{QStringLiteral("Workbook"), stream}});
    const auto at32 = [&file](qsizetype at) {
        return uint32_t(uchar(file[at])) | uint32_t(uchar(file[at + 1])) << 8 | uint32_t(uchar(file[at + 2])) << 16
               | uint32_t(uchar(file[at + 3])) << 24;
    };
    const auto set32 = [&file](qsizetype at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    const uint32_t last = uint32_t((stream.size() + 511) / 512) - 1;
    const uint32_t moved = uint32_t(file.size() / 512) - 1;
    const qsizetype fat = (qsizetype(at32(0x4C)) + 1) * 512;
    file += file.mid((qsizetype(last) + 1) * 512, 512);
    set32(fat + 4 * (last - 1), moved);
    set32(fat + 4 * last, 0xFFFFFFFF);
    set32(fat + 4 * moved, 0xFFFFFFFE);
    EXPECT_EQ(readAll(fx.write(file, QStringLiteral("moved.xls"))).cells.size(), 300u);
    const QString cut = fx.write(file.chopped(150), QStringLiteral("short.xls"));
    EXPECT_EQ(readAll(cut).cells.size(), 300u);
}

// BIFF5 (Excel 5/95): a "Book" stream with 8-bit texts, read by our reader of the older formats.
TEST(XlsRecords, Biff5BookStream)
{
    Fixture fx;
    QByteArray g = bof(0x0500, 0x0005);
    QByteArray cp;
    put16(cp, 1252);
    g += rec(0x0042, cp);
    QByteArray xf(16, '\0');
    xf[4] = char(0xF5);
    xf[5] = char(0xFF);
    for (int i = 0; i < 15; ++i)
        g += rec(0x00E0, xf);
    QByteArray cellXf(16, '\0');
    cellXf[4] = 1;
    g += rec(0x00E0, cellXf);
    const qsizetype at = g.size() + 4;
    QByteArray bs;
    put32(bs, 0);
    bs.append(char(0)).append(char(0)).append(char(4)).append("Data", 4);
    g += rec(0x0085, bs);
    g += rec(0x000A, {});
    const uint32_t sheetAt = uint32_t(g.size());
    for (int i = 0; i < 4; ++i)
        g[at + i] = char((sheetAt >> (8 * i)) & 0xFF);
    QByteArray label = cellHead(0, 0);
    put16(label, 5);
    label.append("hello", 5);
    QByteArray dim;
    put16(dim, 0);
    put16(dim, 2);
    put16(dim, 0);
    put16(dim, 1);
    put16(dim, 0);
    g += bof(0x0500, 0x0010) + rec(0x0000, dim) + rec(0x0204, label) + number(1, 0, 4.5) + rec(0x000A, {});
    QByteArray padded = g + QByteArray(4096 - g.size(), '\0');
    const QString path = fx.write(office::buildCompoundFile({{QStringLiteral("Book"), padded}}), QStringLiteral("b5.xls"));
    QString error;
    EXPECT_EQ(office::XlsReader::sheetNames(path, &error), QStringList{QStringLiteral("Data")}) << error.toStdString();
    oracle::CollectSink sink;
    ASSERT_TRUE(office::XlsReader::read(path, QStringLiteral("Data"), {}, sink, &error)) << error.toStdString();
    EXPECT_EQ(sink.cells.at({0, 0}).text, QStringLiteral("hello"));
    EXPECT_EQ(sink.cells.at({1, 0}).number, 4.5);
}

} // namespace
