#pragma once

// Writes the .xls formats before Excel 97 record by record, for tests: Excel 5.0/95 (BIFF5)
// workbooks in a compound file, and the single-worksheet files of Excel 2.x, 3.0 and 4.0
// (BIFF2-4). Texts are bytes in the book's code page, as those formats store them.

#include <cstdint>
#include <cstring>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QString>

#include "office/compoundfile.h"
#include "support/biffbytes.h"

namespace oldbiff {

using biffbytes::cellHead;
using biffbytes::number;
using biffbytes::put16;
using biffbytes::put32;
using biffbytes::put8;
using biffbytes::putF64;
using biffbytes::rec;
using biffbytes::numberResult;
using biffbytes::specialResult;

// A text behind its length in lenBytes bytes.
inline QByteArray counted(const QByteArray &text, int lenBytes)
{
    QByteArray b;
    if (lenBytes == 1)
        put8(b, unsigned(text.size()));
    else
        put16(b, unsigned(text.size()));
    return b + text;
}

// --- cell records of BIFF3 to BIFF5: row, column, XF index ---

inline QByteArray rk(int row, int col, uint32_t v, int xf = 15)
{
    QByteArray b = cellHead(row, col, xf);
    put32(b, v);
    return rec(0x027E, b);
}
// One XF and RK value a column from col on.
inline QByteArray mulRk(int row, int col, const std::vector<std::pair<int, uint32_t>> &values)
{
    QByteArray b;
    put16(b, unsigned(row));
    put16(b, unsigned(col));
    for (const auto &[xf, v] : values) {
        put16(b, unsigned(xf));
        put32(b, v);
    }
    put16(b, unsigned(col + int(values.size()) - 1));
    return rec(0x00BD, b);
}
inline QByteArray label(int row, int col, const QByteArray &text, int xf = 15)
{
    return rec(0x0204, cellHead(row, col, xf) + counted(text, 2));
}
// A label with font runs (two here) behind its text.
inline QByteArray rstring(int row, int col, const QByteArray &text, int xf = 15)
{
    QByteArray b = cellHead(row, col, xf) + counted(text, 2);
    put8(b, 2);
    put8(b, 0);
    put8(b, 0);
    put8(b, 1);
    put8(b, 1);
    return rec(0x00D6, b);
}
inline QByteArray boolErr(int row, int col, int value, bool isError, int xf = 15)
{
    QByteArray b = cellHead(row, col, xf);
    put8(b, unsigned(value));
    put8(b, isError ? 1 : 0);
    return rec(0x0205, b);
}
// biff 5: FORMULA 0x0006 with its chain field; 4: 0x0406; 3: 0x0206.
inline QByteArray formula(int biff, int row, int col, const QByteArray &result, int xf = 15)
{
    QByteArray b = cellHead(row, col, xf) + result;
    put16(b, 0); // flags
    if (biff >= 5)
        put32(b, 0);
    put16(b, 1); // expression: a single missing argument, the result is what counts
    put8(b, 0x16);
    return rec(biff >= 5 ? 0x0006 : biff == 4 ? 0x0406 : 0x0206, b);
}
// A formula's text result; its count is in characters, which a double-byte code page makes
// fewer than the bytes.
inline QByteArray string(const QByteArray &text, int chars = -1)
{
    QByteArray b;
    put16(b, unsigned(chars < 0 ? text.size() : chars));
    return rec(0x0207, b + text);
}

// --- BIFF2 cell records: row, column, three attribute bytes (XF index, format and font, alignment) ---

inline QByteArray attr2(int xf, int format = 0)
{
    QByteArray b;
    put8(b, unsigned(xf));
    put8(b, unsigned(format));
    put8(b, 0);
    return b;
}
inline QByteArray head2(int row, int col, const QByteArray &attr)
{
    QByteArray b;
    put16(b, unsigned(row));
    put16(b, unsigned(col));
    return b + attr;
}
inline QByteArray number2(int row, int col, double v, const QByteArray &attr)
{
    QByteArray b = head2(row, col, attr);
    putF64(b, v);
    return rec(0x0003, b);
}
inline QByteArray integer2(int row, int col, unsigned v, const QByteArray &attr)
{
    QByteArray b = head2(row, col, attr);
    put16(b, v);
    return rec(0x0002, b);
}
inline QByteArray label2(int row, int col, const QByteArray &text, const QByteArray &attr)
{
    return rec(0x0004, head2(row, col, attr) + counted(text, 1));
}
inline QByteArray boolErr2(int row, int col, int value, bool isError, const QByteArray &attr)
{
    QByteArray b = head2(row, col, attr);
    put8(b, unsigned(value));
    put8(b, isError ? 1 : 0);
    return rec(0x0005, b);
}
inline QByteArray formula2(int row, int col, const QByteArray &result, const QByteArray &attr)
{
    QByteArray b = head2(row, col, attr) + result;
    put8(b, 0); // flags
    put8(b, 1); // expression length
    put8(b, 0x16);
    return rec(0x0006, b);
}
inline QByteArray string2(const QByteArray &text) { return rec(0x0007, counted(text, 1)); }
inline QByteArray ixfe2(int xf)
{
    QByteArray b;
    put16(b, unsigned(xf));
    return rec(0x0044, b);
}

inline QByteArray codePageRecord(unsigned codePage)
{
    QByteArray b;
    put16(b, codePage);
    return rec(0x0042, b);
}
inline QByteArray dateModeRecord(bool date1904)
{
    QByteArray b;
    put16(b, date1904 ? 1 : 0);
    return rec(0x0022, b);
}

// --- Excel 5.0/95 workbooks ---

struct Biff5Sheet {
    QByteArray name;
    QList<QByteArray> cells; // records between the sheet's BOF and EOF
    int type = 0;            // BOUNDSHEET sheet type: 0 worksheet, 2 chart
};

struct Biff5Book {
    unsigned codePage = 1252; // 0: no CODEPAGE record
    bool date1904 = false;
    QList<std::pair<unsigned, QByteArray>> formats; // FORMAT records: number and text
    std::vector<unsigned> cellXfFormats;             // XFs 15, 16, ...: the cell XFs and their formats
    QList<QByteArray> globals;                       // more records before the BOUNDSHEETs (FILEPASS ...)
    QList<Biff5Sheet> sheets;

    static QByteArray bof(unsigned type)
    {
        QByteArray b;
        put16(b, 0x0500);
        put16(b, type);
        put16(b, 0x0DBB); // build and year of Excel 95
        put16(b, 0x07CD);
        return rec(0x0809, b);
    }

    QByteArray stream() const
    {
        QByteArray g = bof(0x0005);
        for (const QByteArray &r : globals)
            g += r;
        if (codePage)
            g += codePageRecord(codePage);
        g += dateModeRecord(date1904);
        for (const auto &[index, text] : formats) {
            QByteArray b;
            put16(b, index);
            g += rec(0x041E, b + counted(text, 1));
        }
        const auto xf = [](unsigned format, bool style) {
            QByteArray b;
            put16(b, 0);      // font
            put16(b, format); // number format
            put16(b, style ? 0xFFF5 : 0x0001);
            b.append(QByteArray(10, '\0'));
            return rec(0x00E0, b);
        };
        for (int i = 0; i < 15; ++i)
            g += xf(0, true);
        for (unsigned f : cellXfFormats)
            g += xf(f, false);
        std::vector<qsizetype> offsetAt;
        for (const Biff5Sheet &s : sheets) {
            offsetAt.push_back(g.size() + 4);
            QByteArray b;
            put32(b, 0);
            put8(b, 0);
            put8(b, unsigned(s.type));
            g += rec(0x0085, b + counted(s.name, 1));
        }
        g += rec(0x000A, {});
        for (int i = 0; i < sheets.size(); ++i) {
            const uint32_t at = uint32_t(g.size());
            for (int k = 0; k < 4; ++k)
                g[offsetAt[size_t(i)] + k] = char((at >> (8 * k)) & 0xFF);
            g += bof(sheets[i].type == 2 ? 0x0020 : 0x0010);
            for (const QByteArray &r : sheets[i].cells)
                g += r;
            g += rec(0x000A, {});
        }
        return g;
    }

    // Padded to 4,096 bytes, as Excel's streams are, so that it stays out of the mini stream.
    QByteArray file(const QString &streamName = QStringLiteral("Book")) const
    {
        QByteArray s = stream();
        if (s.size() < 4096)
            s += QByteArray(4096 - s.size(), '\0');
        return office::buildCompoundFile({{streamName, s}});
    }
};

// --- Excel 2.x-4.0 worksheet files ---

struct OldSheet {
    int biff = 4;            // 2, 3 or 4
    unsigned codePage = 1252; // 0: no CODEPAGE record
    bool date1904 = false;
    QList<QByteArray> formats; // FORMAT records, numbered 0, 1, ... in this order
    // XF records and the format each names; none at all is an Excel 2.0 file, whose cells name
    // their format in their attributes.
    std::vector<unsigned> xfFormats;
    QList<QByteArray> globals; // more records before the cells (FILEPASS ...)
    QList<QByteArray> cells;

    QByteArray file() const
    {
        QByteArray b;
        put16(b, biff == 2 ? 0x0007 : 0x0000);
        put16(b, 0x0010);
        if (biff >= 3)
            put16(b, 0);
        QByteArray out = rec(biff == 2 ? 0x0009 : biff == 3 ? 0x0209 : 0x0409, b);
        for (const QByteArray &r : globals)
            out += r;
        if (codePage)
            out += codePageRecord(codePage);
        out += dateModeRecord(date1904);
        for (const QByteArray &text : formats) {
            QByteArray f;
            if (biff == 4)
                put16(f, 0);
            out += rec(biff == 4 ? 0x041E : 0x001E, f + counted(text, 1));
        }
        for (unsigned format : xfFormats) {
            QByteArray x;
            if (biff == 2) {
                put8(x, 0);      // font
                put8(x, 0);
                put8(x, format); // format in the low six bits
                put8(x, 0);
                out += rec(0x0043, x);
                continue;
            }
            put8(x, 0);      // font
            put8(x, format); // number format
            x.append(QByteArray(10, '\0'));
            out += rec(biff == 3 ? 0x0243 : 0x0443, x);
        }
        for (const QByteArray &r : cells)
            out += r;
        return out + rec(0x000A, {});
    }
};

} // namespace oldbiff
