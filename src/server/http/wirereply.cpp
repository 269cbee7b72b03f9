#include "wirereply.h"

namespace divrin::server {

namespace {

// C1 controls (U+0085 ends a line for some readers, U+009B starts a terminal's escape) and the
// marks that turn the direction of text, with which a quoted value could make an error text
// read other than it is.
bool isHiddenControl(char16_t c)
{
    return (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E)
           || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

std::string escapeAttribute(const QString &shown)
{
    std::string out;
    QString text = shown;
    for (QChar &c : text) {
        if (isHiddenControl(c.unicode()))
            c = QChar(0xFFFD);
    }
    const QByteArray utf8 = text.toUtf8();
    out.reserve(std::size_t(utf8.size()));
    for (char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        case '\t': out += "&#9;"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20)
                out += "\xEF\xBF\xBD";   // U+FFFD: XML 1.0 has no form for these, not even &#N;
            else
                out += c;
        }
    }
    return out;
}

std::string replyXml(int result, const QString &error, const QByteArray &rowset)
{
    std::string body = "<Reply result=\"" + std::to_string(result) + "\" error=\"" + escapeAttribute(error) + "\"";
    if (rowset.isEmpty())
        return body + "/>";
    body.reserve(body.size() + std::size_t(rowset.size()) + 16);
    body += ">";
    body.append(rowset.constData(), std::size_t(rowset.size()));
    body += "</Reply>";
    return body;
}

std::string sessionXml(const QString &token, int userId, const QString &name)
{
    return "<Session token=\"" + escapeAttribute(token) + "\" user=\"" + std::to_string(userId) + "\" name=\""
           + escapeAttribute(name) + "\"/>";
}

} // namespace divrin::server
