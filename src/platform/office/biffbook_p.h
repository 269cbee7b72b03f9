#pragma once

// What the BIFF readers keep of a workbook's globals alike: its worksheets, and how they word
// a damaged stream.

#include <cstdint>
#include <vector>

#include <QString>
#include <QStringList>

namespace office::biff {

struct SheetEntry {
    QString name;
    uint32_t offset = 0; // of the sheet's BOF in the stream
};

inline QStringList sheetNames(const std::vector<SheetEntry> &sheets)
{
    QStringList names;
    for (const SheetEntry &s : sheets)
        names << s.name;
    return names;
}

inline QString damaged(const QString &what)
{
    return QStringLiteral("工作簿数据已损坏（%1）").arg(what);
}

} // namespace office::biff
