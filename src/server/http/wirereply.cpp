#include "wirereply.h"

namespace divrin::server {

std::string escapeAttribute(const QString &text)
{
    std::string out;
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
