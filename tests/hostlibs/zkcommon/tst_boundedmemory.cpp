// A sheet far larger than any range: reading stops after the range's last row, so neither the
// rest of the sheet nor its decompressed text is ever held. Its own program, so that the peak
// memory it measures is its own.

#include <string>

#include <sys/resource.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "workbookfixtures.h"

namespace {

long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(BoundedMemory, AHugeSheetIsReadOnlyAsFarAsTheRange)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("huge.xlsx"));
    // Three million rows, about 160 MB of sheet XML, written in pieces.
    constexpr int kRows = 3'000'000;
    int next = 1;
    auto parts = fixtures::xlsxParts({{"", ""}});
    for (auto &part : parts) {
        if (part.name != "xl/worksheets/sheet1.xml")
            continue;
        part.text.clear();
        part.generator = [&next](std::string &chunk) {
            if (next == 1)
                chunk = R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
            for (int i = 0; i < 10000 && next <= kRows; ++i, ++next) {
                const std::string n = std::to_string(next);
                chunk += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"B" + n
                       + "\" t=\"inlineStr\"><is><t>row</t></is></c></row>";
            }
            if (next > kRows) {
                chunk += "</sheetData></worksheet>";
                return false;
            }
            return true;
        };
    }
    fixtures::writeZip(path, parts);

    fixtures::zkCommon();   // loaded before the measurement
    const long before = peakKilobytes();
    {
        const auto read = fixtures::readExcel(QStringLiteral("select * from [$A1:IU65535]"), path);
        ASSERT_TRUE(read.ok) << read.error.toStdString();
        EXPECT_EQ(read.recordset->recordCount(), 65535);
        read.recordset->moveLast();
        EXPECT_EQ(read.recordset->value(0).toInt64(), 65535);
    }
    {
        const auto read = fixtures::readExcel(QStringLiteral("select * from [$A1048570:B1048576]"), path);
        ASSERT_TRUE(read.ok) << read.error.toStdString();
        EXPECT_EQ(read.recordset->recordCount(), 7);
        read.recordset->moveFirst();
        EXPECT_EQ(read.recordset->value(0).toInt64(), 1048570);
    }
    const long grownMb = (peakKilobytes() - before) / 1024;
    EXPECT_LT(grownMb, 64) << "the peak grew by " << grownMb << " MB";
}

} // namespace
