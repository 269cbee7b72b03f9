/*
 * Makes and checks the server's secrets with libsodium: password hashes, session tokens with their
 * stored hashes, and cipher keys. Each function that calls the library first goes through
 * ensureSodium, directly or by way of randomHex.
 */
#include "credentials.h"

#include <stdexcept>

#include <sodium.h>

namespace divrin::server {

namespace {

void ensureSodium()
{
    // A static local runs sodium_init once, even with concurrent first callers. It returns 1 when
    // already initialised, so only a negative result is a failure.
    static const int ready = sodium_init();
    if (ready < 0)
        throw std::runtime_error("libsodium cannot be initialised");
}

QString randomHex(std::size_t bytes)
{
    ensureSodium();
    QByteArray raw(qsizetype(bytes), Qt::Uninitialized);
    randombytes_buf(raw.data(), bytes);
    return QString::fromLatin1(raw.toHex());
}

} // namespace

QString hashPassword(const QString &password)
{
    ensureSodium();
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, utf8.constData(), std::size_t(utf8.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return QString::fromLatin1(out);
}

bool verifyPassword(const QString &hash, const QString &password)
{
    ensureSodium();
    // An operator without a stored hash cannot log in with any password.
    if (hash.isEmpty())
        return false;
    const QByteArray stored = hash.toLatin1();
    const QByteArray utf8 = password.toUtf8();
    return crypto_pwhash_str_verify(stored.constData(), utf8.constData(), std::size_t(utf8.size())) == 0;
}

QString newSessionToken()
{
    return randomHex(32);
}

// Unkeyed and unsalted, so the same token gives the same 32 raw bytes each time and can be found
// by its hash.
QByteArray tokenHash(const QString &token)
{
    ensureSodium();
    const QByteArray text = token.toLatin1();
    QByteArray out(crypto_generichash_BYTES, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char *>(out.data()), std::size_t(out.size()),
                       reinterpret_cast<const unsigned char *>(text.constData()), std::size_t(text.size()), nullptr, 0);
    return out;
}

QString newParamCipherKey()
{
    return randomHex(8).toUpper();
}

} // namespace divrin::server
