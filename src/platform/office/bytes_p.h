/*
 * Reads and writes integers and doubles as little-endian bytes, using shifts instead of pointer
 * casts, so neither host byte order nor alignment matters. The put functions append, while the set
 * functions overwrite bytes that already exist. None of them checks lengths; that is up to the
 * caller.
 */
#pragma once

// Little-endian field access for the binary formats of this folder.

#include <cstdint>
#include <cstring>

#include <QByteArray>

namespace office::bytes {

inline uint16_t u16(const unsigned char *p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t u32(const unsigned char *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t u64(const unsigned char *p) { return u32(p) | (uint64_t(u32(p + 4)) << 32); }
inline double f64(const unsigned char *p)
{
    const uint64_t bits = u64(p);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

inline void put16(QByteArray &b, uint16_t v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}
// Low half first: 0x12345678 is stored as 78 56 34 12.
inline void put32(QByteArray &b, uint32_t v)
{
    put16(b, uint16_t(v & 0xFFFF));
    put16(b, uint16_t(v >> 16));
}
inline void put64(QByteArray &b, uint64_t v)
{
    put32(b, uint32_t(v));
    put32(b, uint32_t(v >> 32));
}
inline void putF64(QByteArray &b, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    put64(b, bits);
}
// Used to patch placeholders, such as a record length that is known only once its data is written.
inline void set16(QByteArray &b, qsizetype at, uint16_t v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}
inline void set32(QByteArray &b, qsizetype at, uint32_t v)
{
    set16(b, at, uint16_t(v & 0xFFFF));
    set16(b, at + 2, uint16_t(v >> 16));
}

} // namespace office::bytes
