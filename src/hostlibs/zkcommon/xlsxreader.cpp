/*
 * Streams one sheet of an .xlsx workbook into a cell sink, from a path or from memory. Both
 * entries open an archive and share one routine, which loads the workbook part, finds the sheet,
 * reads the shared strings and only then the cells, because cells refer to strings and styles by
 * index.
 */
#include "xlsxreader.h"

#include <QFile>

#include "texts.h"
#include "xlsxsharedstrings.h"
#include "xlsxsheet.h"
#include "xlsxworkbook.h"
#include "ziparchive.h"

namespace zkcommon {

namespace {

bool readArchive(ZipArchive &archive, const QString &sheetName, const office::SheetRange &range,
                 office::CellSink &sink, QString *error)
{
    const auto book = XlsxWorkbook::load(archive, error);
    if (!book)
        return false;
    const XlsxWorkbook::Sheet *sheet = book->findSheet(sheetName);
    if (!sheet) {
        if (error)
            *error = QStringLiteral("工作簿中没有名为“%1”的工作表").arg(sheetName);
        return false;
    }
    // One budget serves both parts: what the shared strings take is no longer there for the
    // sheet's inline texts.
    TextBudget budget;
    std::vector<QString> strings;
    // A workbook may do without this part. The table then stays empty, and a cell that refers to
    // it is reported as damaged.
    if (!book->sharedStringsPart.isEmpty()) {
        auto read = readSharedStrings(archive, book->sharedStringsPart, budget, error);
        if (!read)
            return false;
        strings = std::move(*read);
    }
    const XlsxSheetContext context{strings, book->styles, book->date1904, budget};
    return readXlsxSheet(archive, sheet->part, range, context, sink, error);
}

} // namespace

bool XlsxReader::read(const QString &path, const QString &sheetName, const office::SheetRange &range,
                      office::CellSink &sink, QString *error)
{
    auto archive = ZipArchive::openFile(path, error);
    return archive && readArchive(*archive, sheetName, range, sink, error);
}

bool XlsxReader::readData(const QByteArray &data, const QString &sheetName, const office::SheetRange &range,
                          office::CellSink &sink, QString *error)
{
    auto archive = ZipArchive::openBuffer(data, error);
    return archive && readArchive(*archive, sheetName, range, sink, error);
}

// Gives an empty list when the archive or its workbook part cannot be loaded.
QStringList XlsxReader::sheetNames(const QString &path, QString *error)
{
    QStringList names;
    auto archive = ZipArchive::openFile(path, error);
    if (!archive)
        return names;
    const auto book = XlsxWorkbook::load(*archive, error);
    if (book) {
        for (const auto &sheet : book->sheets)
            names.append(sheet.name);
    }
    return names;
}

bool XlsxReader::looksLikeXlsx(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A file shorter than four bytes gives a shorter head and so compares unequal.
    const QByteArray head = file.read(4);
    return head == QByteArrayLiteral("PK\x03\x04") || head == QByteArrayLiteral("PK\x05\x06");
}

} // namespace zkcommon
