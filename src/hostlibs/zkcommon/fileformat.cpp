/*
 * Classifies a file by its bytes and words the refusal for the formats the readers do not take.
 * The tests run from firm signatures to loose guesses: zip, compound file, bare BIFF worksheet,
 * markup near the start of a text, and plain text as what remains. A zip is told apart by the
 * member names in its head and tail, a compound file is loaded whole to look for an encrypted
 * package, and the text formats are judged from the head alone.
 */
#include "fileformat.h"

#include <QByteArray>
#include <QFile>
#include <QStringDecoder>

#include "office/compoundfile.h"
#include "office/xlsreader.h"

namespace zkcommon {

namespace {

constexpr qint64 kHead = 8192;
constexpr qint64 kTail = 65536; // a zip's central directory, where every member is named

// Member names stand uncompressed in a zip's local headers and central directory, so a byte search
// finds them without unpacking anything.
bool zipHolds(const QByteArray &head, const QByteArray &tail, const char *name)
{
    return head.contains(name) || tail.contains(name);
}

// A zip's local header takes 30 bytes before the member's name, so the first name begins at offset
// 30. "mimetype" fills 8 bytes, and its stored content follows from 38.
FileFormat zipFormat(QFile &file, const QByteArray &head)
{
    // OpenDocument puts an uncompressed "mimetype" member first.
    if (head.mid(30, 8) == "mimetype" && head.mid(38, 60).contains("opendocument.spreadsheet"))
        return FileFormat::Ods;
    QByteArray tail;
    // The tail starts at kHead at the earliest, so no byte is read twice: a file of 20,000 bytes
    // gives a tail from 8192, one of 100,000 from 34,464. A file within kHead is already whole in
    // head.
    if (file.size() > kHead && file.seek(std::max(kHead, file.size() - kTail)))
        tail = file.readAll();
    if (zipHolds(head, tail, "xl/workbook.bin"))
        return FileFormat::Xlsb;
    // A compressed "mimetype" still names itself, beside the document's content.xml.
    if (zipHolds(head, tail, "mimetype") && zipHolds(head, tail, "content.xml")
        && !zipHolds(head, tail, "[Content_Types].xml"))
        return FileFormat::Ods;
    return FileFormat::Xlsx;
}

bool isEncryptedPackage(QFile &file)
{
    // fileFormatOf has read the head by now, so the position must go back. The whole file is
    // needed because a compound file's directory may lie far from its start.
    file.seek(0);
    const QByteArray bytes = file.readAll();
    office::CompoundFileReader reader;
    return reader.open(bytes, nullptr) && reader.hasStream(QStringLiteral("EncryptedPackage"));
}

// The start of a text file as text, whatever its encoding: only the markup is looked at.
QString headText(const QByteArray &head)
{
    if (head.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE)(head.mid(2));
    if (head.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE)(head.mid(2));
    // Latin-1 gives one character for each byte, so the ASCII markup comes out intact from UTF-8
    // or a legacy code page alike.
    QByteArray bytes = head.startsWith("\xEF\xBB\xBF") ? head.mid(3) : head;
    return QString::fromLatin1(bytes);
}

bool looksLikeText(const QByteArray &head)
{
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF"))
        return true;
    for (char c : head) {
        // Without the cast a byte above 0x7F could be negative as a char, fall below 0x20 and make
        // Chinese text look binary.
        const auto u = uchar(c);
        if (u == 0 || (u < 0x20 && u != '\t' && u != '\n' && u != '\r' && u != '\f' && u != 0x1A))
            return false;
    }
    return true;
}

} // namespace

FileFormat fileFormatOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return FileFormat::Unknown;
    // Tested before the content, since an empty head would pass looksLikeText.
    if (file.size() == 0)
        return FileFormat::Empty;
    const QByteArray head = file.read(kHead);
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06"))
        return zipFormat(file, head);
    // Any other compound file goes to the .xls reader, which says what it holds if no workbook.
    if (office::CompoundFileReader::hasSignature(head))
        return isEncryptedPackage(file) ? FileFormat::EncryptedPackage : FileFormat::Xls;
    if (office::XlsReader::looksLikeXls(path))
        return FileFormat::Xls;
    if (!looksLikeText(head))
        return FileFormat::Unknown;
    const QString text = headText(head).trimmed();
    if (text.startsWith(QLatin1String("ID;")))
        return FileFormat::Sylk;
    const QString lower = text.left(4096).toLower();
    // Must come before the HTML test: this format has a Table element of its own, which in lower
    // case would match the search for an HTML table.
    if (lower.contains(QLatin1String("urn:schemas-microsoft-com:office:spreadsheet")))
        return FileFormat::SpreadsheetMl;
    if (lower.contains(QLatin1String("<html")) || lower.contains(QLatin1String("<!doctype html"))
        || lower.contains(QLatin1String("<table")))
        return FileFormat::Html;
    return FileFormat::Text;
}

QString notReadableText(FileFormat format)
{
    const auto saveAs = [](const QString &what) {
        return QStringLiteral("这是%1，请在Excel中另存为.xls或.xlsx后导入").arg(what);
    };
    switch (format) {
    case FileFormat::Empty:
        return QStringLiteral("这是空文件（0 字节），没有可导入的数据；请选择保存了数据的.xls或.xlsx工作簿");
    case FileFormat::Text:
        return saveAs(QStringLiteral("CSV/文本文件"));
    case FileFormat::Html:
        return saveAs(QStringLiteral("HTML网页文件"));
    case FileFormat::SpreadsheetMl:
        return saveAs(QStringLiteral("Excel 2003 XML（SpreadsheetML）文件"));
    case FileFormat::Sylk:
        return saveAs(QStringLiteral("SYLK文件"));
    case FileFormat::Ods:
        return saveAs(QStringLiteral("OpenDocument电子表格（.ods）文件"));
    case FileFormat::Xlsb:
        return saveAs(QStringLiteral("Excel二进制工作簿（.xlsb）文件"));
    case FileFormat::EncryptedPackage:
        return QStringLiteral("工作簿已加密（受密码保护），无法读取；请在Excel中取消密码后另存为.xlsx再导入");
    case FileFormat::Xlsx:
    case FileFormat::Xls:
    case FileFormat::Unknown:
        break;
    }
    return QStringLiteral("文件不是 Excel 工作簿（.xls 或 .xlsx），也不是可识别的表格文件；请选择 Excel 工作簿");
}

} // namespace zkcommon
