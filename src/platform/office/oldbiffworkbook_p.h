#pragma once

// Our reader of the formats before BIFF8: the globals and worksheets of an Excel 5.0/95 (BIFF5,
// BIFF7) "Book" stream, and the single worksheet of an Excel 2.x to 4.0 (BIFF2-4) file.

#include <cstdint>
#include <memory>
#include <vector>

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include "biffbook_p.h"
#include "codepage_p.h"
#include "sheetcells_p.h"
#include "workbookcells.h"

namespace office {

class OldBiffWorkbook
{
public:
    // The stream must outlive the object. A BIFF2-4 worksheet is named sheetName, as Excel
    // names it after its file.
    bool open(QByteArrayView stream, const QString &sheetName, QString *error);
    QStringList worksheetNames() const;
    bool readSheet(int worksheet, const SheetRange &range, CellSink &sink, QString *error) const;

private:
    bool openGlobals(QString *error);
    bool openWorksheet(const QString &sheetName, QString *error);
    // Codepage, date system, formats and XFs: the records that come before the cells.
    bool takeGlobalRecord(uint16_t id, const unsigned char *p, uint16_t size, QString *error);

    QByteArrayView m_stream;
    int m_biff = 0; // 2, 3, 4 or 5 (BIFF7 reads as BIFF5)
    std::vector<biff::SheetEntry> m_sheets;
    std::unique_ptr<biff::TextCodePage> m_codePage = std::make_unique<biff::TextCodePage>();
    biff::NumberFormatTable m_formats;
    int m_formatRecords = 0; // before BIFF5 a format's number is its place among the FORMAT records
    bool m_sawXf = false;
    bool m_date1904 = false;
    std::vector<biff::NumberKind> m_xfKinds;
};

} // namespace office
