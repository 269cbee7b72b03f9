/*
 * Answers calls from a server object held in the same process. Opening seeds a demo database when
 * the file is missing, loads the configuration, opens the server and logs the user in. Later calls
 * carry the token of that login, and once the login is no longer ok they are refused here without
 * reaching the server.
 */
#include "embeddedtransport.h"

#include <QFileInfo>

#include "config.h"
#include "database.h"
#include "demodata.h"
#include "server.h"

namespace divrin::server {

struct EmbeddedTransport::Private
{
    std::shared_ptr<Server> server;
    LoginResult login;
};

EmbeddedTransport::EmbeddedTransport(std::shared_ptr<Server> server, int userId) : d(std::make_unique<Private>())
{
    d->server = std::move(server);
    // Needs the server stored above. A refused login does not throw here; it stays in the result
    // for open to check.
    d->login = d->server->loginTrusted(userId);
}

EmbeddedTransport::~EmbeddedTransport()
{
    logout();
}

std::unique_ptr<EmbeddedTransport> EmbeddedTransport::open(const QString &dbPath, int userId, QString *error)
{
    const QString configPath = defaultConfigPath(dbPath);
    // A PostgreSQL address is not a file path, so it is excluded before the file check and never
    // seeded.
    if (!isPostgresUrl(dbPath) && !QFileInfo::exists(dbPath)) {
        // The host's key is kept when it has one, so that databases seeded one after another
        // (or side by side) all agree with what the module reads.
        InitOptions options;
        options.paramCipherKey = hostCipherKey();
        InitResult seeded;
        const QString failure = initDemoDeployment(dbPath, options, configPath, hostConfigPath(), &seeded);
        if (!failure.isEmpty()) {
            *error = failure;
            return nullptr;
        }
    }
    // Read after seeding, which is given the same configuration path.
    const ServerConfig config = loadServerConfig(configPath);
    ServerOptions options;
    options.paramCipherKey = config.paramCipherKey;
    options.sessionLifetimeMinutes = config.sessionLifetimeMinutes;
    try {
        std::shared_ptr<Server> server = Server::open(dbPath, options);
        auto transport = std::make_unique<EmbeddedTransport>(std::move(server), userId);
        // Returning here destroys the transport, whose logout then does nothing because the login
        // is not ok.
        if (!transport->isLoggedIn()) {
            *error = transport->loginError();
            return nullptr;
        }
        return transport;
    } catch (const std::exception &e) {
        *error = QString::fromStdString(e.what());
        return nullptr;
    }
}

bool EmbeddedTransport::isLoggedIn() const
{
    return d->login.ok;
}

QString EmbeddedTransport::loginError() const
{
    return d->login.error;
}

int EmbeddedTransport::userId() const
{
    return d->login.userId;
}

QString EmbeddedTransport::userName() const
{
    return d->login.userName;
}

std::shared_ptr<Server> EmbeddedTransport::server() const
{
    return d->server;
}

zkfa::CallReply EmbeddedTransport::call(const QString &method, const QString &parameters)
{
    // After a logout the stored error is the logged-out text; the fallback covers a refusal that
    // came without one.
    if (!d->login.ok)
        return {-1, d->login.error.isEmpty() ? QStringLiteral("没有登录") : d->login.error, {}};
    const CallResult r = d->server->call(d->login.token, method, parameters);
    return {r.result, r.error, r.rowset};
}

void EmbeddedTransport::logout()
{
    // Clearing ok makes a second logout harmless, such as the destructor's after an explicit one.
    if (d->login.ok) {
        d->server->logout(d->login.token);
        d->login.ok = false;
        d->login.error = QStringLiteral("已经退出登录");
    }
}

} // namespace divrin::server
