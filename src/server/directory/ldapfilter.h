#pragma once

#include <QByteArray>
#include <QString>

namespace divrin::server {

// An account name as a value inside an LDAP search filter: '*', '(', ')', '\' and NUL written as
// \2a, \28, \29, \5c, \00 (RFC 4515), so that no account can widen or change the search.
QByteArray escapeFilterValue(const QString &value);

// The configured filter with every %s replaced by the escaped account name.
QByteArray accountFilter(const QString &userFilter, const QString &account);

} // namespace divrin::server
