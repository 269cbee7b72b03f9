#pragma once

// Reading .xls workbooks by our own readers: Excel 97-2003 (BIFF8), Excel 5.0/95 (BIFF5/7) and the
// single worksheets of Excel 2.x-4.0 (BIFF2-4).
// The file is opened read-only and never changed; every failure gives false and a text for the
// operator, whatever the file holds.

#include <QString>
#include <QStringList>

#include "office_global.h"
#include "workbookcells.h"

namespace office {

struct ZKOFFICE_EXPORT XlsReader {
    // sheetName empty: the first worksheet; otherwise matched exactly, then ignoring case.
    // Cells go to the sink as they are read: on false it may have had part of them (never for
    // a sheet cut short).
    static bool read(const QString &path, const QString &sheetName, const SheetRange &range, CellSink &sink,
                     QString *error);
    // The worksheets in workbook order (chart and macro sheets left out).
    static QStringList sheetNames(const QString &path, QString *error);
    // A compound file with a workbook stream, or a bare BIFF2-4 stream.
    static bool looksLikeXls(const QString &path);
};

} // namespace office
