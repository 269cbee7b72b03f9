/*
 * Sorts a file by its content, not its extension, and passes it to the reader that can take it.
 * OpenWorkbook::open looks at the first bytes and the compound file's streams and answers Biff8,
 * Older or Failed. BIFF8 is then read from the data already loaded, while an older file is closed
 * and handed to FreeXL by path. Inner steps write a bare cause to a local string; failure() adds
 * the file name before the text goes to the caller's error, which may be null.
 */
#include "xlsreader.h"

#include <QFile>
#include <QFileInfo>

#include "biff8workbook_p.h"
#include "bytes_p.h"
#include "compoundfile.h"
#include "freexlreader_p.h"

namespace office {

namespace {

enum class Format { Biff8, Older, Failed };

// A bare BIFF2, BIFF3 or BIFF4 file starts directly with its BOF record, whose id is one of these
// three. A compound file starts with the bytes D0 CF, so the two cannot be confused.
bool bareOldBiff(QByteArrayView bytes)
{
    if (bytes.size() < 4)
        return false;
    const uint16_t id = bytes::u16(reinterpret_cast<const unsigned char *>(bytes.data()));
    return id == 0x0009 || id == 0x0209 || id == 0x0409;
}

// The mapped file and what we found in it; everything points into the one mapping.
struct OpenWorkbook {
    // Declared first and so destroyed last: QFile drops the mapping when it is destroyed, and the
    // views and readers below depend on it.
    QFile file;
    QByteArray copy;
    QByteArrayView bytes;
    CompoundFileReader compound;
    QByteArray streamCopy;
    QByteArrayView stream;
    Biff8Workbook book;

    Format open(const QString &path, QString *error)
    {
        file.setFileName(path);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = file.exists() ? QStringLiteral("无法打开文件（%1）").arg(file.errorString())
                                   : QStringLiteral("文件不存在");
            return Format::Failed;
        }
        // One mapping, no per-record reads; a file that cannot be mapped is read in once.
        const qint64 size = file.size();
        // An empty file is not mapped; it goes through readAll() and the checks below see an empty
        // view.
        if (uchar *p = size > 0 ? file.map(0, size) : nullptr) {
            bytes = QByteArrayView(p, qsizetype(size));
        } else {
            copy = file.readAll();
            bytes = QByteArrayView(copy);
        }
        // This has to come before the signature test, which would refuse a bare stream because it
        // is not a compound file.
        if (bareOldBiff(bytes))
            return Format::Older;
        if (!CompoundFileReader::hasSignature(bytes)) {
            *error = bytes.startsWith("PK\x03\x04")
                         ? QStringLiteral("这是 .xlsx 等压缩包格式的文件，不是 Excel 97-2003 工作簿")
                         : QStringLiteral("不是 Excel 工作簿");
            return Format::Failed;
        }
        if (!compound.open(bytes, error))
            return Format::Failed;
        // BIFF8 keeps its records in "Workbook", BIFF5 in "Book". "Workbook" is tried first, so
        // "Book" counts only when the other is absent; a "Workbook" stream can still turn out to
        // be older when book.open looks into it.
        if (!compound.hasStream(QStringLiteral("Workbook"))) {
            if (compound.hasStream(QStringLiteral("Book")))
                return Format::Older;
            *error = QStringLiteral("文件中没有工作簿数据，不是 Excel 工作簿");
            return Format::Failed;
        }
        if (!compound.stream(QStringLiteral("Workbook"), &stream, &streamCopy, error))
            return Format::Failed;
        switch (book.open(stream, error)) {
        case Biff8Workbook::Opened::Ok: return Format::Biff8;
        case Biff8Workbook::Opened::OlderBiff: return Format::Older;
        case Biff8Workbook::Opened::Failed: break;
        }
        return Format::Failed;
    }
};

QString failure(const QString &path, const QString &detail)
{
    // One arg() call for both, so a "%2" in a file name is not replaced by the detail.
    return QStringLiteral("无法读取 Excel 文件“%1”：%2").arg(QFileInfo(path).fileName(), detail);
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Gives -1 when nothing matches, and also for an empty name when there are no sheets. The exact
// search covers the whole list first: with "DATA", "Data" in the list, "Data" gives 1, not 0.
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
    // Checked before the file is touched, as the FreeXL path casts these bounds to unsigned. The
    // text counts from 1, so firstRow 0 is shown as row 1.
    if (range.firstRow < 0 || range.firstCol < 0 || range.firstRow > range.lastRow
        || range.firstCol > range.lastCol) {
        setError(error, failure(path, QStringLiteral("读取区域无效（行 %1-%2，列 %3-%4）")
                                          .arg(range.firstRow + 1).arg(range.lastRow + 1)
                                          .arg(range.firstCol + 1).arg(range.lastCol + 1)));
        return false;
    }
    OpenWorkbook wb;
    QString detail;
    switch (wb.open(path, &detail)) {
    case Format::Failed:
        setError(error, failure(path, detail));
        return false;
    case Format::Older:
        // FreeXL opens the file again by its path, so our own handle is closed first.
        wb.file.close();
        if (!freexl::read(path, sheetName, range, sink, &detail)) {
            setError(error, failure(path, detail));
            return false;
        }
        return true;
    case Format::Biff8:
        break;
    }
    // The position in this list is the index that readSheet takes.
    const QStringList names = wb.book.worksheetNames();
    const int index = findSheet(names, sheetName);
    if (index < 0) {
        setError(error, failure(path, sheetName.isEmpty() ? QStringLiteral("工作簿中没有工作表")
                                                          : QStringLiteral("工作簿中没有名为“%1”的工作表").arg(sheetName)));
        return false;
    }
    if (!wb.book.readSheet(index, range, sink, &detail)) {
        setError(error, failure(path, detail));
        return false;
    }
    return true;
}

QStringList XlsReader::sheetNames(const QString &path, QString *error)
{
    OpenWorkbook wb;
    QString detail;
    switch (wb.open(path, &detail)) {
    case Format::Failed:
        setError(error, failure(path, detail));
        return {};
    case Format::Older: {
        wb.file.close();
        QStringList names;
        if (!freexl::sheetNames(path, &names, &detail))
            setError(error, failure(path, detail));
        return names;
    }
    case Format::Biff8:
        break;
    }
    setError(error, QString());
    return wb.book.worksheetNames();
}

bool XlsReader::looksLikeXls(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    uchar *p = size > 0 ? file.map(0, size) : nullptr;
    // Declared outside the if because the view below points into it when there is no mapping.
    QByteArray copy;
    if (!p)
        copy = file.readAll();
    const QByteArrayView bytes = p ? QByteArrayView(p, qsizetype(size)) : QByteArrayView(copy);
    if (bareOldBiff(bytes))
        return true;
    if (!CompoundFileReader::hasSignature(bytes))
        return false;
    // A damaged compound file still claims to be a workbook: the reader then says what is wrong.
    CompoundFileReader compound;
    QString ignored;
    if (!compound.open(bytes, &ignored))
        return true;
    return compound.hasStream(QStringLiteral("Workbook")) || compound.hasStream(QStringLiteral("Book"));
}

} // namespace office
