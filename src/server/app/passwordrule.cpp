#include "passwordrule.h"

#include <iostream>
#include <string>

#include "store.h"

namespace divrin::server {

QString passwordProblem(const QString &password, const User &user, int minLength)
{
    if (password.toUcs4().size() < minLength)
        return QStringLiteral("the password needs at least %1 characters (Login/MinPasswordLength)").arg(minLength);
    const QString trimmed = password.trimmed();
    if (trimmed.compare(QString::number(user.id), Qt::CaseInsensitive) == 0
        || (!user.name.isEmpty() && trimmed.compare(user.name.trimmed(), Qt::CaseInsensitive) == 0))
        return QStringLiteral("the password may not be the operator's ID or name");
    return {};
}

QString readPasswordLine()
{
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

} // namespace divrin::server
