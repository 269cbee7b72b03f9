#pragma once

// BIFF8 record numbers and the record walk over a workbook stream.

#include <cstdint>
#include <cstring>

#include <QByteArrayView>

#include "bytes_p.h"

namespace office::biff {

enum Record : uint16_t {
    Formula = 0x0006,
    Formula3 = 0x0206,
    Formula4 = 0x0406,
    Eof = 0x000A,
    DateMode = 0x0022,
    FilePass = 0x002F,
    Font = 0x0031,
    Continue = 0x003C,
    Window1 = 0x003D,
    CodePage = 0x0042,
    BoundSheet = 0x0085,
    MulRk = 0x00BD,
    MulBlank = 0x00BE,
    Xf = 0x00E0,
    Sst = 0x00FC,
    ExtSst = 0x00FF,
    LabelSst = 0x00FD,
    Dimensions = 0x0200,
    Blank = 0x0201,
    Number = 0x0203,
    Label = 0x0204,
    BoolErr = 0x0205,
    String = 0x0207,
    Row = 0x0208,
    Array = 0x0221,
    Table = 0x0236,
    ShrFmla = 0x04BC,
    Window2 = 0x023E,
    Rk = 0x027E,
    Style = 0x0293,
    Format = 0x041E,
    Bof = 0x0809,
};

constexpr uint16_t kBiff8 = 0x0600;
constexpr uint16_t kBiff5 = 0x0500;
constexpr uint16_t kGlobals = 0x0005;
constexpr uint16_t kWorksheet = 0x0010;
constexpr int kMaxRecordData = 8224;

struct RecordView {
    uint16_t id = 0;
    uint16_t size = 0;
    const unsigned char *data = nullptr;
};

// Walks records from a stream offset without copying; stops cleanly at the stream's end and
// reports a record that runs past it.
class RecordWalker
{
public:
    RecordWalker(QByteArrayView stream, qsizetype offset)
        : m_begin(reinterpret_cast<const unsigned char *>(stream.data()))
        , m_size(stream.size())
        , m_pos(offset)
    {
    }

    // False at the end of the stream, or with truncated() set when the record does not fit.
    bool next(RecordView *r)
    {
        if (m_pos + 4 > m_size) {
            m_truncated = m_pos < m_size && m_pos + 4 > m_size;
            return false;
        }
        const unsigned char *p = m_begin + m_pos;
        r->id = bytes::u16(p);
        r->size = bytes::u16(p + 2);
        if (m_pos + 4 + r->size > m_size) {
            m_truncated = true;
            return false;
        }
        r->data = p + 4;
        m_recordStart = m_pos;
        m_pos += 4 + r->size;
        return true;
    }
    // The record that next() would give, without moving.
    bool peek(RecordView *r)
    {
        RecordWalker copy = *this;
        return copy.next(r);
    }
    bool truncated() const { return m_truncated; }
    qsizetype recordStart() const { return m_recordStart; }

private:
    const unsigned char *m_begin;
    qsizetype m_size;
    qsizetype m_pos;
    qsizetype m_recordStart = 0;
    bool m_truncated = false;
};

// Whether a record opens a substream (BOF); oldBofs: also by the numbers of BIFF2, 3 and 4.
inline bool isBof(uint16_t id, bool oldBofs)
{
    return id == Bof || (oldBofs && (id == 0x0009 || id == 0x0209 || id == 0x0409));
}

// RK numbers: a 30-bit integer or the high 30 bits of a double, optionally divided by 100.
inline double decodeRk(uint32_t rk)
{
    double v;
    if (rk & 2) {
        v = double(int32_t(rk) >> 2);
    } else {
        const uint64_t bits = uint64_t(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return (rk & 1) ? v / 100 : v;
}

} // namespace office::biff
