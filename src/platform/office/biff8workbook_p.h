#pragma once

// Our BIFF8 reader: the globals of a Workbook stream, then the cells of one worksheet.

#include <cstdint>
#include <vector>

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include "workbookcells.h"

namespace office {

class Biff8Workbook
{
public:
    enum class Opened { Ok, OlderBiff, Failed };

    // The stream must outlive the object: sheets are read from it later.
    Opened open(QByteArrayView stream, QString *error);
    QStringList worksheetNames() const;
    // Index into worksheetNames(); cells go to the sink in row-major order.
    bool readSheet(int worksheet, const SheetRange &range, CellSink &sink, QString *error) const;

private:
    struct Sheet {
        QString name;
        uint32_t offset = 0;
    };
    QByteArrayView m_stream;
    std::vector<Sheet> m_sheets;
    std::vector<QString> m_strings;
    std::vector<uint8_t> m_xfIsDate;
    double m_dateShift = 0;
};

} // namespace office
