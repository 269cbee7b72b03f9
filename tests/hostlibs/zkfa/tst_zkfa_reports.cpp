/*
 * Drives the Excel export and print actions over a small in-memory grid and checks what they leave
 * on disk. ReportGrid supplies rows and columns; an action takes the grid, a title and switches,
 * then writes a workbook or a PDF into a temporary directory. Workbooks are read back as zip
 * entries with regular expressions, PDFs through the external pdftotext program, which has to be
 * installed. Record i of an unfiltered grid is expected on sheet row i + 2, below the title and
 * the captions. Where an action is triggered as a user would do it, RecordingHook answers in place
 * of the dialogs.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <zip.h>

#include <gtest/gtest.h>

#include "support/gtestqt.h"
#include "support/scriptedhook.h"
#include "data/dataset.h"
#include "ui/grid/dbgrideh.h"
#include "zkfa/reportactions.h"

namespace {

// A settings list as the list screen shows it: a hidden key column, a pick-list column,
// a text, a decimal and a date column.
class ReportGrid
{
public:
    // Builds the whole chain from records to columns, so a test only chooses the number of rows
    // and may then change widths, order, filter or handlers on the public members.
    explicit ReportGrid(int rows)
    {
        auto rs = std::make_shared<data::Recordset>(std::vector<data::FieldDef>{
            {QStringLiteral("l_bh"), data::FieldType::Integer},
            {QStringLiteral("l_sfzt"), data::FieldType::Integer},
            {QStringLiteral("vc_zqdm"), data::FieldType::Text},
            {QStringLiteral("en_rate"), data::FieldType::Decimal, 18, 4},
            {QStringLiteral("d_date"), data::FieldType::Date}});
        // Every value follows from i, so expectations can be worked out by hand: row 1 holds key
        // 1, flag 1, code 000001, rate 12346 / 10^4 = 1.2346 and the date 2024-01-02. Odd rows
        // carry flag 1, even rows 0.
        for (int i = 1; i <= rows; ++i)
            rs->appendRow({data::Variant(i), data::Variant(i % 2), data::Variant(QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'))),
                           data::Variant::decimal(12345 + i, 4), data::Variant::fromDate(QDate(2024, 1, 1).addDays(i))});
        dataSet.setRecordset(rs);
        source.setDataSet(&dataSet);
        grid.setDataSource(&source);
        // Returns the new column so that the caller can set what only some columns need, such as
        // visibility, alignment or a pick list. The order of the calls is the order of the
        // columns.
        const auto add = [this](const char *field, const QString &title, int width) {
            ui::TColumnEh *column = grid.addColumn();
            column->setFieldName(QString::fromLatin1(field));
            column->title().setCaption(title);
            column->setWidth(width);
            return column;
        };
        // Being hidden, this column takes no place in the output, so the flag column becomes sheet
        // column A and the date column D.
        add("l_bh", QStringLiteral("编号"), 40)->setVisible(false);
        ui::TColumnEh *sfzt = add("l_sfzt", QStringLiteral("是否转投"), 60);
        // Keys and texts pair up by position: key 0 shows the first text, key 1 the second. Both
        // lists have to keep the same length and order.
        sfzt->setKeyList({QStringLiteral("0"), QStringLiteral("1")});
        sfzt->setPickList({QStringLiteral("否"), QStringLiteral("是")});
        add("vc_zqdm", QStringLiteral("证券代码"), 80);
        add("en_rate", QStringLiteral("比例"), 70)->setAlignment(ui::TColumnAlignment::Right);
        add("d_date", QStringLiteral("转投时间"), 140);
    }

    // Each member points at the one declared before it, and C++ destroys them in reverse: the grid
    // goes first, then the source, then the data set, so none outlives what it points to.
    data::DataSet dataSet;
    ui::TDataSource source;
    ui::TDBGridEh grid;
};

// Reads one file out of the workbook, which is a zip archive. An archive that does not open and an
// entry that is not there both give an empty array, so callers check for emptiness before they
// trust a later comparison.
QByteArray zipEntry(const QString &path, const char *name)
{
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return {};
    QByteArray out;
    zip_stat_t stat;
    if (zip_stat(archive, name, 0, &stat) == 0) {
        if (zip_file_t *file = zip_fopen(archive, name, 0)) {
            // The size in the entry's record is the uncompressed one, and zip_fread delivers
            // uncompressed bytes, so the buffer fits the whole content.
            out.resize(qsizetype(stat.size));
            zip_fread(file, out.data(), stat.size);
            zip_fclose(file);
        }
    }
    zip_close(archive);
    return out;
}

// Shared strings in order, so that cells of type "s" can be read as texts.
QStringList sharedStrings(const QByteArray &xml)
{
    QStringList out;
    // Cells refer to these texts by position, so each entry has to be matched for the indexes to
    // stay right. The pattern knows only entries with a single plain text; one split into
    // formatted runs would be skipped and shift those after it.
    static const QRegularExpression item(QStringLiteral("<si><t[^>]*>([^<]*)</t></si>"));
    for (auto it = item.globalMatch(QString::fromUtf8(xml)); it.hasNext();)
        out << it.next().captured(1);
    return out;
}

// The cell at a reference: its type attribute and its value (texts resolved).
std::pair<QString, QString> cellAt(const QString &sheet, const QStringList &strings, const QString &ref)
{
    // Two spellings of a cell are covered: with a closing tag and perhaps a value (groups 1 and
    // 2), or self-closed (group 3). The closing quote after the reference keeps A1 from matching
    // A10.
    const QRegularExpression cell(QStringLiteral("<c r=\"%1\"([^>]*)>(?:<v>([^<]*)</v>)?</c>|<c r=\"%1\"([^>]*)/>").arg(ref));
    const auto m = cell.match(sheet);
    if (!m.hasMatch())
        return {QStringLiteral("missing"), {}};
    // Only one alternative takes part in a match and the other's group is empty, so joining the
    // two gives the attributes in either case.
    const QString attributes = m.captured(1) + m.captured(3);
    const QString value = m.captured(2);
    // For a shared text the value is an index into the list, not the text itself.
    // QStringList::value gives an empty text for an index outside the list instead of failing.
    if (attributes.contains(QLatin1String("t=\"s\"")))
        return {QStringLiteral("text"), strings.value(value.toInt())};
    return {value.isEmpty() ? QStringLiteral("blank") : QStringLiteral("number"), value};
}

// Runs poppler's pdftotext on the file; its output on success, an empty text otherwise.
QString pdftotext(const QStringList &arguments)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (program.isEmpty()) {
        // ADD_FAILURE marks the test as failed but does not leave it, so the callers go on with an
        // empty text and must cope with it.
        ADD_FAILURE() << "pdftotext is missing (poppler-utils, scripts/deps.sh)";
        return {};
    }
    QProcess process;
    process.start(program, arguments);
    // Waits at most 30 seconds. A program that could not be started also ends here, because
    // waitForFinished then returns false.
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text of each page, as pdftotext reads it back from the PDF.
QStringList pdfPages(const QString &path)
{
    // The final "-" sends the text to standard output, and -layout keeps the columns of a line
    // side by side, as on paper. A form feed ends each page, hence the split.
    QStringList pages = pdftotext({QStringLiteral("-layout"), path, QStringLiteral("-")}).split(QLatin1Char('\f'));
    // The form feed after the last page leaves an empty piece behind it. With no output at all,
    // split gives one empty piece, which is dropped too, so the list comes back empty.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// One word with the box around it. Vertical positions count from the top of the page downwards, so
// words on one text line have nearly the same yMin.
struct PdfWord
{
    QString text;
    double xMin, xMax, yMin;
};

// The page width and the words of the first page with their extent, in points.
std::pair<double, QList<PdfWord>> pdfFirstPageWords(const QString &path, double *height = nullptr)
{
    // -bbox writes HTML with a box for each word; -f 1 and -l 1 limit it to the first page.
    const QString html = pdftotext({QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                    QStringLiteral("-l"), QStringLiteral("1"), path, QStringLiteral("-")});
    static const QRegularExpression page(QStringLiteral("<page width=\"([\\d.]+)\" height=\"([\\d.]+)\""));
    // The minus sign is allowed in the numbers because a word may begin left of or above the page.
    // The text is taken as it stands in the HTML, with entities left undecoded.
    static const QRegularExpression word(QStringLiteral("<word xMin=\"([\\d.-]+)\" yMin=\"([\\d.-]+)\" xMax=\"([\\d.-]+)\"[^>]*>([^<]*)</word>"));
    const auto size = page.match(html);
    if (height)
        *height = size.captured(2).toDouble();
    QList<PdfWord> words;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        // The attributes come as xMin, yMin, xMax, but PdfWord lists text, xMin, xMax, yMin, so
        // the captures are passed in the order 4, 1, 3, 2.
        words.append({m.captured(4), m.captured(1).toDouble(), m.captured(3).toDouble(), m.captured(2).toDouble()});
    }
    return {size.captured(1).toDouble(), words};
}

} // namespace

// Exports three records and compares single cells, the sheet name, the merged title and the column
// widths with what the grid shows on the screen rather than with the stored keys.
TEST(ZkfaReports, ExportWritesTitleColumnsAndDisplayedValues)
{
    QTemporaryDir dir;
    ReportGrid fixture(3);
    TRepExportExcel action;
    action.SetGrid(&fixture.grid);
    action.SetTitle(QStringLiteral("红利转投资频率设置"));
    action.SetSheetName(QStringLiteral("红利转投资频率设置"));
    const QString path = dir.filePath(QStringLiteral("out.xlsx"));
    QString error;
    ASSERT_TRUE(action.ExportToFile(path, &error)) << error.toStdString();

    const QString sheet = QString::fromUtf8(zipEntry(path, "xl/worksheets/sheet1.xml"));
    const QStringList strings = sharedStrings(zipEntry(path, "xl/sharedStrings.xml"));
    ASSERT_FALSE(sheet.isEmpty());
    EXPECT_TRUE(QString::fromUtf8(zipEntry(path, "xl/workbook.xml")).contains(QStringLiteral("name=\"红利转投资频率设置\"")));

    struct Case { const char *ref; const char *type; QString value; };
    // Title and captions take sheet rows 1 and 2, so A3 belongs to record 1 (1 % 2 = 1, shown as
    // 是) and A4 to record 2 (2 % 2 = 0, shown as 否). E3 lies just beyond the four visible columns
    // and proves that no fifth one was written.
    const Case cases[] = {
        {"A1", "text", QStringLiteral("红利转投资频率设置")},
        {"A2", "text", QStringLiteral("是否转投")},     // the hidden key column is left out
        {"B2", "text", QStringLiteral("证券代码")},
        {"D2", "text", QStringLiteral("转投时间")},
        {"A3", "text", QStringLiteral("是")},           // pick-list text, not the key
        {"A4", "text", QStringLiteral("否")},
        {"B3", "text", QStringLiteral("000001")},       // codes stay texts
        {"C3", "number", QStringLiteral("1.2346")},     // 12346 / 10^4
        {"D3", "number", QString::number(data::toOleDate(QDate(2024, 1, 2)))},
        {"E3", "missing", {}},
    };
    for (const Case &c : cases) {
        const auto [type, value] = cellAt(sheet, strings, QString::fromLatin1(c.ref));
        EXPECT_EQ(type, QString::fromLatin1(c.type)) << c.ref;
        // A null text in the table, as for E3, means that only the cell's type is compared.
        if (!c.value.isNull()) {
            EXPECT_EQ(value, c.value) << c.ref;
        }
    }
    // The title spans exactly the visible columns, A to D. Showing the hidden key column in the
    // fixture would change this range and every reference above.
    EXPECT_TRUE(sheet.contains(QStringLiteral("<mergeCell ref=\"A1:D1\"/>")));
    // Four column widths, wider for the date column than for the flag column.
    static const QRegularExpression colWidth(QStringLiteral("<col min=\"(\\d)\" max=\"\\d\" width=\"([\\d.]+)\""));
    // The fixture's visible widths, 60, 80, 70 and 140 pixels, all differ, so neighbours cannot
    // share one col element and four entries are expected, in column order.
    QList<double> widths;
    for (auto it = colWidth.globalMatch(sheet); it.hasNext();)
        widths << it.next().captured(2).toDouble();
    ASSERT_EQ(widths.size(), 4);
    EXPECT_GT(widths[3], widths[0]);
}

// The data set is filtered throughout; the action's switch alone decides whether the export
// follows that filter. Of ten records, those with odd numbers pass: 1, 3, 5, 7 and 9.
TEST(ZkfaReports, FilteredOnlyChoosesTheRows)
{
    QTemporaryDir dir;
    ReportGrid fixture(10);
    fixture.dataSet.setFilter(QStringLiteral("l_sfzt = 1"));
    fixture.dataSet.setFiltered(true);
    ASSERT_EQ(fixture.dataSet.recordCount(), 5);
    struct Case { bool filteredOnly; int rows; };
    for (const Case c : {Case{true, 5}, Case{false, 10}}) {
        TRepExportExcel action;
        action.SetGrid(&fixture.grid);
        action.SetFilteredOnly(c.filteredOnly);
        // The flag formats as 1 or 0, which gives the two runs separate files, f1.xlsx and
        // f0.xlsx.
        const QString path = dir.filePath(QStringLiteral("f%1.xlsx").arg(c.filteredOnly));
        ASSERT_TRUE(action.ExportToFile(path));
        const QString sheet = QString::fromUtf8(zipEntry(path, "xl/worksheets/sheet1.xml"));
        // The 2 stands for the title and caption rows. No title is set here, yet its row is still
        // counted, so the data begins on the same sheet row with or without one.
        EXPECT_EQ(sheet.count(QStringLiteral("<row ")), 2 + c.rows) << c.filteredOnly;
    }
}

namespace {

// The font colour (ARGB hex, empty for the default) of the cell at a reference.
QString cellFontColour(const QString &sheet, const QString &styles, const QString &ref)
{
    // Colours are reached through a chain of indexes: the cell's s attribute picks an entry of
    // cellXfs, that entry's fontId picks a font, and the font may carry a colour. A cell without a
    // style ends the search with an empty text.
    const auto cell = QRegularExpression(QStringLiteral("<c r=\"%1\"[^>]* s=\"(\\d+)\"").arg(ref)).match(sheet);
    if (!cell.hasMatch())
        return {};
    // Cuts one section out of the style sheet. The other sections hold elements of the same names,
    // for instance xf under cellStyleXfs, and counting those as well would shift the indexes.
    const auto section = [&styles](const QString &name) {
        const qsizetype from = styles.indexOf(QStringLiteral("<%1").arg(name));
        return styles.mid(from, styles.indexOf(QStringLiteral("</%1>").arg(name), from) - from);
    };
    static const QRegularExpression xf(QStringLiteral("<xf [^>]*fontId=\"(\\d+)\""));
    QStringList fontIds;
    for (auto it = xf.globalMatch(section(QStringLiteral("cellXfs"))); it.hasNext();)
        fontIds << it.next().captured(1);
    // The self-closed form has to match too: a font without properties still takes up an index,
    // and here it adds an empty text to the list.
    static const QRegularExpression font(QStringLiteral("<font>(.*?)</font>|<font/>"));
    QStringList fonts;
    for (auto it = font.globalMatch(section(QStringLiteral("fonts"))); it.hasNext();)
        fonts << it.next().captured(1);
    const QString chosen = fonts.value(fontIds.value(cell.captured(1).toInt()).toInt());
    // Only a colour given as rgb counts. A font with a theme colour, or with none, comes out as
    // the default, an empty text.
    const auto colour = QRegularExpression(QStringLiteral("<color rgb=\"([0-9A-F]+)\"")).match(chosen);
    return colour.hasMatch() ? colour.captured(1) : QString();
}

} // namespace

// A cell the grid's handlers colour keeps its colour in the workbook; the others stay plain.
TEST(ZkfaReports, ExportKeepsTheColoursTheGridGivesItsTexts)
{
    QTemporaryDir dir;
    ReportGrid fixture(3);
    // The handler runs for each cell and must narrow its effect itself: record number and field
    // name together single out one cell. Record numbers start at 1, so record 2 stands in sheet
    // row 4, and the code column is B.
    fixture.grid.onGetCellParams.set([](ui::TColumnEh *column, ui::GridCellParams &params) {
        if (params.recNo == 2 && column->fieldName() == QLatin1String("vc_zqdm"))
            params.fontColor = Qt::red;
    });
    TRepExportExcel action;
    action.SetGrid(&fixture.grid);
    action.SetFilteredOnly(true);
    const QString path = dir.filePath(QStringLiteral("red.xlsx"));
    ASSERT_TRUE(action.ExportToFile(path));
    const QString sheet = QString::fromUtf8(zipEntry(path, "xl/worksheets/sheet1.xml"));
    const QString styles = QString::fromUtf8(zipEntry(path, "xl/styles.xml"));
    // Opaque red as ARGB: FF for alpha, FF for red, then 00 for green and blue.
    EXPECT_EQ(cellFontColour(sheet, styles, QStringLiteral("B4")), QStringLiteral("FFFF0000"));
    // The neighbours above, below and to the left stay in the default colour, so neither the whole
    // row nor the whole column was painted.
    EXPECT_EQ(cellFontColour(sheet, styles, QStringLiteral("B3")), QString());
    EXPECT_EQ(cellFontColour(sheet, styles, QStringLiteral("B5")), QString());
    EXPECT_EQ(cellFontColour(sheet, styles, QStringLiteral("A4")), QString());
}

// Triggers the export as a menu item would, in four situations: a chosen file that is opened
// afterwards, one that is only reported, a cancelled choice and a folder that does not exist.
TEST(ZkfaReports, InteractiveExportAsksForTheFileAndReportsFailures)
{
    QTemporaryDir dir;
    ReportGrid fixture(2);
    // The hook is not handed to the action; it works by being alive. savePath is the answer it
    // gives to the file question, and boxes collects the message boxes that would have appeared.
    RecordingHook hook;
    TRepExportExcel action;
    action.SetGrid(&fixture.grid);
    action.SetTitle(QStringLiteral("设置"));
    action.SetOpenAfterExport(true);
    hook.savePath = dir.filePath(QStringLiteral("chosen"));     // the suffix is added
    action.trigger();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("chosen.xlsx"))));
    EXPECT_TRUE(hook.boxes.isEmpty());

    // Not opened afterwards: the export says where it wrote.
    action.SetOpenAfterExport(false);
    action.trigger();
    ASSERT_EQ(hook.boxes.size(), 1);
    // Success and failure differ in their flags, 64 here and 48 for the failed write further down.
    EXPECT_EQ(hook.boxes[0].flags, 64);
    EXPECT_TRUE(hook.boxes[0].text.contains(QDir::toNativeSeparators(dir.filePath(QStringLiteral("chosen.xlsx")))))
        << hook.boxes[0].text.toStdString();
    // Emptied so that the next steps count only their own messages.
    hook.boxes.clear();

    hook.savePath.clear();                                     // cancelled: nothing happens
    action.trigger();
    EXPECT_TRUE(hook.boxes.isEmpty());

    // The missing folder makes the write fail after the choice was made, so unlike a cancelled
    // choice it has to end in a message.
    hook.savePath = dir.filePath(QStringLiteral("no/such/folder/x.xlsx"));
    action.trigger();
    ASSERT_EQ(hook.boxes.size(), 1);
    EXPECT_EQ(hook.boxes[0].caption, QStringLiteral("导出Excel"));
    EXPECT_EQ(hook.boxes[0].flags, 48);
    EXPECT_FALSE(hook.boxes[0].text.isEmpty());

    // Without a grid there is nothing to export: the call returns false. The error argument may be
    // left out.
    TRepExportExcel noGrid;
    EXPECT_FALSE(noGrid.ExportToFile(dir.filePath(QStringLiteral("y.xlsx"))));
}

// Covers both ways out of the print action: straight into a PDF file, and through trigger(), which
// shows a preview. The failing calls at the end must return false.
TEST(ZkfaReports, PrintsToPdfOverSeveralPagesAndPreviewsModally)
{
    QTemporaryDir dir;
    ReportGrid fixture(150);
    TRepPrintAction action;
    action.SetGrid(&fixture.grid);
    action.SetTitle(QStringLiteral("红利转投资频率设置"));
    action.SetFitPageWidth(true);
    const QString path = dir.filePath(QStringLiteral("out.pdf"));
    QString error;
    ASSERT_TRUE(action.PrintToPdf(path, &error)) << error.toStdString();
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // Read as raw bytes and searched as Latin-1, which maps each byte to one character, so the
    // binary parts of the file cannot upset the search.
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // The [^s] keeps out the /Pages node, the parent of the pages, which would otherwise be
    // counted as one more page.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page[^s]"));
    EXPECT_GE(QString::fromLatin1(bytes).count(page), 2);      // 150 rows need more than one page

    // The preview is a modal window of the hook.
    RecordingHook hook;
    action.trigger();
    // Comparing the whole list also proves that exactly one modal window was shown.
    EXPECT_EQ(hook.modals, QStringList{QStringLiteral("zkPrintPreview")});

    TRepPrintAction noGrid;
    EXPECT_FALSE(noGrid.PrintToPdf(dir.filePath(QStringLiteral("n.pdf")), &error));
    // Cleared because the call before may have left a text, which would let the last check pass
    // without the failing write having reported anything.
    error.clear();
    EXPECT_FALSE(action.PrintToPdf(dir.filePath(QStringLiteral("no/such/folder/x.pdf")), &error));
    EXPECT_FALSE(error.isEmpty());
}

// Reads the pages back as text, which catches what counting page objects cannot: headings missing
// from later pages, and rows lost or repeated at a page break.
TEST(ZkfaReports, EveryPrintedPageCarriesTheTitleAndTheColumnTitles)
{
    QTemporaryDir dir;
    ReportGrid fixture(150);
    TRepPrintAction action;
    action.SetGrid(&fixture.grid);
    action.SetTitle(QStringLiteral("红利转投资频率设置"));
    const QString path = dir.filePath(QStringLiteral("pages.pdf"));
    ASSERT_TRUE(action.PrintToPdf(path));
    const QStringList pages = pdfPages(path);
    ASSERT_GE(pages.size(), 2);
    QStringList codes;
    for (int i = 0; i < pages.size(); ++i) {
        EXPECT_TRUE(pages[i].contains(QStringLiteral("红利转投资频率设置"))) << "page " << i + 1;
        EXPECT_TRUE(pages[i].contains(QStringLiteral("证券代码"))) << "page " << i + 1;
        // Matches six digits that start with 0, which fits the codes 000001 to 000150. The rate
        // 1.2346 and the four-digit year have too few digits in a row to be mistaken for one.
        static const QRegularExpression code(QStringLiteral("\\b0\\d{5}\\b"));
        for (auto it = code.globalMatch(pages[i]); it.hasNext();)
            codes << it.next().captured(0);
    }
    // Every row once, in order, across the pages.
    ASSERT_EQ(codes.size(), 150);
    // first() and last() need a list that is not empty; the ASSERT on the size before them
    // guarantees it.
    EXPECT_EQ(codes.first(), QStringLiteral("000001"));
    EXPECT_EQ(codes.last(), QStringLiteral("000150"));
}

// Printed cells keep the text off their borders as the screen's do (2 pixels at 96 dpi, 1.5 pt
// on paper): a left-aligned code and a right-aligned rate each stand that far inside (the rate
// ran into the next cell's date).
TEST(ZkfaReports, PrintedTextKeepsTheScreensInsetFromTheCellBorders)
{
    QTemporaryDir dir;
    ReportGrid fixture(3);
    TRepPrintAction action;
    action.SetGrid(&fixture.grid);
    action.SetTitle(QStringLiteral("边距"));
    const QString path = dir.filePath(QStringLiteral("inset.pdf"));
    ASSERT_TRUE(action.PrintToPdf(path));
    const auto [width, words] = pdfFirstPageWords(path);
    ASSERT_GT(width, 0);
    // Gives the first word with exactly this text, or null. The pointer leads into words, so it is
    // valid only while that list exists unchanged.
    const auto find = [&words](const QString &text) -> const PdfWord * {
        for (const PdfWord &word : words)
            if (word.text == text)
                return &word;
        return nullptr;
    };
    constexpr double pointsPerPixel = 72.0 / 96.0;   // unfitted: the screen's size
    const PdfWord *codeTitle = find(QStringLiteral("证券代码"));
    const PdfWord *code = find(QStringLiteral("000001"));
    const PdfWord *dateTitle = find(QStringLiteral("转投时间"));
    const PdfWord *rate = find(QStringLiteral("1.2346"));
    // On a failure the message lists all words found on the page, which shows whether a text is
    // missing or was split differently.
    ASSERT_TRUE(codeTitle && code && dateTitle && rate) << [&words] {
        QStringList texts;
        for (const PdfWord &w : words)
            texts << w.text;
        return texts.join(u' ').toStdString();
    }();
    // Titles stand centred in their cells, which gives the cells' borders.
    const double codeLeft = (codeTitle->xMin + codeTitle->xMax) / 2 - 80 * pointsPerPixel / 2;
    // The date column follows the rate column, so its left border is the rate's right one. Its 140
    // pixels are 105 pt, so the border lies 52.5 pt left of the caption's centre. For the code
    // column it is 80 pixels, 60 pt and 30 pt.
    const double rateRight = (dateTitle->xMin + dateTitle->xMax) / 2 - 140 * pointsPerPixel / 2;
    // The expected inset is 2 * 0.75 = 1.5 pt. The bounds leave some play around it, while a text
    // that touches its border measures about 0 and fails.
    EXPECT_GE(code->xMin - codeLeft, 1.2);
    EXPECT_LE(code->xMin - codeLeft, 3.0);
    EXPECT_GE(rateRight - rate->xMax, 1.2);
    EXPECT_LE(rateRight - rate->xMax, 3.0);
}

// The same wide grid is printed twice. Fitted, each word has to end within the page; unfitted, the
// caption of the last column must not.
TEST(ZkfaReports, FitToPageWidthKeepsWideColumnsOnThePage)
{
    QTemporaryDir dir;
    ReportGrid fixture(3);
    for (ui::TColumnEh *column : fixture.grid.visibleColumns())
        column->setWidth(400);                  // 1600 pixels: twice an A4 page
    struct Case { bool fit; bool lastTitleOnPage; };
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        TRepPrintAction action;
        action.SetGrid(&fixture.grid);
        action.SetTitle(QStringLiteral("宽表"));
        action.SetFitPageWidth(c.fit);
        const QString path = dir.filePath(QStringLiteral("fit%1.pdf").arg(c.fit));
        ASSERT_TRUE(action.PrintToPdf(path));
        const auto [width, words] = pdfFirstPageWords(path);
        ASSERT_GT(width, 0);
        // Starts as false, so a caption that is missing from the page altogether counts the same
        // as one that runs past the right edge.
        bool lastTitleOnPage = false;
        for (const PdfWord &word : words) {
            if (word.text == QStringLiteral("转投时间"))
                lastTitleOnPage = word.xMax <= width;
            // Checked only when fitted, since the unfitted print is expected to run over the edge.
            if (c.fit) {
                EXPECT_LE(word.xMax, width) << word.text.toStdString();
            }
        }
        EXPECT_EQ(lastTitleOnPage, c.lastTitleOnPage) << "fit " << c.fit;
    }
}

// The list screen's grid is wider than a portrait page: fitted, it goes on a landscape page and
// each text stays inside its cell, as on the screen.
TEST(ZkfaReports, AFittedWideGridKeepsEachTextInItsCell)
{
    QTemporaryDir dir;
    ReportGrid fixture(3);
    fixture.grid.moveColumn(4, 3);                           // 证券代码 right before 转投时间
    const std::vector<ui::TColumnEh *> columns = fixture.grid.visibleColumns();
    // The code column is measured with the grid's own font, so it is as narrow as the text allows
    // whatever font the machine has. The three other columns take 1080 pixels, or 810 pt, more
    // than the 595 pt of an upright A4 page.
    const QFontMetrics metrics(fixture.grid.font());
    for (ui::TColumnEh *column : columns)
        column->setWidth(column->fieldName() == QLatin1String("vc_zqdm")
                             ? metrics.horizontalAdvance(QStringLiteral("000001")) + 8   // just fits on screen
                             : 360);
    TRepPrintAction action;
    action.SetGrid(&fixture.grid);
    action.SetTitle(QStringLiteral("宽表"));
    action.SetFitPageWidth(true);
    const QString path = dir.filePath(QStringLiteral("wide.pdf"));
    ASSERT_TRUE(action.PrintToPdf(path));
    double height = 0;
    const auto [width, words] = pdfFirstPageWords(path, &height);
    EXPECT_GT(width, height) << "landscape";
    int rows = 0;
    for (const PdfWord &code : words) {
        // The codes of the three records, 000001 to 000003, share this beginning; captions, rates
        // and dates do not.
        if (!code.text.startsWith(QLatin1String("00000")))
            continue;
        ++rows;
        // The date is the next text to the right on the same line.
        const PdfWord *next = nullptr;
        // Same line means a top edge less than 1 pt apart. Among the words further right the one
        // with the smallest xMin wins, whatever order pdftotext lists them in.
        for (const PdfWord &word : words)
            if (std::abs(word.yMin - code.yMin) < 1 && word.xMin > code.xMin && (!next || word.xMin < next->xMin))
                next = &word;
        ASSERT_NE(next, nullptr);
        EXPECT_LT(code.xMax, next->xMin) << code.text.toStdString() << " runs into " << next->text.toStdString();
    }
    // Without this count the test would pass even if no code had been found and the loop had
    // compared nothing.
    EXPECT_EQ(rows, 3);
}
