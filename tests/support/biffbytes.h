#pragma once

// The little-endian bytes of BIFF records, for tests that write .xls files by hand, and what
// BIFF3 to BIFF8 lay out alike: the head of a cell record, NUMBER and a formula's cached result.

#include <cstdint>
#include <cstring>

#include <QByteArray>

namespace biffbytes {

inline void put8(QByteArray &b, unsigned v) { b.append(char(v & 0xFF)); }
inline void put16(QByteArray &b, unsigned v) { put8(b, v); put8(b, v >> 8); }
inline void put32(QByteArray &b, uint32_t v) { put16(b, v & 0xFFFF); put16(b, v >> 16); }
inline void putF64(QByteArray &b, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    put32(b, uint32_t(bits));
    put32(b, uint32_t(bits >> 32));
}

inline QByteArray rec(uint16_t id, const QByteArray &data)
{
    QByteArray b;
    put16(b, id);
    put16(b, unsigned(data.size()));
    return b + data;
}

// Row, column and XF index: how the cell records of BIFF3 to BIFF8 begin.
inline QByteArray cellHead(int row, int col, int xf = 15)
{
    QByteArray b;
    put16(b, unsigned(row));
    put16(b, unsigned(col));
    put16(b, unsigned(xf));
    return b;
}
inline QByteArray number(int row, int col, double v, int xf = 15)
{
    QByteArray b = cellHead(row, col, xf);
    putF64(b, v);
    return rec(0x0203, b);
}

// A formula's cached number, or a text (a STRING record must follow), a boolean or an error.
inline QByteArray numberResult(double v)
{
    QByteArray b;
    putF64(b, v);
    return b;
}
inline QByteArray specialResult(int kind, int value)
{
    QByteArray b(8, '\0');
    b[0] = char(kind);
    b[2] = char(value);
    b[6] = char(0xFF);
    b[7] = char(0xFF);
    return b;
}

} // namespace biffbytes
