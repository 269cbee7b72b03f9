#pragma once

#include <atomic>

#include <QString>

#include "directoryoptions.h"

namespace divrin::server {

// What the directory said of an account and its password.
struct DirectoryVerdict
{
    enum Kind {
        Accepted,      // the account exists once and the password binds as it
        Rejected,      // no such account, more than one, or a wrong or empty password
        Unavailable,   // the directory did not answer in time, or not as a directory
        Untrusted,     // its certificate failed the chain or name check
    };
    Kind kind = Unavailable;
    QString detail;    // for the server's log; never holds the password
};

// Logs in against the company directory over LDAP (OpenLDAP's client library): search the
// account with the configured filter, as the search account or anonymously, then bind as the
// entry found with the password given. Each login has a connection of its own, so the client
// is used from any thread; nothing of the password is kept.
class DirectoryClient
{
public:
    explicit DirectoryClient(DirectoryOptions options);

    DirectoryVerdict authenticate(const QString &account, const QString &password) const;
    // Connects (and binds as the search account, when one is configured): the health check.
    DirectoryVerdict probe() const;

    // Whether the last contact with the directory reached it, for /health and /metrics.
    bool lastReachable() const { return m_reachable.load(); }
    const DirectoryOptions &options() const { return m_options; }

private:
    DirectoryVerdict run(const QString *account, const QString *password) const;

    DirectoryOptions m_options;
    mutable std::atomic<bool> m_reachable{true};
};

} // namespace divrin::server
