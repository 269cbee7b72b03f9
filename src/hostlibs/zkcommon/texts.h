#pragma once

#include <string>

#include <QString>

namespace zkcommon {

// Cell texts the reader may hold at once: shared strings and inline texts together. A workbook
// beyond it is refused rather than allowed to exhaust memory.
class TextBudget
{
public:
    explicit TextBudget(qint64 bytes = 512ll * 1024 * 1024) : m_left(bytes) {}
    // Takes a text of this many UTF-8 bytes; false when the budget is spent.
    bool take(qint64 bytes)
    {
        m_left -= bytes + qint64(sizeof(QString));
        return m_left >= 0;
    }

private:
    qint64 m_left;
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
