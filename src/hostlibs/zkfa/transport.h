#pragma once

#include <QByteArray>
#include <QString>

namespace zkfa {

// What one business method answered. result >= 0 is success; data is the rowset text
// (ADO XML persistence format, UTF-8) or empty for commands.
struct CallReply
{
    int result = -1;
    QString error;
    QByteArray data;
};

// How the service library reaches the application server: over HTTP, or in-process for the
// embedded default. A transport is logged in when it is handed to the library; it never
// throws: a broken connection is a negative result with a clear text.
class Transport
{
public:
    virtual ~Transport() = default;
    virtual CallReply call(const QString &method, const QString &parameters) = 0;
    virtual void logout() = 0;
};

} // namespace zkfa
