#pragma once

// The audit of administration commands: each change a row of the store's audit, in the
// command's own transaction, naming the system user who ran it.
#include <QJsonObject>
#include <QString>

namespace divrin::server {

class Store;
struct Book;
struct Security;
struct User;

// The login name of the user running this process; under sudo, the user who ran sudo.
QString systemUser();

// Writes one row: the command ("operator add", "grant", "load securities", ...) with the values
// before and after (an empty object where there was none or is none).
void auditAdmin(Store &store, const QString &command, const QJsonObject &before, const QJsonObject &after);

// The values an audit row shows; an operator's password only as whether one is set.
QJsonObject auditValues(const User &user);
QJsonObject auditValues(const Book &book);
QJsonObject auditValues(const Security &security);
// A grant: on a book (ztbh > 0) or the settings screen (ztbh 0).
QJsonObject grantValues(int userId, int ztbh, int mask);

} // namespace divrin::server
