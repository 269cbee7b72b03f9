/*
 * Writes the imported rows to a new workbook, with problem rows in red and their messages in an
 * added column at the right. annotatedCopyPath finds a free name beside the source;
 * writeAnnotatedCopy gathers the messages by sheet row, copies the rows through writeCell and
 * creates the file on closing the workbook. It moves the cursor of the recordset it is given and
 * leaves it at the end.
 */
#include "import/annotatedcopy.h"

#include <cerrno>
#include <map>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>

#include "data/recordset.h"
#include "office/fileerrors.h"

namespace zkimport {

namespace {

// Excel's own light red fill and dark red text of a "bad" cell.
constexpr lxw_color_t kProblemFill = 0xFFC7CE;
constexpr lxw_color_t kProblemText = 0x9C0006;

void writeCell(lxw_worksheet *sheet, int row, int column, const data::Variant &value, lxw_format *format,
               lxw_format *dateFormat)
{
    using data::VarType;
    const auto r = lxw_row_t(row);
    const auto c = lxw_col_t(column);
    switch (value.type()) {
    case VarType::Int:
    case VarType::Float:
    case VarType::Decimal:
        worksheet_write_number(sheet, r, c, value.toDouble(), format);
        break;
    case VarType::Bool:
        worksheet_write_boolean(sheet, r, c, value.toBool(), format);
        break;
    // OLE and Excel day numbers agree from March 1900 on, so the number is written as it is and
    // the format makes it a date: 43831 shows as 2020/1/1.
    case VarType::Date:
        worksheet_write_number(sheet, r, c, value.toOleDate(), dateFormat);
        break;
    case VarType::Text:
        worksheet_write_string(sheet, r, c, value.toString().toUtf8().constData(), format);
        break;
    default:
        // An empty cell is written just to carry the fill, so a problem row is coloured across all
        // its fields.
        if (format)
            worksheet_write_blank(sheet, r, c, format);
        break;
    }
}

} // namespace

QString annotatedCopyPath(const QString &workbook)
{
    const QFileInfo info(workbook);
    const QString base = info.completeBaseName() + QStringLiteral("_检查结果");
    QString path = info.dir().filePath(base + QStringLiteral(".xlsx"));
    // For a workbook named a.xlsx the first try is a_检查结果.xlsx and the next a_检查结果 (2).xlsx, going
    // on until a name is free.
    for (int n = 2; QFileInfo::exists(path) || QFileInfo(path) == info; ++n)
        path = info.dir().filePath(QStringLiteral("%1 (%2).xlsx").arg(base).arg(n));
    return path;
}

bool writeAnnotatedCopy(const QString &path, data::Recordset &rows, const std::vector<ImportProblem> &problems,
                        QString *error)
{
    std::map<int, QString> messages;   // by 1-based sheet row
    for (const ImportProblem &p : problems) {
        QString &text = messages[p.row];
        text += (text.isEmpty() ? QString() : QStringLiteral("；")) + p.message;
    }
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook *book = workbook_new(file.constData());
    if (!book) {
        if (error)
            *error = QStringLiteral("无法创建文件%1").arg(path);
        return false;
    }
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    lxw_format *date = workbook_add_format(book);
    format_set_num_format(date, "yyyy/m/d");
    lxw_format *bad = workbook_add_format(book);
    format_set_bg_color(bad, kProblemFill);
    format_set_font_color(bad, kProblemText);
    lxw_format *badDate = workbook_add_format(book);
    format_set_bg_color(badDate, kProblemFill);
    format_set_font_color(badDate, kProblemText);
    format_set_num_format(badDate, "yyyy/m/d");
    lxw_format *head = workbook_add_format(book);
    format_set_bold(head);

    const int fields = rows.fieldCount();
    // The messages stand right after the data but never left of column G: 4 fields give index 6, 9
    // fields give index 9.
    const int messageColumn = std::max(fields, 6);
    int row = 0;
    for (rows.moveFirst(); !rows.eof(); rows.moveNext(), ++row) {
        // row counts from 0 and the map from 1, so a problem in sheet row 5 is found at row 4.
        const auto message = messages.find(row + 1);
        const bool problem = message != messages.end();
        for (int f = 0; f < fields; ++f)
            writeCell(sheet, row, f, rows.value(f), problem ? bad : nullptr, problem ? badDate : date);
        if (row == 0)
            worksheet_write_string(sheet, 0, lxw_col_t(messageColumn), "错误信息", head);
        else if (problem)
            worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(messageColumn),
                                   message->second.toUtf8().constData(), bad);
    }
    worksheet_set_column(sheet, lxw_col_t(messageColumn), lxw_col_t(messageColumn), 80, nullptr);
    // The writer's own texts are English; the system's error number tells the cause.
    errno = 0;
    // The file is written here, so a path that cannot be written shows up at this point; the call
    // also frees the workbook and its formats.
    const lxw_error rc = workbook_close(book);
    if (rc != LXW_NO_ERROR) {
        if (error)
            *error = office::writeErrorText(path, errno);
        return false;
    }
    return true;
}

} // namespace zkimport
