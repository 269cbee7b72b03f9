#pragma once

#include <string>

#include <QByteArray>
#include <QString>

namespace divrin::server {

// An attribute value of a reply: XML's special characters escaped, control characters that
// XML cannot carry at all replaced, so that strict readers take every answer; C1 controls and
// bidirectional marks replaced too (U+FFFD), so that a quoted value cannot disguise a text.
std::string escapeAttribute(const QString &text);

// <Reply result="N" error="…"/>, or with the rowset as its only child.
std::string replyXml(int result, const QString &error, const QByteArray &rowset = {});

// <Session token="…" user="N" name="…"/>
std::string sessionXml(const QString &token, int userId, const QString &name);

} // namespace divrin::server
