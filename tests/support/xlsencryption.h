/*
 * Builds the encryption record for a password and encrypts a workbook stream to match. filePass()
 * comes first: it returns the record and fills the Keys. The caller puts the record into the
 * stream and passes the whole to encrypt() with the same Keys. The record must be in place by
 * then, because the key stream byte for each position depends on its offset in the stream.
 */
#pragma once

// Encrypts a BIFF8 workbook stream as Excel does for a password to open, for tests: RC4
// ([MS-OFFCRYPTO] 2.3.6) or RC4 CryptoAPI (2.3.5), the FILEPASS record right after the BOF.
// Files made here are checked against msoffcrypto-tool, an independent decryptor.

#include <array>
#include <cstdint>
#include <memory>

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

namespace xlscrypt {

enum class Scheme { Rc4, CryptoApi40, CryptoApi128 };

inline QByteArray le16(unsigned v)
{
    QByteArray b;
    b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
    return b;
}
inline QByteArray le32(uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }
inline uint16_t at16(const QByteArray &b, qsizetype at) { return uint16_t(uchar(b[at]) | uchar(b[at + 1]) << 8); }

inline QByteArray utf16(const QString &s)
{
    QByteArray b;
    for (QChar c : s)
        b += le16(c.unicode());
    return b;
}

// A running RC4 key stream: each byte used moves it on, so a second apply() continues where the
// first one stopped. Undoing the encryption takes a fresh object with the same key.
class Rc4
{
public:
    explicit Rc4(const QByteArray &key)
    {
        for (int i = 0; i < 256; ++i)
            s[size_t(i)] = uint8_t(i);
        for (int i = 0, j = 0; i < 256; ++i) {
            // A short key is repeated to fill the 256 steps, so it must not be empty.
            j = (j + s[size_t(i)] + uint8_t(key[i % key.size()])) & 0xFF;
            std::swap(s[size_t(i)], s[size_t(j)]);
        }
    }
    uint8_t next()
    {
        i = (i + 1) & 0xFF;
        j = (j + s[size_t(i)]) & 0xFF;
        std::swap(s[size_t(i)], s[size_t(j)]);
        return s[(s[size_t(i)] + s[size_t(j)]) & 0xFF];
    }
    QByteArray apply(QByteArray b)
    {
        for (char &c : b)
            c = char(uchar(c) ^ next());
        return b;
    }

private:
    std::array<uint8_t, 256> s{};
    int i = 0, j = 0;
};

// base holds 5 bytes for Rc4 and a whole 20-byte SHA-1 hash for the other schemes; key() hashes it
// together with the block number, which gives 16 bytes in each scheme.
struct Keys {
    Scheme scheme;
    QByteArray base;
    QByteArray key(uint32_t block) const
    {
        if (scheme == Scheme::Rc4)
            return QCryptographicHash::hash(base + le32(block), QCryptographicHash::Md5);
        QByteArray k = QCryptographicHash::hash(base + le32(block), QCryptographicHash::Sha1);
        // 40 bits are 5 key bytes, padded with 11 zeros to 16. The padding matters, as RC4's key
        // setup gives another stream for the bare 5 bytes.
        return scheme == Scheme::CryptoApi40 ? k.left(5) + QByteArray(11, '\0') : k.left(16);
    }
};

// The FILEPASS record for the password, and the keys it stands for.
inline QByteArray filePass(Scheme scheme, const QString &password, Keys *keys)
{
    const QByteArray salt = QByteArray::fromHex("0123456789abcdeffedcba9876543210");
    const QByteArray verifier = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    QByteArray data = le16(1);
    if (scheme == Scheme::Rc4) {
        const QByteArray h0 = QCryptographicHash::hash(utf16(password), QCryptographicHash::Md5);
        QByteArray buffer;
        for (int n = 0; n < 16; ++n)
            buffer += h0.left(5) + salt;
        *keys = {scheme, QCryptographicHash::hash(buffer, QCryptographicHash::Md5).left(5)};
        Rc4 rc4(keys->key(0));
        const QByteArray encrypted = rc4.apply(verifier);
        // The same object goes on from the verifier: that took key stream bytes 0 to 15, and the
        // MD5 hash takes 16 to 31. A new object would start again at 0.
        const QByteArray hash = rc4.apply(QCryptographicHash::hash(verifier, QCryptographicHash::Md5));
        data += le16(1) + le16(1) + salt + encrypted + hash;
    } else {
        *keys = {scheme, QCryptographicHash::hash(salt + utf16(password), QCryptographicHash::Sha1)};
        Rc4 rc4(keys->key(0));
        const QByteArray encrypted = rc4.apply(verifier);
        const QByteArray hash = rc4.apply(QCryptographicHash::hash(verifier, QCryptographicHash::Sha1));
        // Eight 4-byte fields, 42 UTF-16 characters and a 2-byte terminator: 32 + 84 + 2 = 118
        // bytes, the size written ahead of the header below.
        QByteArray header = le32(0x04) + le32(0) + le32(0x6801) + le32(0x8004)
                            + le32(scheme == Scheme::CryptoApi40 ? 40 : 128) + le32(1) + le32(0) + le32(0)
                            + utf16(QStringLiteral("Microsoft Base Cryptographic Provider v1.0")) + le16(0);
        data += le16(2) + le16(2) + le32(0x04) + le32(uint32_t(header.size())) + header + le32(16) + salt
                + encrypted + le32(20) + hash;
    }
    return le16(0x002F) + le16(unsigned(data.size())) + data;
}

// The stream encrypted in place: record headers, BOF, FILEPASS, and the sheet offsets of the
// BOUNDSHEET records stay in clear; the key stream runs over the whole stream.
inline QByteArray encrypt(const QByteArray &stream, const Keys &keys)
{
    QByteArray out = stream;
    std::unique_ptr<Rc4> rc4;
    uint32_t block = UINT32_MAX;
    qsizetype keyAt = 0;
    const auto crypt = [&](qsizetype from, qsizetype to) {
        for (qsizetype at = from; at < to; ++at) {
            // Each 1024-byte block has its own key. For at = 2500 the block is 2 and its key
            // stream starts at 2048, so the loop below drops 452 bytes if none of the block was
            // used yet.
            if (uint32_t(at / 1024) != block) {
                block = uint32_t(at / 1024);
                rc4 = std::make_unique<Rc4>(keys.key(block));
                keyAt = qsizetype(block) * 1024;
            }
            // Bytes left in clear use up key stream too; without this skip, the data after a
            // record header would be off by four.
            for (; keyAt < at; ++keyAt)
                rc4->next();
            out[at] = char(uchar(out[at]) ^ rc4->next());
            ++keyAt;
        }
    };
    for (qsizetype at = 0; at + 4 <= out.size();) {
        const uint16_t id = at16(out, at), size = at16(out, at + 2);
        const qsizetype body = at + 4;
        // A record that claims more than is left ends the walk, and the rest stays as it was.
        if (body + size > out.size())
            break;
        if (id != 0x0809 && id != 0x002F)
            crypt(id == 0x0085 ? body + 4 : body, body + size);
        at = body + size;
    }
    return out;
}

} // namespace xlscrypt
