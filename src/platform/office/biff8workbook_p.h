#pragma once

// Our BIFF8 reader: the globals of a Workbook stream, then the cells of one worksheet.

#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include "biffbook_p.h"
#include "sheetcells_p.h"
#include "workbookcells.h"

namespace office {

class Biff8Workbook
{
public:
    // The stream must outlive the object: sheets are read from it later.
    bool open(QByteArrayView stream, QString *error);
    QStringList worksheetNames() const;
    // Index into worksheetNames(); cells go to the sink in row-major order.
    bool readSheet(int worksheet, const SheetRange &range, CellSink &sink, QString *error) const;

private:
    QByteArrayView m_stream;
    QByteArray m_decrypted; // the stream in clear, when Excel's default password opened it
    std::vector<biff::SheetEntry> m_sheets;
    std::vector<QString> m_strings;
    std::vector<biff::NumberKind> m_xfKinds;
    bool m_date1904 = false;
};

} // namespace office
