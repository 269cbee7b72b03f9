// Fuzz target for the reader of the server's replies: any body is either refused or read into
// a reply whose rowset is a piece of the body, and the reply written back the way the server
// writes it reads the same again. Login answers are read from the same bytes.
#include <cstdint>
#include <cstdlib>

#include <QByteArray>

#include "zkfa/replyparser.h"

namespace {

QByteArray escapedAttribute(const QByteArray &text)
{
    QByteArray out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\t': out += "&#9;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        default: out += c; break;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(bytes), qsizetype(size));
    if (const auto reply = zkfa::wire::parseReply(body)) {
        if (!body.contains(reply->data))
            std::abort();
        const QByteArray again = "<Reply result=\"" + QByteArray::number(reply->result) + "\" error=\""
                                 + escapedAttribute(reply->error.toUtf8()) + "\">" + reply->data + "</Reply>";
        const auto back = zkfa::wire::parseReply(again);
        if (!back || back->result != reply->result || back->error != reply->error || back->data != reply->data)
            std::abort();
    }
    if (const auto session = zkfa::wire::parseSession(body))
        if (session->token.isEmpty())
            std::abort();   // a session without a token must be refused
    return 0;
}
