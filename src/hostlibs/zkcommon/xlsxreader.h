#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "office/workbookcells.h"

namespace zkcommon {

// Reads the cells of one sheet of an .xlsx workbook into a cell sink, the same stream the .xls
// reader gives. The file is opened read-only. An empty sheet name takes the first sheet.
struct XlsxReader
{
    static bool read(const QString &path, const QString &sheetName, const office::SheetRange &range,
                     office::CellSink &sink, QString *error);
    // The same over a workbook held in memory (the fuzz target's entry).
    static bool readData(const QByteArray &data, const QString &sheetName, const office::SheetRange &range,
                         office::CellSink &sink, QString *error);
    static QStringList sheetNames(const QString &path, QString *error);
    // A zip archive by its signature: the reader then owns the diagnosis.
    static bool looksLikeXlsx(const QString &path);
};

} // namespace zkcommon
