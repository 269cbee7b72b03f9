#pragma once

#include <memory>

#include <QString>

#include "zkfa/transport.h"

namespace divrin::server {

class Server;

// The server code in the host's own process: calls go straight to Server::call under a session
// opened for a known operator without a password (the embedded host's trusted login).
class EmbeddedTransport final : public zkfa::Transport
{
public:
    EmbeddedTransport(std::shared_ptr<Server> server, int userId);
    ~EmbeddedTransport() override;

    // Opens the SQLite database at dbPath (or the PostgreSQL database of a postgresql:// URL)
    // with the key of the server's configuration file beside it; a database file that does not
    // exist yet is created with the demo data first (see initDemoDeployment), under the key of
    // the host's configuration when it has one.
    // Gives null and sets *error when that fails.
    static std::unique_ptr<EmbeddedTransport> open(const QString &dbPath, int userId, QString *error);

    bool isLoggedIn() const;
    QString loginError() const;
    int userId() const;
    QString userName() const;
    std::shared_ptr<Server> server() const;

    zkfa::CallReply call(const QString &method, const QString &parameters) override;
    void logout() override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace divrin::server
