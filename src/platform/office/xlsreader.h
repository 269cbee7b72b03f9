#pragma once

// Reading Excel 97-2003 workbooks (.xls): BIFF8 by our own reader, BIFF5 and older through FreeXL.
// The file is opened read-only and never changed; every failure gives false and a text for the
// operator, whatever the file holds.

#include <QString>
#include <QStringList>

#include "office_global.h"
#include "workbookcells.h"

namespace office {

struct ZKOFFICE_EXPORT XlsReader {
    // sheetName empty: the first worksheet; otherwise matched exactly, then ignoring case.
    static bool read(const QString &path, const QString &sheetName, const SheetRange &range, CellSink &sink,
                     QString *error);
    // The worksheets in workbook order (chart and macro sheets left out).
    static QStringList sheetNames(const QString &path, QString *error);
    // A compound file with a workbook stream, or a bare BIFF2-4 stream.
    static bool looksLikeXls(const QString &path);
};

} // namespace office
