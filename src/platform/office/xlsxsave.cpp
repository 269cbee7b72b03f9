/*
 * Writes the model as an .xlsx file through libxlsxwriter. A unique temporary name is reserved
 * beside the target, the workbook is filled sheet by sheet, closing it writes the file, and a
 * rename puts it in the target's place. A failure on the way removes the temporary and leaves the
 * target as it was.
 */
#include <cerrno>
#include <cstdio>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include "fileerrors.h"
#include "serialdates.h"
#include "workbookmodel_p.h"

namespace office {

bool saveXlsx(const ModelWorkbook &book, const QString &path, QString *error)
{
    // libxlsxwriter writes the file in place; a sibling temporary keeps the old file whole until
    // the new one is complete.
    QString temp;
    {
        // The same directory also means the same file system, which rename() needs. The reserved
        // file must outlive this block to hold its name, hence no auto-removal; leaving the block
        // closes it before the library opens it.
        QTemporaryFile reserve(QFileInfo(path).absoluteDir().filePath(QStringLiteral(".xlsx-XXXXXX")));
        reserve.setAutoRemove(false);
        errno = 0;
        if (!reserve.open()) {
            *error = writeErrorText(path, errno);
            return false;
        }
        temp = reserve.fileName();
    }
    errno = 0;
    lxw_workbook *wb = workbook_new(QFile::encodeName(temp).constData());
    if (!wb) {
        // Saved first, because removing the temporary may change errno.
        const int cause = errno;
        QFile::remove(temp);
        *error = writeErrorText(path, cause);
        return false;
    }
    // One format per distinct text for the whole workbook, so a thousand "yyyy-mm-dd" cells share
    // one. The workbook owns them and frees them on closing.
    QHash<QString, lxw_format *> formats;
    for (const ModelSheet &sheet : book.sheets) {
        lxw_worksheet *ws = workbook_add_worksheet(wb, sheet.name.toUtf8().constData());
        if (!ws) {
            // Closing is what frees the workbook, but it also writes the file, so the removal
            // comes after it.
            workbook_close(wb);
            QFile::remove(temp);
            *error = QStringLiteral("工作表名称“%1”无效").arg(sheet.name);
            return false;
        }
        for (const auto &[key, cell] : sheet.cells) {
            // Key 131075 is 2 << 16 | 3: row 2, column 3.
            const auto row = lxw_row_t(ModelSheet::row(key));
            const auto col = lxw_col_t(ModelSheet::col(key));
            const CellValue &v = cell.value;
            switch (v.type) {
            case CellType::Number:
                worksheet_write_number(ws, row, col, v.number, nullptr);
                break;
            case CellType::Date: {
                // A reference to the map's slot, null on first use, so the new format is stored by
                // the assignment below.
                lxw_format *&f = formats[cell.format];
                if (!f) {
                    f = workbook_add_format(wb);
                    format_set_num_format(f, cell.format.toUtf8().constData());
                }
                worksheet_write_number(ws, row, col, oleDateToExcelSerial(v.number), f);
                break;
            }
            case CellType::Text:
            case CellType::Error: // no error literal in the writer: the text stands in
                worksheet_write_string(ws, row, col, v.text.toUtf8().constData(), nullptr);
                break;
            case CellType::Bool:
                worksheet_write_boolean(ws, row, col, v.boolean, nullptr);
                break;
            case CellType::Empty:
                break;
            }
        }
    }
    // libxlsxwriter's own texts are English; the system's error number tells the cause.
    errno = 0;
    const lxw_error rc = workbook_close(wb);
    // The library puts the file together on closing, so a full disk shows up here.
    if (rc != LXW_NO_ERROR) {
        const int cause = errno;
        QFile::remove(temp);
        *error = writeErrorText(path, cause);
        return false;
    }
    // On POSIX this replaces an existing target in one step.
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0) {
        const int cause = errno;
        QFile::remove(temp);
        *error = writeErrorText(path, cause);
        return false;
    }
    return true;
}

} // namespace office
