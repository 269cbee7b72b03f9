/*
 * Turns a path into cells in a sink or into a list of sheet names. The file's bytes are mapped or
 * read in once, told apart by their leading bytes, and given to one of two parsers: oldBook for
 * BIFF2 to BIFF5, book for the rest. read() checks the range, opens the file, picks a sheet by
 * name and streams it; sheetNames() stops after opening, and looksLikeXls() repeats the detection
 * without opening a parser. An OpenWorkbook lives for one call, so calls share no state.
 */
#include "xlsreader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "biff8workbook_p.h"
#include "biffrecords_p.h"
#include "bytes_p.h"
#include "compoundfile.h"
#include "oldbiffworkbook_p.h"

namespace office {

namespace {

// A bare BIFF2-4 worksheet file: its first record is one of their BOF records.
bool bareOldBiff(QByteArrayView bytes)
{
    // A record header takes four bytes, id then length; the check also keeps the read of the id
    // inside an empty or tiny file.
    if (bytes.size() < 4)
        return false;
    const uint16_t id = bytes::u16(reinterpret_cast<const unsigned char *>(bytes.data()));
    // Bytes 09 02 read as 0x0209. The BOF id of BIFF5 and BIFF8 is not in this list, so those
    // files go on to the later tests.
    return id == 0x0009 || id == 0x0209 || id == 0x0409;
}

// The workbook stream's name: "Workbook" from Excel 97 on, "Book" before; any letter case.
QString workbookStream(const CompoundFileReader &compound)
{
    const QStringList names = compound.streamNames();
    // The wanted names form the outer loop, so a file holding both streams gives "Workbook"
    // whatever the order of its directory. The name is returned as stored, in its own letter case.
    for (const QString &wanted : {QStringLiteral("Workbook"), QStringLiteral("Book")})
        for (const QString &name : names)
            if (name.compare(wanted, Qt::CaseInsensitive) == 0)
                return name;
    return {};
}

bool isBiff5Stream(QByteArrayView stream)
{
    const auto *p = reinterpret_cast<const unsigned char *>(stream.data());
    // The size test comes first, since the version sits at bytes 4 and 5, behind the record's id
    // and length.
    return stream.size() >= 6 && bytes::u16(p) == biff::Bof && bytes::u16(p + 4) == biff::kBiff5;
}

// A workbook stream of Excel 5.0 on written without its compound file, as some exporters do:
// the globals' BOF comes first.
bool bareWorkbookStream(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    // Eight bytes are the header plus the version and substream type; the record's own length must
    // cover those last two words, hence at least 4.
    if (bytes.size() < 8 || bytes::u16(p) != biff::Bof || bytes::u16(p + 2) < 4)
        return false;
    const uint16_t version = bytes::u16(p + 4);
    return (version == biff::kBiff5 || version == biff::kBiff8) && bytes::u16(p + 6) == biff::kGlobals;
}

// The mapped file and what we found in it; everything points into the one mapping.
struct OpenWorkbook {
    // Declared first, so destroyed last: the mapping ends with the file, and the views and readers
    // below point into it. copy holds the bytes instead when there is no mapping.
    QFile file;
    QByteArray copy;
    QByteArrayView bytes;
    CompoundFileReader compound;
    QByteArray streamCopy;
    QByteArrayView stream;
    Biff8Workbook book;
    OldBiffWorkbook oldBook;
    // Set before either parser is opened; worksheetNames() and readSheet() go by it to ask the one
    // that was.
    bool old = false;

    // error must not be null here, as it is written unchecked; the callers pass a local string.
    // The bare streams are tested before the compound signature, and the workbook stream is looked
    // up only once the container has opened.
    bool open(const QString &path, QString *error)
    {
        file.setFileName(path);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = !file.exists()                   ? QStringLiteral("文件不存在")
                     : !QFileInfo(path).isReadable() ? QStringLiteral("没有读取权限")
                                                     : QStringLiteral("无法打开文件");
            return false;
        }
        // One mapping, no per-record reads; a file that cannot be mapped is read in once.
        const qint64 size = file.size();
        // An empty file is not mapped; it takes the other branch and leaves an empty view, which
        // both bare-stream tests turn down.
        if (uchar *p = size > 0 ? file.map(0, size) : nullptr) {
            bytes = QByteArrayView(p, qsizetype(size));
        } else {
            copy = file.readAll();
            bytes = QByteArrayView(copy);
        }
        if (bareOldBiff(bytes)) {
            old = true;
            // A bare worksheet is given the file's base name up to the last dot: "stock.2003.xls"
            // gives "stock.2003".
            return oldBook.open(bytes, QFileInfo(path).completeBaseName(), error);
        }
        if (bareWorkbookStream(bytes)) {
            old = isBiff5Stream(bytes);
            return old ? oldBook.open(bytes, QString(), error) : book.open(bytes, error);
        }
        if (!CompoundFileReader::hasSignature(bytes)) {
            *error = bytes.startsWith("PK\x03\x04")
                         ? QStringLiteral("这是 .xlsx 等压缩包格式的文件，不是 Excel 97-2003 工作簿")
                         : QStringLiteral("不是 Excel 工作簿");
            return false;
        }
        if (!compound.open(bytes, error))
            return false;
        const QString name = workbookStream(compound);
        if (name.isEmpty()) {
            // Other Office documents share the container: say which one it is.
            *error = compound.hasStream(QStringLiteral("WordDocument"))
                         ? QStringLiteral("这是Word文档，不是 Excel 工作簿；请选择.xls或.xlsx工作簿")
                     : compound.hasStream(QStringLiteral("PowerPoint Document"))
                         ? QStringLiteral("这是PowerPoint演示文稿，不是 Excel 工作簿；请选择.xls或.xlsx工作簿")
                         : QStringLiteral("文件中没有工作簿数据，不是 Excel 工作簿");
            return false;
        }
        if (!compound.stream(name, &stream, &streamCopy, error))
            return false;
        // The container does not tell the version, so the stream's BOF decides. A stream too short
        // for the test, or of another version, goes to book.
        if (isBiff5Stream(stream)) {
            old = true;
            return oldBook.open(stream, QString(), error);
        }
        return book.open(stream, error);
    }
    QStringList worksheetNames() const { return old ? oldBook.worksheetNames() : book.worksheetNames(); }
    bool readSheet(int index, const SheetRange &range, CellSink &sink, QString *error) const
    {
        return old ? oldBook.readSheet(index, range, sink, error) : book.readSheet(index, range, sink, error);
    }
};

// Both values go into one arg() call, so a "%2" within the path is not taken for the second
// placeholder.
QString failure(const QString &path, const QString &detail)
{
    // The path as the operator gave it, as the .xlsx reader's texts name it.
    return QStringLiteral("无法读取 Excel 文件“%1”：%2").arg(QDir::toNativeSeparators(path), detail);
}

// Lets callers of the public functions pass null when they do not want the text.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Gives a position in names, or -1. The exact match is tried over the whole list first: with
// sheets "data" and "Data", "Data" gives 1, while "DATA" falls to the second pass and gives 0.
int findSheet(const QStringList &names, const QString &wanted)
{
    if (wanted.isEmpty())
        return names.isEmpty() ? -1 : 0;
    const qsizetype exact = names.indexOf(wanted);
    if (exact >= 0)
        return int(exact);
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace

bool XlsReader::read(const QString &path, const QString &sheetName, const SheetRange &range, CellSink &sink,
                     QString *error)
{
    // A single cell, with first equal to last, passes. The message counts from 1, so rows 5 to 3
    // are shown as 6-4.
    if (range.firstRow < 0 || range.firstCol < 0 || range.firstRow > range.lastRow
        || range.firstCol > range.lastCol) {
        setError(error, failure(path, QStringLiteral("读取区域无效（行 %1-%2，列 %3-%4）")
                                          .arg(range.firstRow + 1).arg(range.lastRow + 1)
                                          .arg(range.firstCol + 1).arg(range.lastCol + 1)));
        return false;
    }
    OpenWorkbook wb;
    QString detail;
    if (!wb.open(path, &detail)) {
        setError(error, failure(path, detail));
        return false;
    }
    const QStringList names = wb.worksheetNames();
    // The position found here is the index readSheet() takes, so it must come from this same list.
    const int index = findSheet(names, sheetName);
    if (index < 0) {
        setError(error, failure(path, sheetName.isEmpty() ? QStringLiteral("工作簿中没有工作表")
                                                          : QStringLiteral("工作簿中没有名为“%1”的工作表").arg(sheetName)));
        return false;
    }
    if (!wb.readSheet(index, range, sink, &detail)) {
        setError(error, failure(path, detail));
        return false;
    }
    return true;
}

QStringList XlsReader::sheetNames(const QString &path, QString *error)
{
    OpenWorkbook wb;
    QString detail;
    if (!wb.open(path, &detail)) {
        setError(error, failure(path, detail));
        return {};
    }
    // An empty list may also come from a workbook without worksheets; the cleared text tells that
    // apart from a failure. read() leaves the text alone on success.
    setError(error, QString());
    return wb.worksheetNames();
}

bool XlsReader::looksLikeXls(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    uchar *p = size > 0 ? file.map(0, size) : nullptr;
    QByteArray copy;
    if (!p)
        copy = file.readAll();
    // The view owns nothing: file and copy have to stay alive until the last test below.
    const QByteArrayView bytes = p ? QByteArrayView(p, qsizetype(size)) : QByteArrayView(copy);
    if (bareOldBiff(bytes) || bareWorkbookStream(bytes))
        return true;
    if (!CompoundFileReader::hasSignature(bytes))
        return false;
    // A damaged compound file still claims to be a workbook: the reader then says what is wrong.
    CompoundFileReader compound;
    QString ignored;
    if (!compound.open(bytes, &ignored))
        return true;
    // Other Office documents share the container, so the signature alone is not enough.
    return !workbookStream(compound).isEmpty();
}

} // namespace office
