// Workbooks from our writer, read back by our reader, by FreeXL and by python3-xlrd.

#include <QCryptographicHash>
#include <QDate>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "office/xlsreader.h"
#include "office/xlswriter.h"
#include "oracles.h"

using office::CellType;
using office::CellValue;

namespace {

// Uses one table of sample cells both to write a workbook and to check it. The fixture saves
// kSamples to a new file before each of its tests, and most of these walk the same table and look
// each cell up by row and column in what a reader returned. A new sample is therefore checked by
// every reader, but a date also needs the text FreeXL prints for it. Separate tests cover a string
// table too long for one record and the input the writer must refuse.
const QString kDataSheet = QStringLiteral("红利转投资频率设置数据");

// Day number counted from 1899-12-30, so 2019-01-01 is 43466. A time of day is added as a
// fraction: 0.75 is 18:00.
double ole(int y, int m, int d) { return double(QDate(1899, 12, 30).daysTo(QDate(y, m, d))); }

// The type decides which fields count: text for Text, number for the others, with 1 or 0 for Bool.
// The two format strings matter for dates only.
struct Sample {
    int row, col;
    CellType type;
    double number;
    QString text;
    QString format; // date cells
    QString freexlDate; // what FreeXL prints for a date
};

// Every kind of cell, with an empty cell in the middle of row 1 (column 1) and of column 0 (row 3).
const std::vector<Sample> kSamples = {
    {0, 0, CellType::Text, 0, QStringLiteral("账套编号"), {}, {}},
    {0, 1, CellType::Text, 0, QStringLiteral("证券类别"), {}, {}},
    {0, 2, CellType::Text, 0, QStringLiteral("Mixed 中文 and ASCII \"quoted\""), {}, {}},
    {1, 0, CellType::Number, 4, {}, {}, {}},
    {1, 2, CellType::Number, 4.5, {}, {}, {}},
    {1, 3, CellType::Number, 20190101, {}, {}, {}},
    {1, 4, CellType::Number, -17.25, {}, {}, {}},
    {1, 5, CellType::Number, 123456789012.5, {}, {}, {}},
    {1, 6, CellType::Number, 1e15, {}, {}, {}},
    {1, 7, CellType::Number, 0.1, {}, {}, {}},
    {1, 8, CellType::Number, -536870912, {}, {}, {}},
    {2, 0, CellType::Date, ole(2019, 1, 1), {}, QStringLiteral("yyyy-mm-dd"), QStringLiteral("2019-01-01")},
    {2, 1, CellType::Date, ole(2024, 2, 29) + 0.75, {}, QStringLiteral("yyyy/m/d h:mm"),
     QStringLiteral("2024-02-29 18:00:00")},
    {2, 2, CellType::Bool, 1, {}, {}, {}},
    {2, 3, CellType::Bool, 0, {}, {}, {}},
    {4, 0, CellType::Text, 0, QString(300, QChar(0x4E2D)) + QStringLiteral("end"), {}, {}},
    {4, 255, CellType::Text, 0, QStringLiteral("last column"), {}, {}},
    {65535, 0, CellType::Number, 7, {}, {}, {}},
};

// GoogleTest builds a new fixture object for each test, so no test sees a file another one has
// touched, and the directory goes away with the object.
class XlsRoundTrip : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on the
        // file being there.
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("template.xls"));
        office::XlsWriter w;
        const int data = w.addSheet(kDataSheet);
        const int other = w.addSheet(QStringLiteral("Second 表"));
        // Several samples sit on limits of the format: -536870912 is -2^29, the smallest 30-bit RK
        // integer, 0.1 has no short binary form, and row 65535 and column 255 are the last ones.
        for (const Sample &s : kSamples) {
            switch (s.type) {
            case CellType::Text: w.setText(data, s.row, s.col, s.text); break;
            case CellType::Number: w.setNumber(data, s.row, s.col, s.number); break;
            case CellType::Date: w.setDate(data, s.row, s.col, s.number, s.format); break;
            case CellType::Bool: w.setBool(data, s.row, s.col, s.number != 0); break;
            // The samples hold no empty or error cells; a new type needs a case here and in the
            // checks below, or it would be skipped silently.
            default: break;
            }
        }
        w.setText(other, 0, 0, QStringLiteral("第二张"));
        QString error;
        ASSERT_TRUE(w.save(path, &error)) << error.toStdString();
    }

    QTemporaryDir dir;
    QString path;
};

TEST_F(XlsRoundTrip, OurReaderGivesBackEveryCellInRowOrder)
{
    oracle::CollectSink sink;
    QString error;
    ASSERT_TRUE(office::XlsReader::read(path, QString(), {0, 65535, 0, 255}, sink, &error)) << error.toStdString();
    EXPECT_TRUE(sink.rowMajor);
    // Equal sizes rule out extra cells, as the loop below only finds missing or wrong ones.
    ASSERT_EQ(sink.cells.size(), kSamples.size());
    for (const Sample &s : kSamples) {
        SCOPED_TRACE(testing::Message() << "row " << s.row << " col " << s.col);
        const CellValue &v = sink.cells.at({s.row, s.col});
        EXPECT_EQ(int(v.type), int(s.type));
        if (s.type == CellType::Text)
            EXPECT_EQ(v.text, s.text);
        else if (s.type == CellType::Bool)
            EXPECT_EQ(v.boolean, s.number != 0);
        else
            EXPECT_EQ(v.number, s.number);
    }
}

TEST_F(XlsRoundTrip, SheetsByNameAndRange)
{
    QString error;
    EXPECT_EQ(office::XlsReader::sheetNames(path, &error),
              (QStringList{kDataSheet, QStringLiteral("Second 表")}));
    oracle::CollectSink second;
    // The lower-case "second" is deliberate: sheet names match without regard to case.
    ASSERT_TRUE(office::XlsReader::read(path, QStringLiteral("second 表"), {}, second, &error));
    ASSERT_EQ(second.cells.size(), 1u);
    EXPECT_EQ(second.cells.begin()->second.text, QStringLiteral("第二张"));

    // The import's range A1:IU65535 leaves out column IV and row 65536.
    oracle::CollectSink ranged;
    ASSERT_TRUE(office::XlsReader::read(path, kDataSheet, {0, 65534, 0, 254}, ranged, &error));
    // The two samples lost are (4, 255) and (65535, 0). Range ends are inclusive and count from 0,
    // so 65534 is row 65535 in Excel's numbering.
    EXPECT_EQ(ranged.cells.size(), kSamples.size() - 2);
    EXPECT_FALSE(ranged.cells.count({4, 255}));
    EXPECT_FALSE(ranged.cells.count({65535, 0}));
    oracle::CollectSink inner;
    ASSERT_TRUE(office::XlsReader::read(path, kDataSheet, {1, 2, 2, 3}, inner, &error));
    // Of the samples in rows 1 and 2, only columns 2 and 3 may appear, so (1, 4) and (2, 1) just
    // outside are left out.
    EXPECT_EQ(inner.order, (std::vector<oracle::Pos>{{1, 2}, {1, 3}, {2, 2}, {2, 3}}));
}

TEST_F(XlsRoundTrip, FreeXlReadsTheSameCells)
{
    EXPECT_EQ(oracle::freexlSheetNames(path), (QStringList{kDataSheet, QStringLiteral("Second 表")}));
    const auto cells = oracle::freexlCells(path);
    ASSERT_TRUE(cells.has_value()) << "FreeXL refused the file";
    EXPECT_EQ(cells->size(), kSamples.size());
    for (const Sample &s : kSamples) {
        SCOPED_TRACE(testing::Message() << "row " << s.row << " col " << s.col);
        ASSERT_TRUE(cells->count({s.row, s.col}));
        const oracle::FreeXlCell &c = cells->at({s.row, s.col});
        switch (s.type) {
        case CellType::Text:
            // FreeXL has separate types for text from the shared table and text held in the cell;
            // either will do, since only the content matters.
            EXPECT_TRUE(c.type == FREEXL_CELL_SST_TEXT || c.type == FREEXL_CELL_TEXT);
            EXPECT_EQ(c.text, s.text);
            break;
        case CellType::Number:
        case CellType::Bool:
            // Booleans share this branch because FreeXL hands them over as the numbers 1 and 0.
            EXPECT_TRUE(c.type == FREEXL_CELL_INT || c.type == FREEXL_CELL_DOUBLE);
            EXPECT_EQ(c.number, s.number);
            break;
        case CellType::Date:
            // A whole day number comes back as a date and one with a fraction as date and time,
            // hence the two accepted types.
            EXPECT_TRUE(c.type == FREEXL_CELL_DATE || c.type == FREEXL_CELL_DATETIME);
            EXPECT_EQ(c.text, s.freexlDate);
            break;
        default:
            break;
        }
    }
}

TEST_F(XlsRoundTrip, XlrdReadsTheSameCells)
{
    // Skipping reports the test as not run, where a plain return would count as a pass.
    if (!oracle::xlrdAvailable())
        GTEST_SKIP() << "python3-xlrd is not installed";
    QString error;
    const auto book = oracle::xlrdRead(path, &error);
    ASSERT_TRUE(book.has_value()) << error.toStdString();
    EXPECT_EQ(book->sheets, (QStringList{kDataSheet, QStringLiteral("Second 表")}));
    for (const Sample &s : kSamples) {
        SCOPED_TRACE(testing::Message() << "row " << s.row << " col " << s.col);
        const auto it = book->cells.find({kDataSheet, {s.row, s.col}});
        // Has to be fatal, because the lines below dereference the iterator.
        ASSERT_NE(it, book->cells.end());
        switch (s.type) {
        case CellType::Text:
            // xlrd numbers its cell types 1 for text, 2 for number, 3 for date and 4 for boolean.
            EXPECT_EQ(it->second.type, 1);
            EXPECT_EQ(it->second.value, s.text);
            break;
        case CellType::Number:
        case CellType::Date:
            EXPECT_EQ(it->second.type, s.type == CellType::Date ? 3 : 2);
            // The value arrives as text, and converting it back must give the very same double.
            EXPECT_EQ(it->second.value.toDouble(), s.number);
            break;
        case CellType::Bool:
            EXPECT_EQ(it->second.type, 4);
            EXPECT_EQ(it->second.value.toInt(), int(s.number));
            break;
        default:
            break;
        }
    }
}

// Covers all three entry points: read, sheetNames and looksLikeXls. The time stamp is compared
// too, as rewriting the same bytes would pass the content check.
TEST_F(XlsRoundTrip, ReadingLeavesTheFileAsItWas)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    const QDateTime modified = QFileInfo(path).lastModified();
    oracle::CollectSink sink;
    QString error;
    ASSERT_TRUE(office::XlsReader::read(path, QString(), {}, sink, &error));
    office::XlsReader::sheetNames(path, &error);
    EXPECT_TRUE(office::XlsReader::looksLikeXls(path));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(QFileInfo(path).lastModified(), modified);
}

// More than one record of strings: the table goes on in CONTINUE records, and a long string
// is cut at the record limit and goes on behind a fresh option byte.
TEST(XlsSharedStrings, TableAcrossContinueRecords)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("many.xls"));
    office::XlsWriter w;
    const int s = w.addSheet(QStringLiteral("Sheet1"));
    QStringList texts;
    for (int i = 0; i < 1500; ++i)
        texts << QStringLiteral("text-%1").arg(i);
    // 12,000 bytes of UTF-16: through a whole CONTINUE record into the next one.
    texts << QString(6000, QChar(0x6587)) + QStringLiteral("尾") << QStringLiteral("after");
    for (int i = 0; i < texts.size(); ++i)
        w.setText(s, i, 0, texts[i]);
    ASSERT_TRUE(w.save(path, nullptr));

    // The stream really holds CONTINUE records right after the table.
    const QByteArray stream = w.workbookStream();
    int continues = 0;
    bool afterSst = false;
    // Each record is a 2-byte id, a 2-byte size and the payload, so the next one starts 4 + size
    // bytes on. The condition keeps the header reads inside the stream.
    for (qsizetype at = 0; at + 4 <= stream.size();) {
        const int id = uchar(stream[at]) | uchar(stream[at + 1]) << 8;
        const int size = uchar(stream[at + 2]) | uchar(stream[at + 3]) << 8;
        // Counting starts at the table and stops at the first other record behind it, so CONTINUE
        // records of anything else stay out.
        if (id == 0x00FC)
            afterSst = true;
        else if (id == 0x003C && afterSst)
            ++continues;
        else if (afterSst)
            break;
        at += 4 + size;
    }
    // At one byte per character, the 1500 short strings take 16,890 bytes with their 3-byte
    // headers, and the long one takes 12,005. With a record limit of 8224 bytes that needs at
    // least four records: the table and three CONTINUE.
    EXPECT_GE(continues, 3);

    oracle::CollectSink sink;
    QString error;
    ASSERT_TRUE(office::XlsReader::read(path, QString(), {}, sink, &error)) << error.toStdString();
    ASSERT_EQ(sink.cells.size(), size_t(texts.size()));
    // ASSERT stops at the first wrong row, since a slip at a record border would spoil every
    // string after it.
    for (int i = 0; i < texts.size(); ++i)
        ASSERT_EQ(sink.cells.at({i, 0}).text, texts[i]) << "row " << i;

    const auto freexl = oracle::freexlCells(path);
    ASSERT_TRUE(freexl.has_value());
    for (int i = 0; i < texts.size(); ++i)
        ASSERT_EQ(freexl->at({i, 0}).text, texts[i]) << "row " << i;
    // A plain condition rather than a skip, because the checks before it have already run and
    // should count.
    if (oracle::xlrdAvailable()) {
        const auto book = oracle::xlrdRead(path, &error);
        ASSERT_TRUE(book.has_value()) << error.toStdString();
        for (int i = 0; i < texts.size(); ++i)
            ASSERT_EQ(book->cells.at({QStringLiteral("Sheet1"), {i, 0}}).value, texts[i]) << "row " << i;
    }
}

// Each value lies just past a limit: 32 characters in a sheet name (31 allowed), row 65536, column
// 256 and 32,768 characters in a cell (32,767 allowed). Sheet index 3 is refused because only
// index 0 exists.
TEST(XlsWriterRules, RefusesWhatExcelRefuses)
{
    office::XlsWriter w;
    const int s = w.addSheet(QStringLiteral("数据"));
    for (const QString &bad : {QString(), QStringLiteral("a/b"), QStringLiteral("[x]"), QString(32, QLatin1Char('n')),
                               QStringLiteral("'q"), QStringLiteral("数据")})
        EXPECT_THROW(w.addSheet(bad), office::OfficeError) << bad.toStdString();
    EXPECT_THROW(w.setNumber(s, 65536, 0, 1), office::OfficeError);
    EXPECT_THROW(w.setNumber(s, 0, 256, 1), office::OfficeError);
    EXPECT_THROW(w.setText(s, 0, 0, QString(32768, QLatin1Char('x'))), office::OfficeError);
    EXPECT_THROW(w.setText(3, 0, 0, QStringLiteral("x")), office::OfficeError);
    // The refused names must not have left half-made sheets behind.
    EXPECT_EQ(w.sheetCount(), 1);

    // A failed save leaves no file behind and says why.
    QString error;
    // Unlike the setters, save reports failure by returning false with a text and does not throw.
    EXPECT_FALSE(w.save(QStringLiteral("/nonexistent-dir/x.xls"), &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
