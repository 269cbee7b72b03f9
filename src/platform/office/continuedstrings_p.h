#pragma once

// Reading records whose data goes on in CONTINUE records: the shared string table and the
// STRING result of a formula. A character run that crosses into the next record starts there
// with a fresh option byte (compressed or UTF-16); other fields simply go on.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <QString>

namespace office::biff {

class ContinuedData
{
public:
    void clear()
    {
        m_parts.clear();
        m_part = 0;
        m_pos = 0;
    }
    void add(const unsigned char *data, qsizetype size)
    {
        if (size > 0)
            m_parts.push_back({data, size});
    }

    bool readU8(uint8_t *v)
    {
        if (!ensure())
            return false;
        *v = m_parts[m_part].data[m_pos++];
        return true;
    }
    bool readU16(uint16_t *v)
    {
        uint8_t a, b;
        if (!readU8(&a) || !readU8(&b))
            return false;
        *v = uint16_t(a | (b << 8));
        return true;
    }
    bool readU32(uint32_t *v)
    {
        uint16_t a, b;
        if (!readU16(&a) || !readU16(&b))
            return false;
        *v = a | (uint32_t(b) << 16);
        return true;
    }
    bool skip(uint64_t n)
    {
        while (n > 0) {
            if (!ensure())
                return false;
            const uint64_t here = std::min<uint64_t>(n, uint64_t(m_parts[m_part].size - m_pos));
            m_pos += qsizetype(here);
            n -= here;
        }
        return true;
    }

    // A string of the shared string table (XLUnicodeRichExtendedString); with rich = false the
    // plain XLUnicodeString of LABEL and STRING records.
    bool readString(QString *out, bool rich = true)
    {
        uint16_t count;
        uint8_t flags;
        if (!readU16(&count) || !readU8(&flags))
            return false;
        uint16_t runs = 0;
        uint32_t extSize = 0;
        if (rich && (flags & 0x08) && !readU16(&runs))
            return false;
        if (rich && (flags & 0x04) && !readU32(&extSize))
            return false;
        if (!readChars(count, flags & 1, out))
            return false;
        return skip(uint64_t(runs) * 4 + extSize);
    }

private:
    struct Part {
        const unsigned char *data;
        qsizetype size;
    };

    bool ensure()
    {
        while (m_part < m_parts.size() && m_pos >= m_parts[m_part].size) {
            ++m_part;
            m_pos = 0;
        }
        return m_part < m_parts.size();
    }

    bool readChars(qsizetype count, bool wide, QString *out)
    {
        if (count == 0) {
            out->clear();
            return true;
        }
        // A string inside one record, the usual case, is copied once.
        if (m_part < m_parts.size() && m_parts[m_part].size - m_pos >= count * (wide ? 2 : 1)) {
            const unsigned char *p = m_parts[m_part].data + m_pos;
            if (wide) {
                *out = QString(count, Qt::Uninitialized);
                std::memcpy(out->data(), p, size_t(count) * 2); // BIFF is little-endian, as are our hosts
                m_pos += count * 2;
            } else {
                *out = QString::fromLatin1(reinterpret_cast<const char *>(p), count);
                m_pos += count;
            }
            return true;
        }
        *out = QString(count, Qt::Uninitialized);
        char16_t *dst = reinterpret_cast<char16_t *>(out->data());
        qsizetype done = 0;
        while (done < count) {
            if (m_part >= m_parts.size() || m_pos >= m_parts[m_part].size) {
                if (m_part >= m_parts.size())
                    return false;
                ++m_part;
                m_pos = 0;
                if (m_part >= m_parts.size() || m_parts[m_part].size < 1)
                    return false;
                wide = m_parts[m_part].data[m_pos++] & 1;
                continue;
            }
            const unsigned char *p = m_parts[m_part].data;
            if (wide) {
                while (done < count && m_pos + 1 < m_parts[m_part].size) {
                    dst[done++] = char16_t(p[m_pos] | (p[m_pos + 1] << 8));
                    m_pos += 2;
                }
                if (done < count && m_pos + 1 == m_parts[m_part].size)
                    return false; // half a character before the boundary
            } else {
                while (done < count && m_pos < m_parts[m_part].size)
                    dst[done++] = p[m_pos++];
            }
        }
        return true;
    }

    std::vector<Part> m_parts;
    size_t m_part = 0;
    qsizetype m_pos = 0;
};

} // namespace office::biff
