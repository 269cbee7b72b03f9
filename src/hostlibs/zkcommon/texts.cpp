/*
 * Converts the UTF-8 text of a cell and replaces each _xHHHH_ escape by the UTF-16 unit its four
 * hex digits name.
 */
#include "texts.h"

namespace zkcommon {

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

QString decodeXlsxText(const std::string &utf8)
{
    QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    if (utf8.find("_x") == std::string::npos)
        return text;
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        // All seven characters of the escape must be present; anything else is copied as it
        // stands.
        if (text.at(i) == u'_' && i + 6 < n && text.at(i + 1) == u'x' && text.at(i + 6) == u'_') {
            int code = 0;
            bool hex = true;
            for (qsizetype k = i + 2; k < i + 6 && hex; ++k) {
                const int digit = hexDigit(text.at(k));
                hex = digit >= 0;
                code = code * 16 + digit;
            }
            if (hex) {
                // The decoded unit is not scanned again, so _x005F_x000D_ yields the literal text
                // _x000D_. Skipping 6 here plus the loop's own step passes the seven characters.
                out.append(QChar(char16_t(code)));
                i += 6;
                continue;
            }
        }
        out.append(text.at(i));
    }
    return out;
}

} // namespace zkcommon
