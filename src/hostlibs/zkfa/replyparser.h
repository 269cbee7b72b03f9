#pragma once

// Reading the server's answers of the wire contract: <Reply result error>rowset</Reply> and
// <Session token user name/>. Private to the HTTP transport.

#include <optional>

#include <QByteArray>
#include <QString>

#include "zkfa/transport.h"

namespace zkfa::wire {

// The rowset child is handed on as it stands, without being parsed here: cut out of the
// body's own buffer when the caller hands the body over.
std::optional<CallReply> parseReply(QByteArray body);

struct SessionReply
{
    QByteArray token;
    int user = 0;
    QString name;
};
std::optional<SessionReply> parseSession(const QByteArray &body);

} // namespace zkfa::wire
