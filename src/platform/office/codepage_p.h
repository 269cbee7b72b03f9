#pragma once

// 8-bit texts of Excel 95 and older files, in the code page their CODEPAGE record names.

#include <cstdint>

#include <QString>

namespace office::biff {

class TextCodePage
{
public:
    TextCodePage();
    ~TextCodePage();
    TextCodePage(const TextCodePage &) = delete;
    TextCodePage &operator=(const TextCodePage &) = delete;

    // False when the system has no converter for it; the texts stay Latin-1 then.
    bool set(uint16_t codePage);
    // Bytes that are no character of the code page become U+FFFD.
    QString decode(const unsigned char *data, qsizetype size) const;

private:
    void *m_iconv = nullptr; // iconv_t; null for Latin-1, the default of files without CODEPAGE
};

} // namespace office::biff
