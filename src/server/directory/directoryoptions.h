#pragma once

#include <QString>

namespace divrin::server {

// The company directory that operators tied to a directory account log in against
// ([Directory] of the server's configuration file). An empty url: no directory.
struct DirectoryOptions
{
    QString url;                 // ldap://host[:port] or ldaps://host[:port]
    bool startTls = false;       // StartTLS on an ldap:// connection
    bool allowPlaintext = false; // an ldap:// connection without TLS, for trials only
    QString caFile;              // authorities for the directory's certificate; empty: the system's
    QString baseDn;              // where accounts are searched
    QString userFilter = QStringLiteral("(uid=%s)");
    QString bindDn;              // the search's own account; empty: an anonymous search
    QString bindPassword;
    int timeoutMs = 5000;        // for a whole login against the directory

    bool configured() const { return !url.isEmpty(); }
};

// Why a configuration cannot be used (empty when it can): a plain ldap:// connection without
// StartTls or AllowPlaintext, an unknown scheme, a missing base or a filter without %s.
QString directoryConfigError(const DirectoryOptions &options);

} // namespace divrin::server
