#pragma once

// The HTTP transport of the wire contract: POST /login, /call/<Method>, /logout over one
// keep-alive connection. Never throws; a broken connection is a negative result with a text.

#include <memory>

#include <QString>

#include "zkfa/hostsettings.h"
#include "zkfa/transport.h"

namespace zkfa {

class HttpTransport final : public Transport
{
public:
    // url: "http://host:port" or "https://host:port" (a path prefix is allowed). Every call is
    // bounded by limits (a time-out for connecting and each read and write, a deadline for the
    // whole call, a most for the reply); one that goes past a bound ends with a text that names
    // it. An https server's certificate must be valid for the host and issued by an authority
    // of caFile (PEM), or of the system's store when caFile is empty.
    explicit HttpTransport(const QString &url, const HttpLimits &limits = {}, const QString &caFile = {});
    ~HttpTransport() override;

    // POST /login. False with *error (the server's text, or the connection's) on failure.
    bool login(int user, const QString &password, QString *error = nullptr);
    bool loggedIn() const;
    int userId() const;
    QString userName() const;

    CallReply call(const QString &method, const QString &parameters) override;
    void logout() override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace zkfa
