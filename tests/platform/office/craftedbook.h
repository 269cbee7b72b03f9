#pragma once

// Hand-made BIFF records for the cases our writer never produces (LABEL, FORMULA with STRING,
// BLANK, strings split with a change of width, BIFF5, damaged tables).

#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QString>

#include "office/compoundfile.h"
#include "support/biffbytes.h"

namespace crafted {

using biffbytes::cellHead;
using biffbytes::number;
using biffbytes::put16;
using biffbytes::put32;
using biffbytes::putF64;
using biffbytes::rec;
using biffbytes::specialResult;

// XLUnicodeString: 16-bit count, option byte, characters compressed or UTF-16.
inline QByteArray ustr(const QString &s, bool wide, bool shortCount = false)
{
    QByteArray b;
    if (shortCount)
        b.append(char(s.size()));
    else
        put16(b, uint16_t(s.size()));
    b.append(char(wide ? 1 : 0));
    // The compressed form keeps just the low byte, so wide may be false only for text up to
    // U+00FF.
    for (QChar c : s) {
        if (wide)
            put16(b, c.unicode());
        else
            b.append(char(c.unicode()));
    }
    return b;
}

inline QByteArray bof(uint16_t version, uint16_t type)
{
    QByteArray b;
    put16(b, version);
    put16(b, type);
    put16(b, 0x0DBB);
    put16(b, 0x07CC);
    put32(b, 0);
    put32(b, 0x0406);
    return rec(0x0809, b);
}

struct Book {
    std::vector<uint16_t> extraXfFormats;   // cell XFs 16, 17, ... with these format indexes
    QList<std::pair<uint16_t, QString>> formats; // FORMAT records
    QList<QByteArray> first;                 // records right after the BOF (FILEPASS)
    QList<QByteArray> globals;               // records after the XFs (SST, DATEMODE ...)
    QList<QByteArray> sheet;                 // records between the sheet's BOF and EOF
    QString sheetName = QStringLiteral("Sheet1");
    int64_t sheetOffsetOverride = -1;

    QByteArray stream() const
    {
        QByteArray g = bof(0x0600, 0x0005);
        for (const QByteArray &r : first)
            g += r;
        for (const auto &[index, text] : formats) {
            QByteArray b;
            put16(b, index);
            g += rec(0x041E, b + ustr(text, true));
        }
        QByteArray xf(20, '\0');
        xf[4] = char(0xF5);
        xf[5] = char(0xFF);
        for (int i = 0; i < 15; ++i)
            g += rec(0x00E0, xf);
        QByteArray cellXf(20, '\0');
        cellXf[4] = 1;
        g += rec(0x00E0, cellXf);
        for (uint16_t f : extraXfFormats) {
            QByteArray x = cellXf;
            x[2] = char(f & 0xFF);
            x[3] = char(f >> 8);
            g += rec(0x00E0, x);
        }
        const qsizetype offsetAt = g.size() + 4;
        QByteArray bs;
        put32(bs, 0);
        bs.append(char(0)).append(char(0));
        g += rec(0x0085, bs + ustr(sheetName, true, true));
        for (const QByteArray &r : globals)
            g += r;
        g += rec(0x000A, {});
        const uint32_t at = sheetOffsetOverride >= 0 ? uint32_t(sheetOffsetOverride) : uint32_t(g.size());
        for (int i = 0; i < 4; ++i)
            g[offsetAt + i] = char((at >> (8 * i)) & 0xFF);
        QByteArray s = bof(0x0600, 0x0010);
        QByteArray dim; // FreeXL sizes its grid from these: rows 0-99, columns 0-9
        put32(dim, 0);
        put32(dim, 100);
        put16(dim, 0);
        put16(dim, 10);
        put16(dim, 0);
        s += rec(0x0200, dim);
        for (const QByteArray &r : sheet)
            s += r;
        s += rec(0x000A, {});
        return g + s;
    }

    QByteArray file() const { return office::buildCompoundFile({{QStringLiteral("Workbook"), stream()}}); }
};

// An SST record with the given strings, all in one record.
inline QByteArray sst(const QStringList &strings)
{
    QByteArray b;
    // The total and the unique count both take the list's size, whatever the number of cells that
    // refer to the strings.
    put32(b, uint32_t(strings.size()));
    put32(b, uint32_t(strings.size()));
    for (const QString &s : strings)
        b += ustr(s, true);
    return rec(0x00FC, b);
}

inline QByteArray labelSst(int row, int col, uint32_t index, int xf = 15)
{
    QByteArray b = cellHead(row, col, xf);
    put32(b, index);
    return rec(0x00FD, b);
}

} // namespace crafted
