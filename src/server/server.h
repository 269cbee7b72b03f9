#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QString>

#include "callresult.h"
#include "directoryoptions.h"

namespace divrin::server {

class Store;
class StoreFactory;

struct LoginResult
{
    bool ok = false;
    QString token;
    int userId = 0;
    QString userName;
    QString error;
    bool serverFault = false;   // the store failed: not the client's credentials (HTTP 500)
    bool unavailable = false;   // the company directory did not answer or was not trusted (HTTP 503)
};

// What the server counts for its metrics.
struct ServerStats
{
    std::uint64_t loginFailures = 0;      // wrong operator or password
    std::uint64_t loginsThrottled = 0;    // refused for earlier failures
    int storeConnectionsInUse = 0;        // lent to calls now
    int directoryUp = -1;                 // -1: no directory; else whether the last contact reached it
    std::uint64_t directoryUnavailable = 0; // directory logins that found it unavailable
};

struct ServerOptions
{
    QString paramCipherKey;           // deployment key of enciphered parameters (16 hex digits)
    DirectoryOptions directory;       // operators tied to a directory account log in there
    int sessionLifetimeMinutes = 720; // sliding: renewed by use
    int sessionMaxLifetimeHours = 24; // absolute: from the login, whatever the use
    int sessionsPerOperator = 16;     // a new login ends the operator's oldest beyond this
    // Login throttling, per operator and per client address (the address allows four times as
    // many, for operators behind one gateway): failures beyond the free ones make the next
    // attempt wait 2, 4, 8 … seconds, at most loginLockoutSeconds; a success or a quiet
    // lock-out window forgets them.
    int loginFreeFailures = 5;
    int loginLockoutSeconds = 900;
    // Refused logins go into the audit as one row per operator, address and kind a window.
    int loginAuditWindowSeconds = 60;
    int busyTimeoutMs = 10000;
    int poolSize = 0;                 // connections open at most, 0: one per call at once
};

// The application server's business layer: logins, sessions kept in the database, and every
// business method with its checks. Thread-safe: each call borrows a connection of its own from
// the server's pool. A call that the database undid for a concurrent one (another thread or
// another server on the same PostgreSQL) is run again, a few times at most.
class Server
{
public:
    Server(std::unique_ptr<StoreFactory> factory, ServerOptions options);
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Opens a database made by initDatabase: a SQLite path or a postgresql:// URL (a clear
    // exception when it is none, or of a newer schema).
    static std::unique_ptr<Server> open(const QString &database, ServerOptions options);
    static std::unique_ptr<Server> openSqlite(const QString &dbPath, ServerOptions options);

    // address: the client's, for the throttling and the login audit (empty in process).
    LoginResult login(int userId, const QString &password, const QString &address = {});
    // For the embedded host, which runs as a known operator without a password.
    LoginResult loginTrusted(int userId);
    void logout(const QString &token, const QString &address = {});
    // Writes the counts of refused logins of every window, closed or not. Windows are also
    // written as they close, at the next login, and when the server ends.
    void writeRefusedLogins();

    // The operator of a live session, checked before a request's body is read; nothing for a
    // missing, unknown or expired one. A store that cannot be read throws StoreError.
    std::optional<int> sessionUser(const QString &token);
    // Whether the store answers a query: the front end's health check.
    bool storeReachable();
    // Sessions neither expired nor past their lifetime (a store that cannot be read throws StoreError).
    int liveSessions();
    ServerStats stats() const;
    // Asks the company directory whether it answers (bounded by its time-out), as the state
    // that /health and /metrics tell; empty text when it does or none is configured, else why.
    QString probeDirectory();
    // Whether a business method of this name exists.
    static bool hasMethod(const QString &method);

    CallResult call(const QString &token, const QString &method, const QByteArray &parameterUtf8);
    CallResult call(const QString &token, const QString &method, const QString &parameters);

    struct Private;
private:
    std::unique_ptr<Private> d;
};

} // namespace divrin::server
