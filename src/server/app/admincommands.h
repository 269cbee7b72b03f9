#pragma once

// The administration commands: operators, account books, rights, the password and the audit
// of these changes. Each change is one transaction with its audit row.
#include <QStringList>

namespace divrin::server::cli {

struct Options;

// divrin-server operator add|set|disable|enable|list
int operatorCommand(const QString &action, const Options &o);
// divrin-server book add|rename|list
int bookCommand(const QString &action, const Options &o);
// divrin-server grant / revoke
int grantCommand(const Options &o);
int revokeCommand(const Options &o);
// divrin-server passwd
int passwdCommand(const Options &o);
// divrin-server audit
int auditCommand(const Options &o);

} // namespace divrin::server::cli
