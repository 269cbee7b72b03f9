// The reader's text budget counts what the process holds for the texts: a shared string table
// of many short strings is refused once what it holds reaches the cap, and for a table it reads,
// the count is at least the heap it holds. Its own program, so that the heap is its own.

#include <string>

#include <malloc.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "texts.h"
#include "workbookfixtures.h"
#include "xlsxsharedstrings.h"
#include "ziparchive.h"

namespace {

// A workbook whose shared strings are `count` distinct texts of `digits` ASCII characters
// ("x" and a number) or CJK characters.
QString writeStrings(const QTemporaryDir &dir, int count, bool cjk)
{
    const QString path = dir.filePath(QStringLiteral("strings%1%2.xlsx").arg(count).arg(cjk ? "cjk" : ""));
    std::string sst = R"(<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)";
    for (int i = 0; i < count; ++i)
        sst += "<si><t>" + (cjk ? std::string("账套") : std::string("x")) + std::to_string(i % 1000) + "</t></si>";
    sst += "</sst>";
    auto parts = fixtures::xlsxParts({{"", ""}});
    parts.push_back({"xl/sharedStrings.xml", sst, {}});
    fixtures::writeZip(path, parts);
    return path;
}

struct Read
{
    bool ok = false;
    QString error;
    qint64 taken = 0;
    qint64 heap = 0;   // heap in use while the strings are held, beyond what was in use before
};

Read readWithin(const QString &path, qint64 cap)
{
    Read r;
    auto archive = zkcommon::ZipArchive::openFile(path, &r.error);
    if (!archive)
        return r;
    zkcommon::TextBudget budget(cap);
    const auto before = qint64(mallinfo2().uordblks);
    auto strings = zkcommon::readSharedStrings(*archive, QStringLiteral("xl/sharedStrings.xml"), budget, &r.error);
    r.heap = qint64(mallinfo2().uordblks) - before;
    r.ok = strings.has_value();
    r.taken = budget.taken();
    return r;
}

TEST(TextBudget, CountsTheHeapTheTextsHold)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator does not keep the counts of mallinfo2 that this reads";
#endif
    QTemporaryDir dir;
    for (const bool cjk : {false, true}) {
        // 100,000 texts of 2 to 4 characters: 0.3 to 1 MB of UTF-8, several MB held.
        const QString path = writeStrings(dir, 100'000, cjk);
        const Read all = readWithin(path, 64ll << 20);
        ASSERT_TRUE(all.ok) << all.error.toStdString();
        // The reader's own leftovers (libzip's, expat's) are a few hundred bytes.
        EXPECT_GE(all.taken + 4096, all.heap) << (cjk ? "CJK" : "ASCII");
        EXPECT_GT(all.heap, 100'000 * 32) << "each text holds a heap block";

        // A cap below what they hold, far above their UTF-8 bytes: refused.
        const Read capped = readWithin(path, all.heap / 2);
        EXPECT_FALSE(capped.ok);
        EXPECT_TRUE(capped.error.contains(QStringLiteral("文字内容过大"))) << capped.error.toStdString();
        EXPECT_LE(capped.heap, all.heap / 2 + (1 << 20)) << "reading stops at the cap";
    }
}

} // namespace
