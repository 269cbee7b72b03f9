/*
 * Runs a query against a workbook file and returns the result as a recordset, or null with a
 * message for the operator. The query is parsed first, then the file is checked and its kind
 * judged from its content. The matching reader streams cells into a RecordsetBuilder, whose result
 * is taken only if the reader succeeds. Failures gather a reason on the way down, and encryption
 * is tested last because it explains a failure better than the reader's own text.
 */
#include "zkcommon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "data/dataerror.h"

#include "office/compoundfile.h"
#include "office/xlsreader.h"
#include "recordsetbuilder.h"
#include "workbookquery.h"
#include "xlsxreader.h"

namespace zkcommon {

namespace {

// The .xls format ends at row 65536 and column IV.
constexpr int kMaxXlsRow = 65535;
constexpr int kMaxXlsCol = 255;

enum class FileKind { Xlsx, Xls, Other };

// Goes by the leading bytes and not by the file extension, so a renamed workbook is still
// recognised. The second signature is that of a zip archive without entries; it counts as Xlsx
// too, which leaves the explanation to XlsxReader. A file that cannot be opened is Other.
FileKind kindOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return FileKind::Other;
    const QByteArray head = file.read(4);
    if (head == QByteArrayLiteral("PK\x03\x04") || head == QByteArrayLiteral("PK\x05\x06"))
        return FileKind::Xlsx;
    return office::XlsReader::looksLikeXls(path) ? FileKind::Xls : FileKind::Other;
}

// OOXML with a password is a compound file holding an "EncryptedPackage" stream instead of
// the zip. Asked only after a failure, to say why.
bool isEncryptedPackage(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(8);
    if (!office::CompoundFileReader::hasSignature(head))
        return false;
    // The signature check has consumed the first 8 bytes; the compound file reader needs the whole
    // file.
    file.seek(0);
    const QByteArray bytes = file.readAll();
    office::CompoundFileReader reader;
    QString ignored;
    return reader.open(bytes, &ignored) && reader.hasStream(QStringLiteral("EncryptedPackage"));
}

// Returns null so that callers can report and leave in one statement; error may be null.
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

        // A copy, because the .xls branch narrows it.
        office::SheetRange range = parsed->range;
        switch (kindOf(path)) {
        case FileKind::Xlsx: {
            // The builder lives only in this branch, so cells received before a failure are
            // dropped with it and no partial recordset gets out.
            RecordsetBuilder builder(range, header);
            if (XlsxReader::read(path, parsed->sheet, range, builder, &reason))
                return builder.take();
            break;
        }
        case FileKind::Xls: {
            // A range that starts outside the .xls grid is an error, while one that merely ends
            // outside is cut: a whole-sheet query goes from last row 1048575 to 65535.
            if (range.firstRow > kMaxXlsRow || range.firstCol > kMaxXlsCol)
                return fail(error, path, QStringLiteral("区域超出 .xls 工作表的范围（最多 65536 行、256 列）"));
            range.lastRow = std::min(range.lastRow, kMaxXlsRow);
            range.lastCol = std::min(range.lastCol, kMaxXlsCol);
            RecordsetBuilder builder(range, header);
            if (office::XlsReader::read(path, parsed->sheet, range, builder, &reason))
                return builder.take();
            // The .xls reader's texts already name the file.
            if (!reason.isEmpty() && !isEncryptedPackage(path)) {
                if (error)
                    *error = reason;
                return nullptr;
            }
            break;
        }
        case FileKind::Other:
            reason = QStringLiteral("文件不是 Excel 工作簿");
            break;
        }
        // Reached after a reader's failure and for files of no known kind. An encrypted workbook
        // replaces whatever reason was noted before.
        if (isEncryptedPackage(path))
            reason = QStringLiteral("工作簿已加密（受密码保护），无法读取");
        else if (reason.isEmpty())
            reason = QStringLiteral("工作簿已损坏");
        return fail(error, path, reason);
    } catch (const data::DataError &e) {
        return fail(error, path, e.message());
    } catch (const std::bad_alloc &) {
        // Must stand before the std::exception handler, which would otherwise catch it as well.
        return fail(error, path, QStringLiteral("内存不足"));
    } catch (const std::exception &e) {
        return fail(error, path, QString::fromUtf8(e.what()));
    }
}

} // namespace zkcommon
