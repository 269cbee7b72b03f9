// Files that are no workbook, or a damaged one: false with a text, no crash, file untouched.

#include <functional>
#include <random>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "craftedbook.h"
#include "office/compoundfile.h"
#include "office/xlsreader.h"
#include "office/xlswriter.h"
#include "oracles.h"

using namespace crafted;

namespace {

// Feeds damaged and foreign files to the .xls reader and checks that they are refused with a
// fitting text, then tries bad requests on a whole file, the compound file layer by itself and a
// save that fails part way. goodFile() makes a real workbook through the writer; the damage cases
// cut it, patch a copy of it or build small books record by record. A case's bytes are made on
// demand, written to a temporary folder, read, and compared with the file afterwards. The 400 rows
// make the stream long enough to span several sectors, which the chain case needs.
QByteArray goodFile()
{
    office::XlsWriter w;
    const int s = w.addSheet(QStringLiteral("数据"));
    for (int r = 0; r < 400; ++r) {
        w.setText(s, r, 0, QStringLiteral("行%1").arg(r));
        w.setNumber(s, r, 1, r * 1.5);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("g.xls"));
    w.save(path, nullptr);
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Writes v low byte first, as compound files store numbers, over four bytes that must already
// exist. The cases patch a copy, so the shared good file stays whole.
void set32At(QByteArray &b, qsizetype at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}
uint32_t get32At(const QByteArray &b, qsizetype at)
{
    // uchar keeps bytes from 0x80 up from being sign-extended into the higher ones, and the top
    // byte is widened to uint32_t because shifting it by 24 as an int could reach the sign bit.
    return uchar(b[at]) | uchar(b[at + 1]) << 8 | uchar(b[at + 2]) << 16 | uint32_t(uchar(b[at + 3])) << 24;
}

QByteArray randomBytes(int n, unsigned seed)
{
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 gen(seed);
    QByteArray b(n, '\0');
    for (char &c : b)
        c = char(gen() & 0xFF);
    return b;
}

struct Damage {
    const char *what;
    std::function<QByteArray()> make;
    QString expect; // a part of the error text
};

TEST(XlsDamaged, EveryBrokenFileGivesFalseWithATextAndStaysAsItWas)
{
    const QByteArray good = goodFile();
    // Guards the fixed offsets patched below: a much smaller file would not hold them.
    ASSERT_GT(good.size(), 8192);
    const uint32_t firstFat = get32At(good, 0x4C);
    // Sector n starts at (n + 1) * 512 because the header fills the first 512 bytes; directory
    // sector 9, say, would begin at byte 5120.
    const qsizetype dirAt = (qsizetype(get32At(good, 0x30)) + 1) * 512;
    // The lambdas hold good, firstFat and dirAt by reference, so these must outlive the table. The
    // expected text is the part that tells one kind of damage from another; a refusal for a
    // different reason fails the case.
    const std::vector<Damage> cases = {
        {"empty file", [] { return QByteArray(); }, QStringLiteral("不是 Excel 工作簿")},
        {"truncated header", [&] { return good.left(100); }, QStringLiteral("复合文档已损坏（文件被截断）")},
        {"truncated to one sector", [&] { return good.left(600); }, QStringLiteral("损坏")},
        {"truncated to half", [&] { return good.left(good.size() / 2); }, QStringLiteral("损坏")},
        {"random bytes", [] { return randomBytes(5000, 7); }, QStringLiteral("不是 Excel 工作簿")},
        {"random bytes behind the signature",
         [&] { return good.left(8) + randomBytes(5000, 11); }, QStringLiteral("损坏")},
        {"a zip file", [] { return QByteArray("PK\x03\x04", 4) + randomBytes(300, 3); }, QStringLiteral(".xlsx")},
        {"cyclic FAT chain",
         [&] {
             QByteArray b = good;
             // FAT entries are four bytes each, so entry 3 lies 12 bytes into the FAT sector. The
             // chain then runs 1, 2, 3, 1 and so on, and a reader that merely follows it would
             // never end.
             set32At(b, (qsizetype(firstFat) + 1) * 512 + 4 * 3, 1); // sector 3 leads back to sector 1
             return b;
         },
         QStringLiteral("循环")},
        {"stream start sector out of range",
         [&] {
             QByteArray b = good;
             // Directory entries are 128 bytes long and the root comes first, so this is the start
             // sector, at byte 116, of the second entry. The value is an ordinary sector number,
             // not one of the reserved end marks, and lies far past the file.
             set32At(b, dirAt + 128 + 116, 0x00FFFFF0);
             return b;
         },
         QStringLiteral("越界")},
        {"FAT sector out of range",
         [&] {
             QByteArray b = good;
             // The byte offset of this sector is about 1.1 * 10^12, which does not fit in 32 bits;
             // a narrower calculation could wrap round to a place inside the file.
             set32At(b, 0x4C, 0x7FFFFFF0);
             return b;
         },
         QStringLiteral("越界")},
        {"directory sector out of range",
         [&] {
             QByteArray b = good;
             set32At(b, 0x30, 0x00123456);
             return b;
         },
         QStringLiteral("越界")},
        {"a Word document",
         [] { return office::buildCompoundFile({{QStringLiteral("WordDocument"), QByteArray(5000, 'x')}}); },
         QStringLiteral("这是Word文档，不是 Excel 工作簿")},
        {"a PowerPoint presentation",
         [] { return office::buildCompoundFile({{QStringLiteral("PowerPoint Document"), QByteArray(5000, 'x')}}); },
         QStringLiteral("这是PowerPoint演示文稿")},
        {"no workbook stream",
         [] { return office::buildCompoundFile({{QStringLiteral("Contents"), QByteArray(5000, 'x')}}); },
         QStringLiteral("没有工作簿")},
        {"encrypted (FILEPASS)",
         [] {
             Book b;
             b.globals << rec(0x002F, QByteArray(54, '\x01'));
             return b.file();
         },
         QStringLiteral("加密")},
        {"huge shared string count",
         [] {
             QByteArray s;
             // Both counts claim 2147483647 strings while one follows. Memory reserved from the
             // count alone would be enormous, so the refusal has to come from comparing it with
             // the data.
             put32(s, 0x7FFFFFFF);
             put32(s, 0x7FFFFFFF);
             s += ustr(QStringLiteral("one"), false);
             Book b;
             b.globals << rec(0x00FC, s);
             return b.file();
         },
         QStringLiteral("共享字符串")},
        {"shared string table cut short",
         [] {
             QByteArray s;
             // Unlike the case above, the count is believable; what gives the damage away is the
             // data ending after the first of three strings.
             put32(s, 3);
             put32(s, 3);
             s += ustr(QStringLiteral("one"), false);
             Book b;
             b.globals << rec(0x00FC, s);
             return b.file();
         },
         QStringLiteral("共享字符串")},
        {"string index out of range",
         [] {
             Book b;
             b.globals << sst({QStringLiteral("only")});
             // The table holds one string, so 0 is the sole valid index and 5 points past it.
             b.sheet << labelSst(0, 0, 5);
             return b.file();
         },
         QStringLiteral("越界")},
        {"sheet position beyond the stream",
         [] {
             Book b;
             b.sheetOffsetOverride = 1000000;
             return b.file();
         },
         QStringLiteral("位置无效")},
        {"sheet cut inside a record",
         [] {
             Book b;
             b.sheet << number(0, 0, 1) << number(1, 0, 2);
             // The stream is cut before it is wrapped, so the compound file itself is whole and
             // the damage shows up when the records are walked.
             return office::buildCompoundFile({{QStringLiteral("Workbook"), b.stream().chopped(12)}});
         },
         QStringLiteral("截断")},
        {"stream not starting with BOF",
         [] { return office::buildCompoundFile({{QStringLiteral("Workbook"), QByteArray(200, '\x07')}}); },
         QStringLiteral("起始记录")},
    };
    QTemporaryDir dir;
    int n = 0;
    for (const Damage &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray bytes = c.make();
        const QString path = dir.filePath(QStringLiteral("bad%1.xls").arg(n++));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // Closing flushes the bytes before the reader opens the path, and lets the same QFile be
        // opened again for the comparison.
        f.close();
        oracle::CollectSink sink;
        QString error;
        // What the sink holds is not checked here: cells are handed on as they are read, so some
        // may arrive before the damage is met.
        EXPECT_FALSE(office::XlsReader::read(path, QString(), {}, sink, &error));
        EXPECT_TRUE(error.contains(c.expect)) << error.toStdString();
        EXPECT_TRUE(error.contains(QFileInfo(path).fileName())) << error.toStdString();
        QString namesError;
        // This call just has to return without a crash; its result is not compared. The read-back
        // below covers both calls.
        office::XlsReader::sheetNames(path, &namesError);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), bytes);
        f.close();
    }
}

TEST(XlsDamaged, MissingFileSheetAndBadRange)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ok.xls"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file is sound, so in the cases that use it the refusal can come from nothing but the
    // sheet name or the range.
    f.write(goodFile());
    f.close();
    struct Case {
        const char *what;
        QString path, sheet;
        // Given as first row, last row, first column, last column: {10, 2, 0, 5} has its rows
        // reversed and {0, 5, -1, 5} a negative column.
        office::SheetRange range;
        QString expect;
    };
    const std::vector<Case> cases = {
        {"no such file", dir.filePath(QStringLiteral("none.xls")), {}, {}, QStringLiteral("不存在")},
        {"no such sheet", path, QStringLiteral("Sheet9"), {}, QStringLiteral("Sheet9")},
        {"reversed rows", path, {}, {10, 2, 0, 5}, QStringLiteral("区域无效")},
        {"negative column", path, {}, {0, 5, -1, 5}, QStringLiteral("区域无效")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        oracle::CollectSink sink;
        QString error;
        EXPECT_FALSE(office::XlsReader::read(c.path, c.sheet, c.range, sink, &error));
        EXPECT_TRUE(error.contains(c.expect)) << error.toStdString();
        // A bad request must be refused before any cell is handed on.
        EXPECT_TRUE(sink.cells.empty());
    }
    EXPECT_FALSE(office::XlsReader::looksLikeXls(dir.filePath(QStringLiteral("none.xls"))));
}

TEST(XlsDamaged, CompoundFileReaderTakesNoErrorText)
{
    office::CompoundFileReader reader;
    const QByteArray junk = randomBytes(2048, 7);
    // With nullptr for the text, a failure still has to be reported through the return value. The
    // same reader is then opened again on good data, so a failed open must not spoil it.
    EXPECT_FALSE(reader.open(junk, nullptr));
    const QByteArray good = goodFile();
    ASSERT_TRUE(reader.open(good, nullptr));
    QByteArrayView view;
    QByteArray storage;
    EXPECT_FALSE(reader.stream(QStringLiteral("NoSuchStream"), &view, &storage, nullptr));
}

} // namespace

#include <csignal>
#include <sys/resource.h>

namespace {

// A full disk, as the file-size limit makes it: the write stops part way.
TEST(XlsSave, AWriteCutShortIsAFailureAndLeavesNoFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cut.xls"));
    office::XlsWriter w;
    const int s = w.addSheet(QStringLiteral("数据"));
    w.setText(s, 0, 0, QStringLiteral("账套编号"));
    // By default this signal ends the process when a write passes the limit; ignored, the write
    // fails with an error that save() can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // Copying the old limits keeps the hard limit as it is, so that the soft one can be raised
    // again afterwards.
    rlimit limit = old;
    // A header, a FAT, a directory and one stream sector already take 4 * 512 = 2048 bytes, so
    // even this one-cell workbook cannot fit.
    limit.rlim_cur = 1024;
    setrlimit(RLIMIT_FSIZE, &limit);
    QString error;
    const bool saved = w.save(path, &error);
    // The limit holds for the whole process, so it is lifted before the checks, which may write
    // output of their own. That is why the result of save() is kept in a variable first.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(saved);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
