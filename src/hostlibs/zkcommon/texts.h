#pragma once

#include <algorithm>
#include <string>

#include <QString>

namespace zkcommon {

// Cell texts the reader may hold at once: shared strings and inline texts together, counted
// as the process holds them (UTF-16 blocks as allocated, and the places that refer to them). A
// workbook beyond it is refused rather than allowed to exhaust memory.
class TextBudget
{
public:
    explicit TextBudget(qint64 bytes = 512ll * 1024 * 1024) : m_left(bytes), m_cap(bytes) {}
    // Takes a text as it is held, in its own place (sizeof(QString)) and its heap block; false
    // when the budget is spent.
    bool take(const QString &text) { return takeBytes(qint64(sizeof(QString)) + heldBytes(text)); }
    // Takes the heap block of a text whose place is already counted (a slot of a vector).
    bool takeBlock(const QString &text) { return takeBytes(heldBytes(text)); }
    bool takeBytes(qint64 bytes)
    {
        m_left -= bytes;
        return m_left >= 0;
    }
    qint64 taken() const { return m_cap - m_left; }

    // The heap block a text holds, as the allocator hands it out: its header and capacity in
    // UTF-16 (a text made from UTF-8 keeps room for as many units as it had bytes), rounded up
    // to the allocator's chunks; nothing for an empty text, which shares one static block.
    static qint64 heldBytes(const QString &text)
    {
        if (text.capacity() == 0)
            return 0;
        constexpr qint64 kHeader = 16, kChunkOverhead = 8, kChunk = 16, kSmallest = 32;
        const qint64 request = kHeader + 2 * (qint64(text.capacity()) + 1);
        return std::max(kSmallest, (request + kChunkOverhead + kChunk - 1) / kChunk * kChunk);
    }

private:
    qint64 m_left;
    qint64 m_cap;
};

// Longest text a cell may hold; Excel itself stops at 32767 characters.
constexpr std::size_t kMaxCellTextBytes = 4u * 1024 * 1024;

// Appends one chunk of a cell's text as the XML parser hands it over; false, with nothing
// appended, when the cell would grow past kMaxCellTextBytes.
inline bool appendCellText(std::string &text, const char *data, int length)
{
    if (text.size() + std::size_t(length) > kMaxCellTextBytes)
        return false;
    text.append(data, std::size_t(length));
    return true;
}

// UTF-8 to text, decoding OOXML's _xHHHH_ escapes (Excel writes a carriage return as _x000D_).
QString decodeXlsxText(const std::string &utf8);

} // namespace zkcommon
