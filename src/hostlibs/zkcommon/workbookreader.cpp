/*
 * Reads a range of a workbook into a recordset. The query is parsed and the file checked first;
 * then the file's content picks the reader, which streams its cells into a RecordsetBuilder, and
 * take() gives the result. A failure gives null and a text for the operator, and standard
 * exceptions from the steps between are turned into such texts here.
 */
#include "zkcommon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "data/dataerror.h"

#include "fileformat.h"
#include "office/xlsreader.h"
#include "recordsetbuilder.h"
#include "workbookquery.h"
#include "xlsxreader.h"
#include "ziparchive.h"

namespace zkcommon {

namespace {

// The .xls format ends at row 65536 and column IV.
constexpr int kMaxXlsRow = 65535;
constexpr int kMaxXlsCol = 255;

// A zip that libzip cannot open as one (no central directory): a workbook cut short, most often.
bool isCutZip(const QString &path)
{
    // The file is opened a second time just for this flag, so the opening's own error text is not
    // asked for.
    bool notZip = false;
    return !ZipArchive::openFile(path, nullptr, &notZip) && notZip;
}

std::unique_ptr<data::Recordset> fail(QString *error, const QString &path, const QString &reason)
{
    if (error)
        *error = QStringLiteral("无法读取 Excel 文件“%1”：%2").arg(QDir::toNativeSeparators(path), reason);
    return nullptr;
}

} // namespace

std::unique_ptr<data::Recordset> readWorkbook(const QString &query, const QString &path, bool header,
                                              QString *error)
{
    try {
        QString reason;
        const auto parsed = parseWorkbookQuery(query, &reason);
        if (!parsed)
            return fail(error, path, reason);
        const QFileInfo info(path);
        if (!info.exists())
            return fail(error, path, QStringLiteral("文件不存在"));
        if (!info.isFile())
            return fail(error, path, QStringLiteral("不是文件"));
        if (!info.isReadable())
            return fail(error, path, QStringLiteral("没有读取权限"));

        // A copy, because the .xls branch narrows it to that format's limits.
        office::SheetRange range = parsed->range;
        const FileFormat format = fileFormatOf(path);
        switch (format) {
        case FileFormat::Xlsx: {
            RecordsetBuilder builder(range, header);
            if (XlsxReader::read(path, parsed->sheet, range, builder, &reason))
                return builder.take();
            // Asked only after a failed read; the answer replaces the reader's reason with one the
            // operator can act on.
            if (isCutZip(path))
                reason = QStringLiteral("工作簿已损坏（文件不完整，可能被截断）");
            break;
        }
        case FileFormat::Xls: {
            // A range that starts outside the sheet is refused, one that merely ends outside is
            // cut: A70000:B80000 fails, while A1:B70000 is read as A1:B65536.
            if (range.firstRow > kMaxXlsRow || range.firstCol > kMaxXlsCol)
                return fail(error, path, QStringLiteral("区域超出 .xls 工作表的范围（最多 65536 行、256 列）"));
            range.lastRow = std::min(range.lastRow, kMaxXlsRow);
            range.lastCol = std::min(range.lastCol, kMaxXlsCol);
            // Built after the cut, since the builder keeps its own copy of the range.
            RecordsetBuilder builder(range, header);
            if (office::XlsReader::read(path, parsed->sheet, range, builder, &reason))
                return builder.take();
            // The .xls reader's texts already name the file, as fail() does.
            if (error)
                *error = reason;
            return nullptr;
        }
        default:
            reason = notReadableText(format);
            break;
        }
        if (reason.isEmpty())
            reason = QStringLiteral("工作簿已损坏");
        return fail(error, path, reason);
    } catch (const data::DataError &e) {
        return fail(error, path, e.message());
    } catch (const std::bad_alloc &) {
        // std::bad_alloc is itself a std::exception, so this handler has to stand before the
        // general one.
        return fail(error, path, QStringLiteral("内存不足"));
    } catch (const std::exception &) {
        // A library's own text is English and means nothing to the operator.
        return fail(error, path, QStringLiteral("读取时出现内部错误"));
    }
}

} // namespace zkcommon
