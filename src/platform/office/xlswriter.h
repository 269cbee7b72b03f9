#pragma once

// Writes Excel 97-2003 workbooks (BIFF8 in a compound file): no Debian library writes them.
// Rows and columns are 0-based; a cell set twice keeps the last value.

#include <memory>

#include <QByteArray>
#include <QString>

#include "office_global.h"
#include "officeerror.h"
#include "workbookcells.h"

namespace office {

class ZKOFFICE_EXPORT XlsWriter
{
public:
    XlsWriter();
    ~XlsWriter();

    // Gives the new sheet's index; throws OfficeError for a name Excel would refuse or one in use.
    int addSheet(const QString &name);
    int sheetCount() const;

    // Each throws OfficeError for an unknown sheet, a position outside 65,536 rows by 256
    // columns, or a text over 32,767 characters.
    void setText(int sheet, int row, int col, const QString &text);
    void setNumber(int sheet, int row, int col, double value);
    // oleDate: days since 1899-12-30; format as in Excel ("yyyy-mm-dd", "yyyy/m/d h:mm").
    void setDate(int sheet, int row, int col, double oleDate, const QString &format = QStringLiteral("yyyy-mm-dd"));
    void setBool(int sheet, int row, int col, bool value);
    // Any cell kind; Error cells take their text ("#N/A"), Empty removes the cell.
    void setCell(int sheet, int row, int col, const CellValue &value);

    // The Workbook stream as it would be saved, for callers that wrap it themselves.
    QByteArray workbookStream() const;
    bool save(const QString &path, QString *error) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace office
