#pragma once

#include <QByteArray>
#include <QString>

namespace divrin::server {

// argon2id password hashes (libsodium's string form, salt and limits included).
QString hashPassword(const QString &password);
bool verifyPassword(const QString &hash, const QString &password);

// A new random session token (64 hex digits) and the hash under which the database keeps it,
// so that a copy of the database gives no usable token.
QString newSessionToken();
QByteArray tokenHash(const QString &token);

// 16 random uppercase hexadecimal digits, the form of ParamCipherKey.
QString newParamCipherKey();

} // namespace divrin::server
