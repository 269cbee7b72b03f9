// The sheet scanner against expat: every XML form a worksheet or a shared string table may come
// in, read both ways, must give the same cells (or both fail).

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "texts.h"
#include "workbookfixtures.h"
#include "xlsxsharedstrings.h"
#include "xlsxsheet.h"
#include "ziparchive.h"

namespace {

using zkcommon::XmlReading;

// The default namespace declaration, written as an attribute so that it can go straight into a
// start tag.
const std::string kMain = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";

// Wraps rows in a complete sheet part. The fixed ref A1:C3 is where the "size 3x3" at the start of
// many expected texts comes from; cases that write their own root have no dimension and so no size
// entry. The malformed cases cut this output at fixed offsets (60 and 150), so a longer or shorter
// prolog moves those cuts.
std::string sheet(const std::string &rows)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<worksheet " + kMain
        + "><dimension ref=\"A1:C3\"/><sheetData>" + rows + "</sheetData></worksheet>";
}

// Writes each call of the reader as one line of text, in the order the calls arrive. Two readings
// are therefore equal only if they deliver the same cells, with the same types, in the same order.
// Rows and columns count from 0: cell B2 holding 7 becomes "1,1 num:7".
struct Recorder final : office::CellSink
{
    QStringList cells;
    void cell(int row, int col, const office::CellValue &v) override
    {
        QString value;
        switch (v.type) {
        case office::CellType::Number: value = QStringLiteral("num:%1").arg(v.number); break;
        // A date is recorded as its number of days, whether it came from a styled number or an ISO
        // duration: PT36H is 36/24, so "date:1.5", and -PT12H is "date:-0.5".
        case office::CellType::Date: value = QStringLiteral("date:%1").arg(v.number); break;
        case office::CellType::Text: value = QStringLiteral("text:") + v.text; break;
        case office::CellType::Error: value = QStringLiteral("error:") + v.text; break;
        case office::CellType::Bool: value = v.boolean ? QStringLiteral("bool:1") : QStringLiteral("bool:0"); break;
        case office::CellType::Empty: value = QStringLiteral("empty"); break;
        }
        // The value goes in last, so that a percent sign and digit inside a cell's text cannot be
        // taken for a placeholder by a later arg().
        cells.append(QStringLiteral("%1,%2 %3").arg(row).arg(col).arg(value));
    }
    void expectSize(int rows, int columns) override { cells.append(QStringLiteral("size %1x%2").arg(rows).arg(columns)); }
};

struct Outcome
{
    bool ok = false;
    QString cells;
    QString error;
};

class XmlFormsTest : public ::testing::Test
{
protected:
    // Packs the text as the only part of a zip and opens it. Every call uses the same path, so
    // callers let go of one archive before they ask for the next.
    std::unique_ptr<zkcommon::ZipArchive> archiveOf(const std::string &part, const std::string &text)
    {
        const QString path = m_dir.filePath(QStringLiteral("forms.zip"));
        fixtures::writeZip(path, {{part, text, {}}});
        QString error;
        auto archive = zkcommon::ZipArchive::openFile(path, &error);
        EXPECT_TRUE(archive) << error.toStdString();
        return archive;
    }

    // Reads one part in the given way. The first bytes choose the reader: text starting with
    // "<sst" goes to the shared string reader and reports only ok and error, while anything else,
    // including a string table behind an XML declaration, is read as a sheet.
    Outcome readPart(const std::string &text, XmlReading reading)
    {
        auto archive = archiveOf("s.xml", text);
        // What the cases' indexes point to: t="s" with value 1 gives "b", and s="1" picks the
        // second style, Date, so 43466 is recorded as "date:43466".
        const std::vector<QString> strings{QStringLiteral("a"), QStringLiteral("b")};
        const std::vector<zkcommon::NumberShown> styles{zkcommon::NumberShown::Number, zkcommon::NumberShown::Date};
        zkcommon::TextBudget budget;
        const zkcommon::XlsxSheetContext context{strings, styles, false, budget};
        Recorder recorder;
        Outcome out;
        if (text.starts_with("<sst")) {
            // A part read to its end (a sheet's reading stops behind its cell table).
            zkcommon::TextBudget ownBudget;
            out.ok = bool(zkcommon::readSharedStrings(*archive, QStringLiteral("s.xml"), ownBudget, &out.error, reading));
            return out;
        }
        out.ok = zkcommon::readXlsxSheet(*archive, QStringLiteral("s.xml"), {0, 10000, 0, 100}, context, recorder,
                                         &out.error, reading);
        // Filled after a failure too, so it may hold cells that were delivered before the error.
        out.cells = recorder.cells.join(QStringLiteral("; "));
        return out;
    }

    QTemporaryDir m_dir;
};

// Encodes as UTF-16, low byte first, behind a byte order mark. The loop runs over UTF-16 units, so
// 中 (U+4E2D) becomes 2D 4E, and a character beyond U+FFFF would come out as its two surrogates.
std::string utf16le(const std::string &utf8)
{
    const QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    std::string out("\xFF\xFE", 2);
    for (QChar c : text) {
        out.push_back(char(c.unicode() & 0xFF));
        out.push_back(char(c.unicode() >> 8));
    }
    return out;
}

// Many inline texts made mostly of references and line ends, so that the scanner's chunk ends
// (every 256 KiB) fall inside them.
const std::string kRefs = "&amp;&#x4E2D;\r\n&amp;&#x4E2D;\r\n&amp;&#x4E2D;\r\n&amp;&#x4E2D;\r\n";
// What "x", kRefs and "z" must read as: both references resolved and each CR LF turned into a
// single LF. It has to change together with kRefs and longSheet().
const QString kRefsRead = QStringLiteral("x&中\n&中\n&中\n&中\nz");

// A row takes about 160 bytes, 60 of them from kRefs, so 6000 rows make roughly 950 KB and cross
// three chunk ends.
std::string longSheet()
{
    std::string rows;
    for (int r = 1; r <= 6000; ++r) {
        rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\" t=\"inlineStr\"><is><t>x" + kRefs
            + "z</t></is></c><c r=\"B" + std::to_string(r) + "\"><v>" + std::to_string(r) + ".25</v></c></row>";
    }
    return sheet(rows);
}

TEST_F(XmlFormsTest, EveryFormReadsAlikeBothWays)
{
    const std::string strictNs = R"(xmlns="http://purl.oclc.org/ooxml/spreadsheetml/main")";
    // Some expected texts rest on rules that are easy to miss. A cell without a value is not
    // reported, even with t="s", so it is not taken for string 0. A row or cell without r follows
    // the one before it: after two rows marked 1, the unmarked row is recorded as "1,0 num:4".
    const struct
    {
        const char *name;
        std::string xml;
        const char *cells;   // expected; nullptr: check only that both ways agree
    } cases[] = {
        {"plain", sheet(R"(<row r="1"><c r="A1" t="s"><v>1</v></c><c r="B1" s="1"><v>43466</v></c><c r="C1" t="b"><v>1</v></c></row>)"),
         "size 3x3; 0,0 text:b; 0,1 date:43466; 0,2 bool:1"},
        {"prefixed elements",
         R"(<?xml version="1.0"?><x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData><x:row r="2"><x:c r="B2"><x:v>7</x:v></x:c></x:row></x:sheetData></x:worksheet>)",
         "1,1 num:7"},
        {"strict namespace", "<worksheet " + strictNs + R"(><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row></sheetData></worksheet>)",
         "0,0 text:a"},
        {"single quotes and blanks around '='", sheet("<row r = '1' ><c r='A1'  t = \"s\"\t\n><v>0</v></c ></row >"), "size 3x3; 0,0 text:a"},
        {"references in text",
         sheet(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>a&lt;b&amp;c&#x4E2D;&#25991;&quot;&apos;&gt;&#x1F600;</t></is></c></row>)"),
         "size 3x3; 0,0 text:a<b&c中文\"'>\U0001F600"},
        {"references in attributes", sheet(R"(<row r="&#49;"><c r="&#x42;1" t="&#115;"><v>1</v></c></row>)"), "size 3x3; 0,1 text:b"},
        {"CDATA section", sheet(R"(<row r="1"><c r="A1" t="inlineStr"><is><t><![CDATA[<x>&amp;]]></t></is></c></row>)"),
         "size 3x3; 0,0 text:<x>&amp;"},
        {"comments and processing instructions",
         sheet(R"(<!-- a > comment --><row r="1"><?pi data?><c r="A1"><v>2</v><!--x--></c></row>)"), "size 3x3; 0,0 num:2"},
        {"line ends in text", sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a\r\nb\rc\nd</t></is></c></row>"),
         "size 3x3; 0,0 text:a\nb\nc\nd"},
        {"empty elements", sheet(R"(<row r="1"/><row r="2"><c r="A2"/><c r="B2"><v>3</v></c><c r="C2" t="s"/></row>)"),
         "size 3x3; 1,1 num:3"},
        {"rich and phonetic runs",
         sheet(R"(<row r="1"><c r="A1" t="inlineStr"><is><r><rPr><b/></rPr><t>ab</t></r><rPh sb="0" eb="1"><t>x</t></rPh><r><t xml:space="preserve"> c</t></r></is></c></row>)"),
         "size 3x3; 0,0 text:ab c"},
        {"byte order mark", "\xEF\xBB\xBF" + sheet(R"(<row r="1"><c r="A1"><v>5</v></c></row>)"), "size 3x3; 0,0 num:5"},
        {"UTF-16 part", utf16le(R"(<?xml version="1.0" encoding="UTF-16"?><worksheet )" + kMain
                                + R"(><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>中文</t></is></c></row></sheetData></worksheet>)"),
         "0,0 text:中文"},
        {"declaration in single quotes", R"(<?xml version='1.0' encoding='UTF-8'?><worksheet><sheetData><row><c><v>1</v></c></row></sheetData></worksheet>)",
         "0,0 num:1"},
        {"long part, references across chunk ends", longSheet(), nullptr},
        {"blanks around values", sheet("<row r=\" 1 \"><c r=\" A1\" t=\"s\"><v> 1\n</v></c><c r=\"B1\" s=\" 1 \"><v>\t43466 </v></c></row>"),
         "size 3x3; 0,0 text:b; 0,1 date:43466"},
        {"a row written twice", sheet(R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="1"><c r="C1"><v>3</v></c></row><row><c><v>4</v></c></row>)"),
         "size 3x3; 0,0 num:1; 0,2 num:3; 1,0 num:4"},
        {"ISO durations",
         sheet(R"(<row r="1"><c r="A1" t="d"><v>PT36H</v></c><c r="B1" t="d"><v>P1DT6H</v></c><c r="C1" t="d"><v>-PT12H</v></c></row>)"),
         "size 3x3; 0,0 date:1.5; 0,1 date:1.25; 0,2 date:-0.5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome scanned = readPart(c.xml, XmlReading::Scanner);
        const Outcome parsed = readPart(c.xml, XmlReading::Expat);
        // Expat's result is the yardstick, so it must have succeeded before the two are compared.
        // A failed ASSERT ends the whole test, and the trace names the case.
        ASSERT_TRUE(parsed.ok) << parsed.error.toStdString();
        ASSERT_TRUE(scanned.ok) << scanned.error.toStdString();
        EXPECT_EQ(scanned.cells.toStdString(), parsed.cells.toStdString());
        // Agreement alone would let both readings go wrong alike, so the cells are also held
        // against a fixed text. For the long part, the expected text must occur once per row; one
        // broken at a chunk end would lower the count.
        if (c.cells)
            EXPECT_EQ(scanned.cells.toStdString(), c.cells);
        else
            EXPECT_EQ(scanned.cells.count(QStringLiteral("text:") + kRefsRead), 6000);
    }
}

// Both ways must refuse the part and also say that it is damaged (损坏), not fail with some other
// message. The document type case is well-formed XML and is refused all the same. The faults
// behind the root use a string table, because a sheet's reading would stop before reaching them.
TEST_F(XmlFormsTest, MalformedPartsFailBothWays)
{
    const struct
    {
        const char *name;
        std::string xml;
    } cases[] = {
        {"end tag of another element", sheet(R"(<row r="1"><c r="A1"><v>1</v></row>)")},
        {"cut off", sheet(R"(<row r="1"><c r="A1"><v>1</v></c></row>)").substr(0, 150)},
        {"cut inside a tag", sheet("").substr(0, 60) + "<row r=\"1"},
        {"unknown entity", sheet(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>&nbsp;</t></is></c></row>)")},
        {"reference to a character XML forbids", sheet(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>&#1;</t></is></c></row>)")},
        {"text after the root", "<sst><si><t>a</t></si></sst>junk"},
        {"two roots", "<sst><si><t>a</t></si></sst><sst/>"},
        {"value without quotes", sheet("<row r=1></row>")},
        {"'<' in a value", sheet(R"(<row r="<1"></row>)")},
        {"no blank between attributes", sheet(R"(<row r="1"s="2"></row>)")},
        {"document type declaration",
         R"(<?xml version="1.0"?><!DOCTYPE w [<!ENTITY a "b">]><worksheet><sheetData/></worksheet>)"},
        {"empty part", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome scanned = readPart(c.xml, XmlReading::Scanner);
        const Outcome parsed = readPart(c.xml, XmlReading::Expat);
        // EXPECT lets the loop go on, so one run shows every case that fails.
        EXPECT_FALSE(parsed.ok);
        EXPECT_FALSE(scanned.ok);
        EXPECT_TRUE(scanned.error.contains(QStringLiteral("损坏"))) << scanned.error.toStdString();
        EXPECT_TRUE(parsed.error.contains(QStringLiteral("损坏"))) << parsed.error.toStdString();
    }
}

// Calls the reader directly, since readPart() does not hand back the texts.
TEST_F(XmlFormsTest, SharedStringsReadAlikeBothWays)
{
    const std::string sst = "<?xml version=\"1.0\"?>\n<sst " + kMain
        + R"( count="4"><si><t>plain</t></si><si><r><t>ri</t></r><r><t xml:space="preserve">ch </t></r></si>)"
          R"(<si><t>漢字</t><rPh sb="0" eb="2"><t>かんじ</t></rPh></si><si><t>&lt;&#x41;&gt;_x000D_<![CDATA[&]]></t></si><si><t/></si></sst>)";
    // One entry per si, in order, because cells refer to strings by index; the empty one keeps its
    // place. Runs are joined ("ri" and "ch " give "rich ") and phonetic text is left out. In the
    // fourth, _x000D_ becomes a carriage return and the CDATA ampersand stays as it is. There are
    // five entries although count says 4, so that attribute must not limit the reading.
    const std::vector<QString> expected{QStringLiteral("plain"), QStringLiteral("rich "), QStringLiteral("漢字"),
                                        QStringLiteral("<A>\r&"), QString()};
    for (const XmlReading reading : {XmlReading::Scanner, XmlReading::Expat}) {
        SCOPED_TRACE(reading == XmlReading::Scanner ? "scanner" : "expat");
        auto archive = archiveOf("sst.xml", sst);
        // A new budget for each reading, so that the second is not charged for the texts of the
        // first.
        zkcommon::TextBudget budget;
        QString error;
        const auto strings = zkcommon::readSharedStrings(*archive, QStringLiteral("sst.xml"), budget, &error, reading);
        ASSERT_TRUE(strings) << error.toStdString();
        EXPECT_EQ(*strings, expected);
    }
}

} // namespace
