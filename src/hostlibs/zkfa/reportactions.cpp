/*
 * Exports a data grid to an .xlsx workbook and prints it, in a preview or to PDF. Both actions
 * keep the grid as a plain widget and cast it at each run, so SetGrid has to come first. Columns
 * and rows come from visibleColumns and forEachRow; the two outputs differ only in how they draw
 * them. The interactive methods ask the operator and show messages, while ExportToFile and
 * PrintToPdf ask nothing and return false with a text.
 */
#include "zkfa/reportactions.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>

#include <xlsxwriter.h>

#include "office/fileerrors.h"
#include "ui/grid/dbgrideh.h"
#include "zkfa/gridrows.h"
#include "zklib/interactionhook.h"
#include "zklib/msgbox.h"

namespace {

// qobject_cast answers null for a null pointer as for another kind of widget, so one test of the
// result covers a grid that was not set, one already destroyed (the QPointer is null then) and a
// wrong widget.
ui::TDBGridEh *asGrid(QWidget *widget)
{
    return qobject_cast<ui::TDBGridEh *>(widget);
}

// Excel refuses sheet names over 31 characters or with []:*?/\ in them.
QString sheetNameFor(const QString &wanted)
{
    static const QRegularExpression forbidden(QStringLiteral("[\\[\\]:*?/\\\\]"));
    QString name = wanted;
    // Each forbidden character becomes one underscore, so "A/B" gives "A_B". Trimming comes before
    // the cut, so leading blanks do not use up the 31 characters.
    name.replace(forbidden, QStringLiteral("_"));
    name = name.trimmed().left(31);
    return name.isEmpty() ? QStringLiteral("Sheet1") : name;
}

lxw_format_alignments excelAlignment(ui::TColumnAlignment alignment)
{
    switch (alignment) {
    case ui::TColumnAlignment::Right: return LXW_ALIGN_RIGHT;
    case ui::TColumnAlignment::Center: return LXW_ALIGN_CENTER;
    default: return LXW_ALIGN_LEFT;
    }
}

Qt::Alignment qtAlignment(ui::TColumnAlignment alignment)
{
    switch (alignment) {
    case ui::TColumnAlignment::Right: return Qt::AlignRight;
    case ui::TColumnAlignment::Center: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
    }
}

} // namespace

TRepExportExcel::TRepExportExcel(QObject *owner) : ui::TAction(owner)
{
    setObjectName(QStringLiteral("actExportExcel"));
    SetCaption(QStringLiteral("导出Excel"));
    SetOnExecute([this](ui::TAction *) { ExportInteractive(); });
}

void TRepExportExcel::SetGrid(QWidget *grid)
{
    m_grid = grid;
}

void TRepExportExcel::SetTitle(const QString &title)
{
    m_title = title;
}

void TRepExportExcel::SetSheetName(const QString &name)
{
    m_sheetName = name;
}

void TRepExportExcel::SetOpenAfterExport(bool on)
{
    m_openAfter = on;
}

void TRepExportExcel::SetFilteredOnly(bool on)
{
    m_filteredOnly = on;
}

void TRepExportExcel::ExportInteractive()
{
    const QString caption = QStringLiteral("导出Excel");
    // Tested before the save dialog, so nobody picks a file for an export that cannot run.
    if (!asGrid(m_grid)) {
        zkMsgBox(QStringLiteral("没有可导出的表格"), caption, zk::MbIconWarning);
        return;
    }
    const QString suggested = (m_title.isEmpty() ? QStringLiteral("导出") : m_title) + QStringLiteral(".xlsx");
    QString path = zk::getSaveFileName(m_grid ? m_grid->window() : nullptr, QStringLiteral("导出到Excel"), suggested,
                                       QStringLiteral("Excel 工作簿 (*.xlsx)"));
    if (path.isEmpty())
        return;
    // "report" becomes "report.xlsx" and "report.xls" becomes "report.xls.xlsx", while
    // "REPORT.XLSX" stays as typed.
    if (QFileInfo(path).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) != 0)
        path += QStringLiteral(".xlsx");
    QString error;
    if (!ExportToFile(path, &error)) {
        zkMsgBox(error, caption, zk::MbIconWarning);
        return;
    }
    if (m_openAfter)
        zk::openDocument(path);
    else
        zkMsgBox(m_grid->window(), QStringLiteral("已导出到：\n%1").arg(QDir::toNativeSeparators(path)), caption,
                 zk::MbIconInformation);
}

bool TRepExportExcel::ExportToFile(const QString &fileName, QString *error) const
{
    // Lets a failure be reported and returned in one statement; the caller may pass no error
    // pointer.
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    const ui::TDBGridEh *grid = asGrid(m_grid);
    if (!grid)
        return fail(QStringLiteral("没有可导出的表格"));
    const std::vector<zkfa::report::Column> columns = zkfa::report::visibleColumns(*grid);
    if (columns.empty())
        return fail(QStringLiteral("表格没有可见的列"));

    const QByteArray path = QFile::encodeName(fileName);
    errno = 0;
    // This sets the book up in memory; the file itself is written by workbook_close, which also
    // frees the book and its formats. A return added between the two calls would leak the book and
    // write nothing.
    lxw_workbook *book = workbook_new(path.constData());
    if (!book)
        return fail(office::writeErrorText(fileName, errno));
    const QByteArray sheetName = sheetNameFor(m_sheetName.isEmpty() ? m_title : m_sheetName).toUtf8();
    lxw_worksheet *sheet = workbook_add_worksheet(book, sheetName.constData());

    lxw_format *titleFormat = workbook_add_format(book);
    format_set_bold(titleFormat);
    format_set_font_size(titleFormat, 14);
    format_set_align(titleFormat, LXW_ALIGN_CENTER);
    format_set_align(titleFormat, LXW_ALIGN_VERTICAL_CENTER);
    lxw_format *headFormat = workbook_add_format(book);
    format_set_bold(headFormat);
    format_set_border(headFormat, LXW_BORDER_THIN);
    format_set_align(headFormat, LXW_ALIGN_CENTER);
    format_set_bg_color(headFormat, 0xE0E0E0);
    // One text, number and date format for each column, with the column's alignment.
    struct ColumnFormats
    {
        lxw_format *text, *number, *date, *dateTime;
        std::map<QRgb, lxw_format *> coloured;   // texts in the colour the grid gives them
    };
    std::vector<ColumnFormats> formats;
    for (const auto &column : columns) {
        ColumnFormats f{};
        // Walks the addresses of the four pointers, so border and alignment are set in one place
        // and only the number formats differ below.
        for (lxw_format **slot : {&f.text, &f.number, &f.date, &f.dateTime}) {
            *slot = workbook_add_format(book);
            format_set_border(*slot, LXW_BORDER_THIN);
            format_set_align(*slot, uint8_t(excelAlignment(column.alignment)));
        }
        format_set_num_format(f.number, "General");
        format_set_num_format(f.date, "yyyy-mm-dd");
        format_set_num_format(f.dateTime, "yyyy-mm-dd hh:mm:ss");
        // Copies pointers only: the book owns the formats. The colour map is still empty here and
        // fills while rows are written.
        formats.push_back(f);
    }

    const QByteArray title = m_title.toUtf8();
    // Cannot wrap below zero, as an empty column list has returned above. The writer refuses to
    // merge a single cell, so a grid with one column gets its title as a plain cell.
    const auto lastCol = lxw_col_t(columns.size() - 1);
    if (lastCol > 0)
        worksheet_merge_range(sheet, 0, 0, 0, lastCol, title.constData(), titleFormat);
    else
        worksheet_write_string(sheet, 0, 0, title.constData(), titleFormat);
    worksheet_set_row_pixels(sheet, 0, 28, nullptr);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        worksheet_set_column_pixels(sheet, lxw_col_t(c), lxw_col_t(c), std::max<uint32_t>(8, uint32_t(columns[c].width)),
                                    nullptr);
        worksheet_write_string(sheet, 1, lxw_col_t(c), columns[c].title.toUtf8().constData(), headFormat);
    }

    // Row 0 holds the title and row 1 the column titles.
    lxw_row_t row = 2;
    bool overflow = false;
    zkfa::report::forEachRow(*grid, columns, m_filteredOnly, [&](const std::vector<zkfa::report::Cell> &cells) {
        // Rows count from 0, so the last usable index is LXW_ROW_MAX - 1. Returning skips just
        // this row, but row no longer advances, so the later ones are skipped too.
        if (row >= LXW_ROW_MAX) {
            overflow = true;
            return;
        }
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const zkfa::report::Cell &cell = cells[c];
            const auto col = lxw_col_t(c);
            lxw_format *textFormat = formats[c].text;
            if (cell.fontColor.isValid()) {
                // The reference points into the map: a colour seen for the first time inserts a
                // null slot, which is filled below. A thousand red texts in one column thus share
                // one format, while red in another column gets its own because the alignment may
                // differ.
                lxw_format *&coloured = formats[c].coloured[cell.fontColor.rgb()];
                if (!coloured) {
                    coloured = workbook_add_format(book);
                    format_set_border(coloured, LXW_BORDER_THIN);
                    format_set_align(coloured, uint8_t(excelAlignment(columns[c].alignment)));
                    // Drops the alpha byte, as the writer takes plain RGB: 0xFFFF0000 becomes
                    // 0xFF0000.
                    format_set_font_color(coloured, lxw_color_t(cell.fontColor.rgb() & 0xFFFFFF));
                }
                textFormat = coloured;
            }
            switch (cell.kind) {
            case zkfa::report::CellKind::Number:
                worksheet_write_number(sheet, row, col, cell.number, formats[c].number);
                break;
            case zkfa::report::CellKind::Date:
                // Excel keeps a date as a count of days with the time as the fraction, and only
                // the format makes it look like one: 45000.5 shows as 2023-03-15 12:00:00.
                worksheet_write_number(sheet, row, col, cell.number, cell.hasTime ? formats[c].dateTime : formats[c].date);
                break;
            case zkfa::report::CellKind::Text:
                // A blank cell still carries its format, so the border has no gaps.
                if (cell.text.isEmpty())
                    worksheet_write_blank(sheet, row, col, textFormat);
                else
                    worksheet_write_string(sheet, row, col, cell.text.toUtf8().constData(), textFormat);
                break;
            }
        }
        ++row;
    });
    // The writer's own texts are English; the system's error number tells the cause.
    errno = 0;
    const lxw_error closed = workbook_close(book);
    if (closed != LXW_NO_ERROR)
        return fail(office::writeErrorText(fileName, errno));
    // The file is already written with the rows that fit. The result is false all the same, so
    // ExportInteractive shows this text and does not open the file. The 2 taken off are the title
    // rows.
    if (overflow)
        return fail(QStringLiteral("数据超过工作表的最大行数，只导出了前%1行").arg(LXW_ROW_MAX - 2));
    return true;
}

namespace {

int gridWidth(const std::vector<zkfa::report::Column> &columns)
{
    int total = 0;
    for (const auto &column : columns)
        total += column.width;
    return total;
}

// A grid that fits the page by scaling goes on a landscape page when it is wider than the
// portrait one, so that it is scaled down less.
void orientForWidth(QPrinter &printer, const ui::TDBGridEh &grid)
{
    // Works on a copy set to portrait, so the comparison does not depend on how the printer is
    // turned now.
    QPageLayout layout = printer.pageLayout();
    layout.setOrientation(QPageLayout::Portrait);
    // Points are 1/72 inch and screen pixels 1/96 inch: a printable width of 540 points is 720
    // pixels, so a grid of 800 goes on landscape.
    const double portraitPixels = layout.paintRect(QPageLayout::Point).width() * 96.0 / 72.0;
    if (gridWidth(zkfa::report::visibleColumns(grid)) > portraitPixels)
        printer.setPageOrientation(QPageLayout::Landscape);
}

// Lays the grid out on pages: the title on every page, then the column titles, then rows.
// False when the printer cannot be opened (an unwritable PDF path, for one).
bool renderGrid(QPrinter &printer, const ui::TDBGridEh &grid, const QString &title, bool fitWidth)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const std::vector<zkfa::report::Column> columns = zkfa::report::visibleColumns(grid);
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    // The painter's origin is the corner of the printable area, not of the sheet, so only the size
    // is taken from the page.
    const QRectF area(0, 0, page.width(), page.height());
    // Widths are screen pixels; the printer has its own resolution.
    const double natural = printer.resolution() / 96.0;
    // Device units for one screen pixel: 12.5 at 1200 dpi. Fitting replaces it and may also
    // enlarge a narrow grid.
    double scale = natural;
    const int total = gridWidth(columns);
    if (fitWidth && total > 0)
        scale = area.width() / total;
    // Columns scaled down take their texts with them, or each would run into the next cell.
    const double textScale = std::min(1.0, scale / natural);
    // The grid keeps texts this many screen pixels off the cell borders; so does the paper.
    constexpr double kCellInset = 2;
    const double inset = kCellInset * scale;

    QFont titleFont = grid.font();
    titleFont.setPointSizeF(14);
    titleFont.setBold(true);
    QFont bodyFont = grid.font();
    bodyFont.setPointSizeF(9 * textScale);
    // Copied after the size is set, so the column titles shrink with the body.
    QFont headFont = bodyFont;
    headFont.setBold(true);
    painter.setFont(bodyFont);
    // Measured against the printer, which gives device units like the widths; screen metrics would
    // make the rows far too low.
    const double rowHeight = QFontMetricsF(bodyFont, &printer).height() * 1.6;
    const double titleHeight = QFontMetricsF(titleFont, &printer).height() * 2.0;

    double y = 0;
    int pageNumber = 0;
    // Leaves y under the column titles and the body font selected, which the row callback relies
    // on. The first call adds no page, since painter.begin has already opened one.
    const auto startPage = [&] {
        if (pageNumber++ > 0)
            printer.newPage();
        painter.setFont(titleFont);
        painter.drawText(QRectF(area.left(), 0, area.width(), titleHeight), Qt::AlignCenter, title);
        y = titleHeight;
        painter.setFont(headFont);
        double x = 0;
        for (const auto &column : columns) {
            const QRectF cell(x, y, column.width * scale, rowHeight);
            painter.fillRect(cell, QColor(224, 224, 224));
            painter.drawRect(cell);
            painter.drawText(cell.adjusted(inset, 0, -inset, 0), Qt::AlignCenter | Qt::TextSingleLine, column.title);
            x += cell.width();
        }
        y += rowHeight;
        painter.setFont(bodyFont);
    };
    // Called before the rows, so a grid without rows still prints its titles.
    startPage();
    // The true asks for the rows under the filter only, the choice the export leaves to
    // m_filteredOnly.
    zkfa::report::forEachRow(grid, columns, true, [&](const std::vector<zkfa::report::Cell> &cells) {
        // Tested before drawing, so a row is not split: with a height of 1000, y at 960 and rows
        // of 50, it moves to a new page.
        if (y + rowHeight > area.height())
            startPage();
        double x = 0;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const QRectF cell(x, y, columns[c].width * scale, rowHeight);
            painter.drawRect(cell);
            painter.drawText(cell.adjusted(inset, 0, -inset, 0),
                             int(qtAlignment(columns[c].alignment) | Qt::AlignVCenter | Qt::TextSingleLine),
                             cells[c].text);
            x += cell.width();
        }
        y += rowHeight;
    });
    return painter.end();
}

} // namespace

TRepPrintAction::TRepPrintAction(QObject *owner) : ui::TAction(owner)
{
    setObjectName(QStringLiteral("actReportPrint"));
    SetCaption(QStringLiteral("打印"));
    SetOnExecute([this](ui::TAction *) { PrintInteractive(); });
}

void TRepPrintAction::SetGrid(QWidget *grid)
{
    m_grid = grid;
}

void TRepPrintAction::SetTitle(const QString &title)
{
    m_title = title;
}

void TRepPrintAction::SetFitPageWidth(bool on)
{
    m_fitWidth = on;
}

void TRepPrintAction::PrintInteractive()
{
    const ui::TDBGridEh *grid = asGrid(m_grid);
    if (!grid) {
        zkMsgBox(QStringLiteral("没有可打印的表格"), QStringLiteral("打印"), zk::MbIconWarning);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(m_title);
    // Has to come before the preview is built on this printer, so that its first layout has the
    // right orientation.
    if (m_fitWidth)
        orientForWidth(printer, *grid);
    QPrintPreviewDialog preview(&printer, m_grid->window());
    preview.setObjectName(QStringLiteral("zkPrintPreview"));
    preview.setWindowTitle(m_title.isEmpty() ? QStringLiteral("打印预览") : m_title);
    // The preview asks for its pages again when its settings change. renderGrid reads the layout
    // from the target each time, so widths and page breaks follow.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [this, grid](QPrinter *target) { renderGrid(*target, *grid, m_title, m_fitWidth); });
    zk::execModal(&preview);
}

// Draws through the same renderGrid as the preview, so both share one layout. The output file must
// be set before that call, because painter.begin opens it.
bool TRepPrintAction::PrintToPdf(const QString &fileName, QString *error) const
{
    const ui::TDBGridEh *grid = asGrid(m_grid);
    if (!grid) {
        if (error)
            *error = QStringLiteral("没有可打印的表格");
        return false;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(fileName);
    printer.setDocName(m_title);
    if (m_fitWidth)
        orientForWidth(printer, *grid);
    // A file left from an earlier run must not pass for this one.
    if (!renderGrid(printer, *grid, m_title, m_fitWidth) || !QFileInfo(fileName).isFile()
        || QFileInfo(fileName).size() == 0) {
        if (error)
            *error = QStringLiteral("无法写入文件：%1").arg(fileName);
        return false;
    }
    return true;
}
