#pragma once

// The rule for local passwords, the same for operator add and passwd.
#include <QString>

namespace divrin::server {

struct User;

// Empty when the operator may have the password; otherwise why not: fewer characters than
// minLength, or the operator's own ID or name (whatever the case).
QString passwordProblem(const QString &password, const User &user, int minLength);

// One line of standard input without its line end; empty at its end. At a terminal it asks
// on standard error and does not echo what is typed.
QString readPasswordLine();

} // namespace divrin::server
