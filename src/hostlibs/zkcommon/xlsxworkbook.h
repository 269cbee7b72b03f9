#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "numberformat.h"

namespace zkcommon {

class ZipArchive;

// The parts of an .xlsx package that say where the sheets are and how to read their cells.
struct XlsxWorkbook
{
    struct Sheet
    {
        QString name;
        QString part;   // zip entry name of the worksheet
    };
    std::vector<Sheet> sheets;          // worksheets in workbook order
    bool date1904 = false;
    std::vector<NumberShown> styles;    // per cell format (the cells' s index): how it shows a number
    QString sharedStringsPart;          // empty when the package has none

    // nullopt with *error set when the package is no readable workbook.
    static std::optional<XlsxWorkbook> load(ZipArchive &archive, QString *error);

    // The sheet by name (without regard to letter case), or the first one for an empty name.
    const Sheet *findSheet(const QString &name) const;
};

} // namespace zkcommon
