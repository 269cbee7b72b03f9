/*
 * Judges whether an operator may have a password, and reads one from standard input with the echo
 * off at a terminal. The two functions do not call each other and keep no state between calls.
 */
#include "passwordrule.h"

#include <cstdio>
#include <iostream>
#include <string>

#include <termios.h>
#include <unistd.h>

#include "store.h"

namespace divrin::server {

QString passwordProblem(const QString &password, const User &user, int minLength)
{
    // Counts code points, not UTF-16 units: an emoji of one code point counts as 1, where size()
    // would give 2.
    if (password.toUcs4().size() < minLength)
        return QStringLiteral("the password needs at least %1 characters (Login/MinPasswordLength)").arg(minLength);
    // Trimmed for the comparison only, so " 42 " is refused for operator 42, while the length
    // above includes the spaces.
    const QString trimmed = password.trimmed();
    if (trimmed.compare(QString::number(user.id), Qt::CaseInsensitive) == 0
        || (!user.name.isEmpty() && trimmed.compare(user.name.trimmed(), Qt::CaseInsensitive) == 0))
        return QStringLiteral("the password may not be the operator's ID or name");
    return {};
}

QString readPasswordLine()
{
    // Typed at a terminal, the password is not echoed; a script pipes it in.
    termios saved{};
    const bool terminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        std::fputs("password: ", stderr);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
    }
    // getline removes only the line feed, so a line piped in with CR LF would otherwise carry the
    // carriage return into the password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

} // namespace divrin::server
