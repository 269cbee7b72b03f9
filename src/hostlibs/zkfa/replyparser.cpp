#include "zkfa/replyparser.h"

#include <algorithm>
#include <string_view>

#include <pugixml.hpp>

namespace zkfa::wire {

namespace {

// The end of the start tag that begins at 'from' ('<'), skipping quoted attribute values,
// which may hold '>'. -1 when the tag does not end.
qsizetype startTagEnd(const QByteArray &body, qsizetype from)
{
    char quote = 0;
    for (qsizetype i = from; i < body.size(); ++i) {
        const char c = body.at(i);
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return -1;
}

} // namespace

std::optional<CallReply> parseReply(QByteArray body)
{
    const qsizetype start = body.indexOf("<Reply");
    if (start < 0)
        return std::nullopt;
    const qsizetype end = startTagEnd(body, start);
    if (end < 0)
        return std::nullopt;
    const bool selfClosing = body.at(end - 1) == '/';
    QByteArray tag = body.mid(start, end - start + 1);
    // The start tag alone is not well-formed XML, so it is closed in place: <Reply result="3">
    // becomes <Reply result="3"/>, which the parser accepts as a whole document.
    if (!selfClosing)
        tag.insert(tag.size() - 1, '/');

    pugi::xml_document doc;
    if (!doc.load_buffer(tag.constData(), std::size_t(tag.size()), pugi::parse_default, pugi::encoding_utf8))
        return std::nullopt;
    const pugi::xml_node reply = doc.child("Reply");
    const pugi::xml_attribute result = reply.attribute("result");
    if (!reply || !result)
        return std::nullopt;
    CallReply out;
    bool ok = false;
    out.result = QString::fromUtf8(result.value()).trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    out.error = QString::fromUtf8(reply.attribute("error").value());
    if (!selfClosing) {
        const qsizetype close = body.lastIndexOf("</Reply>");
        // A missing end tag gives -1, which is also less than end, so this one test covers it.
        if (close < end)
            return std::nullopt;
        // The rowset is cut out of the body's own buffer, not copied out of it.
        qsizetype from = end + 1, to = close;
        auto blank = [&body](qsizetype i) { const char c = body.at(i); return c == ' ' || (c >= '\t' && c <= '\r'); };
        while (from < to && blank(from))
            ++from;
        while (to > from && blank(to - 1))
            --to;
        // The tail goes first because 'to' counts from the start of the untouched buffer. For
        // <Reply result="3"><R/></Reply> end is 17, from 18 and to 22: truncating to 22 bytes and
        // then removing 18 leaves <R/>.
        body.truncate(to);
        body.remove(0, from);
        out.data = std::move(body);
    }
    return out;
}

std::optional<SessionReply> parseSession(const QByteArray &body)
{
    pugi::xml_document doc;
    if (!doc.load_buffer(body.constData(), std::size_t(body.size()), pugi::parse_default, pugi::encoding_utf8))
        return std::nullopt;
    const pugi::xml_node session = doc.child("Session");
    const std::string_view token = session.attribute("token").value();
    // The token goes out in a header of every call: a space, a control character or a line
    // break would change the request (a header of the server's choosing, behind a proxy too).
    if (!session || token.empty()
        || std::any_of(token.begin(), token.end(), [](char c) { return c < '!' || c > '~'; }))
        return std::nullopt;
    SessionReply out;
    out.token = QByteArray(token.data(), qsizetype(token.size()));
    out.user = session.attribute("user").as_int();
    out.name = QString::fromUtf8(session.attribute("name").value());
    return out;
}

} // namespace zkfa::wire
