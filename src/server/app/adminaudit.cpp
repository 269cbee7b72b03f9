/*
 * Builds and stores the audit rows of administration commands. A caller turns the record before
 * and after its change into JSON with auditValues or grantValues; auditAdmin then adds the acting
 * system user and the time and hands the row to the store. Call it before the command's
 * transaction commits, so that change and row belong together.
 */
#include "adminaudit.h"

#include <pwd.h>
#include <unistd.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include "rightnames.h"
#include "store.h"

namespace divrin::server {

namespace {

QString compact(const QJsonObject &values)
{
    // An empty object becomes a null string, which auditCommand shows as "-" or as JSON null.
    return values.isEmpty() ? QString() : QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact));
}

} // namespace

QString systemUser()
{
    // sudo leaves the invoking user in SUDO_USER; only root's word for it counts.
    const QString sudoUser = qEnvironmentVariable("SUDO_USER");
    if (::geteuid() == 0 && !sudoUser.isEmpty())
        return sudoUser;
    // A user id without a passwd entry is recorded by number, such as "uid 1001".
    if (const passwd *entry = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return QStringLiteral("uid %1").arg(::geteuid());
}

void auditAdmin(Store &store, const QString &command, const QJsonObject &before, const QJsonObject &after)
{
    AuditEntry entry;
    entry.method = command;
    entry.before = compact(before);
    entry.after = compact(after);
    entry.time = QDateTime::currentDateTime();
    entry.actor = systemUser();
    store.addAudit(entry);
}

QJsonObject auditValues(const User &user)
{
    QJsonObject values{{"id", user.id},
                       {"name", user.name},
                       {"enabled", user.enabled},
                       {"password", !user.passwordHash.isEmpty()}};
    // The key is left out when there is no account; tying or untying an operator still makes the
    // two objects differ.
    if (!user.directoryAccount.isEmpty())
        values.insert(QStringLiteral("directoryAccount"), user.directoryAccount);
    return values;
}

QJsonObject auditValues(const Book &book)
{
    return QJsonObject{{"id", book.ztbh}, {"name", book.name}};
}

QJsonObject auditValues(const Security &s)
{
    return QJsonObject{{"zqnm", qint64(s.zqnm)}, {"zqdm", s.zqdm}, {"zqjc", s.zqjc},
                       {"zqlb", s.zqlb},         {"sclb", s.sclb}, {"hblx", s.hblx}};
}

QJsonObject grantValues(int userId, int ztbh, int mask)
{
    QJsonObject values{{"operator", userId}, {"rights", rightsText(mask)}};
    if (ztbh > 0)
        values.insert(QStringLiteral("book"), ztbh);
    else
        values.insert(QStringLiteral("screen"), true);
    return values;
}

} // namespace divrin::server
