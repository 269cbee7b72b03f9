/*
 * Decrypts an RC4-encrypted Workbook stream when Excel's default password fits.
 * decryptWithDefaultPassword() reads the FILEPASS body, builds a Scheme that derives a key for
 * each block, and checks the password against the stored verifier. It then walks the records of
 * the encrypted stream and decrypts their bodies in a copy through KeyStream. Record headers and a
 * few records stay in clear but still use up key stream, so the work is tied to absolute stream
 * offsets and has to run forwards.
 */
#include "biffdecrypt_p.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include <QCryptographicHash>
#include <QString>

#include "biffrecords_p.h"

namespace office::biff {

using bytes::u16;
using bytes::u32;

namespace {

const QString kDefaultPassword = QStringLiteral("VelvetSweatshop");
constexpr qsizetype kBlock = 1024; // the key changes every 1,024 bytes of the stream

// The cipher carries its state from byte to byte, so bytes must be taken in order. The key must
// not be empty, as its size is a divisor in the set-up.
class Rc4
{
public:
    explicit Rc4(const QByteArray &key)
    {
        for (int i = 0; i < 256; ++i)
            m_s[size_t(i)] = uint8_t(i);
        uint8_t j = 0;
        for (int i = 0; i < 256; ++i) {
            j = uint8_t(j + m_s[size_t(i)] + uint8_t(key[i % key.size()]));
            std::swap(m_s[size_t(i)], m_s[j]);
        }
    }
    uint8_t next()
    {
        m_i = uint8_t(m_i + 1);
        m_j = uint8_t(m_j + m_s[m_i]);
        std::swap(m_s[m_i], m_s[m_j]);
        return m_s[uint8_t(m_s[m_i] + m_s[m_j])];
    }
    QByteArray apply(const unsigned char *data, qsizetype n)
    {
        QByteArray out(n, Qt::Uninitialized);
        for (qsizetype i = 0; i < n; ++i)
            out[i] = char(data[i] ^ next());
        return out;
    }

private:
    std::array<uint8_t, 256> m_s{};
    uint8_t m_i = 0, m_j = 0;
};

// Low byte first, without a terminator, as both schemes hash the password.
QByteArray utf16(const QString &s)
{
    QByteArray b;
    for (QChar c : s)
        b.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    return b;
}

QByteArray le32(uint32_t v)
{
    QByteArray b(4, Qt::Uninitialized);
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xFF);
    return b;
}

// The key of each block, and the check of the password, for the two RC4 schemes.
struct Scheme {
    QCryptographicHash::Algorithm hash;
    QByteArray base; // what the block number is hashed with
    int keyBytes;    // CryptoAPI keys shorter than 128 bits are padded with zeros
    bool cryptoApi;

    QByteArray key(uint32_t block) const
    {
        // The block number goes in as 4 bytes, low byte first, after the base; each block thus has
        // a key of its own.
        QByteArray k = QCryptographicHash::hash(base + le32(block), hash);
        if (!cryptoApi)
            return k; // the whole MD5 digest
        // A 40-bit key is 5 bytes of the hash plus 11 zeros, 16 in all; the other lengths are used
        // as cut.
        k.truncate(keyBytes);
        if (keyBytes == 5)
            k.append(QByteArray(11, '\0'));
        return k;
    }
};

// [MS-OFFCRYPTO] 2.3.6.2: MD5 of the password, its first five bytes with the salt sixteen times.
Scheme standardScheme(const unsigned char *salt)
{
    const QByteArray h0 = QCryptographicHash::hash(utf16(kDefaultPassword), QCryptographicHash::Md5);
    QByteArray buffer;
    for (int i = 0; i < 16; ++i)
        buffer += h0.left(5) + QByteArray(reinterpret_cast<const char *>(salt), 16);
    const QByteArray h1 = QCryptographicHash::hash(buffer, QCryptographicHash::Md5);
    // Only five bytes of the second digest go on into the block keys. The 16 isn't used by key(),
    // which returns the whole digest for this scheme.
    return {QCryptographicHash::Md5, h1.left(5), 16, false};
}

// [MS-OFFCRYPTO] 2.3.5.2: SHA-1 of the salt and the password.
Scheme cryptoApiScheme(const unsigned char *salt, int keyBits)
{
    const QByteArray h0 = QCryptographicHash::hash(QByteArray(reinterpret_cast<const char *>(salt), 16)
                                                       + utf16(kDefaultPassword),
                                                   QCryptographicHash::Sha1);
    return {QCryptographicHash::Sha1, h0, keyBits / 8, true};
}

bool passwordFits(const Scheme &scheme, const unsigned char *verifier, const unsigned char *verifierHash,
                  int hashSize)
{
    // One cipher runs over both parts, as the hash was encrypted with the key stream following the
    // verifier's 16 bytes; a fresh Rc4 for the hash would never match.
    Rc4 rc4(scheme.key(0));
    const QByteArray plain = rc4.apply(verifier, 16);
    const QByteArray hash = rc4.apply(verifierHash, hashSize);
    return QCryptographicHash::hash(plain, scheme.hash) == hash;
}

// The stream's key stream at increasing offsets, re-keyed at each block.
class KeyStream
{
public:
    explicit KeyStream(const Scheme &scheme) : m_scheme(scheme) {}
    void decrypt(unsigned char *data, qsizetype from, qsizetype to)
    {
        for (qsizetype at = from; at < to; ++at) {
            const auto block = uint32_t(at / kBlock);
            // Reached for the first byte and at each block change, also in the middle of a record
            // that crosses a boundary.
            if (!m_rc4 || block != m_block) {
                m_rc4 = std::make_unique<Rc4>(m_scheme.key(block));
                m_block = block;
                m_at = qsizetype(block) * kBlock;
            }
            // For offset 1030 the cipher starts at block 1, offset 1024, and discards 6 bytes
            // before the one it needs. The position only moves forwards, so calls have to come in
            // rising order.
            while (m_at < at) { // bytes in clear still use up the key stream
                m_rc4->next();
                ++m_at;
            }
            data[at] ^= m_rc4->next();
            ++m_at;
        }
    }

private:
    const Scheme &m_scheme;
    std::unique_ptr<Rc4> m_rc4;
    uint32_t m_block = 0;
    qsizetype m_at = 0;
};

bool isPlainRecord(uint16_t id)
{
    // BOF, FILEPASS, USREXCL, FILELOCK, INTERFACEHDR, RRDINFO, RRDHEAD stay in clear.
    return id == Bof || id == FilePass || id == 0x0194 || id == 0x0195 || id == 0x00E1 || id == 0x0196
           || id == 0x0138;
}

} // namespace

// *out is written only after the password has fitted; with the other results it is left alone.
Decryption decryptWithDefaultPassword(QByteArrayView stream, const unsigned char *p, uint16_t size, QByteArray *out)
{
    if (size < 6)
        return Decryption::Damaged;
    if (u16(p) != 1)
        return Decryption::Unsupported; // XOR obfuscation
    const uint16_t major = u16(p + 2), minor = u16(p + 4);
    Scheme scheme{};
    if (major == 1 && minor == 1) {
        // After the version come salt, encrypted verifier and encrypted hash, 16 bytes each, at 6,
        // 22 and 38.
        if (size < 6 + 48)
            return Decryption::Damaged;
        scheme = standardScheme(p + 6);
        if (!passwordFits(scheme, p + 22, p + 38, 16))
            return Decryption::OtherPassword;
    } else if (major >= 2 && major <= 4 && minor == 2) {
        // Flags, header size, the header (its key size at 16), then the verifier.
        if (size < 14)
            return Decryption::Damaged;
        const uint32_t headerSize = u32(p + 10);
        // The subtraction can't wrap, because sizes below 14 were turned away just before.
        if (headerSize < 32 || headerSize > uint32_t(size) - 14)
            return Decryption::Damaged;
        const unsigned char *header = p + 14;
        const unsigned char *verifier = header + headerSize;
        // The salt size, salt, verifier, hash size and 20-byte hash take 60 bytes and must lie
        // within the record.
        if (verifier + 4 + 16 + 16 + 4 + 20 > p + size)
            return Decryption::Damaged;
        const uint32_t algorithm = u32(header + 8);
        uint32_t keyBits = u32(header + 16);
        // A key size of zero stands for 40 bits in this header.
        if (keyBits == 0)
            keyBits = 40;
        if ((algorithm != 0 && algorithm != 0x6801) || keyBits < 40 || keyBits > 128 || keyBits % 8)
            return Decryption::Unsupported;
        if (u32(verifier) != 16 || u32(verifier + 36) != 20)
            return Decryption::Damaged;
        scheme = cryptoApiScheme(verifier + 4, int(keyBits));
        if (!passwordFits(scheme, verifier + 20, verifier + 40, 20))
            return Decryption::OtherPassword;
    } else {
        return Decryption::Unsupported;
    }

    *out = stream.toByteArray();
    auto *data = reinterpret_cast<unsigned char *>(out->data());
    KeyStream keys(scheme);
    // The walk goes over the encrypted input while the copy changes. RC4 keeps lengths, so offsets
    // agree in both.
    RecordWalker walker(stream, 0);
    RecordView r;
    while (walker.next(&r)) {
        const qsizetype body = walker.recordStart() + 4;
        // With its id cleared, the record no longer tells a reader of the copy that the stream is
        // encrypted, and its length stays so that no later offset shifts.
        if (r.id == FilePass)
            bytes::set16(*out, walker.recordStart(), 0);
        if (isPlainRecord(r.id))
            continue;
        // A sheet's stream offset in BOUNDSHEET stays in clear.
        const qsizetype from = r.id == BoundSheet ? body + std::min<qsizetype>(4, r.size) : body;
        keys.decrypt(data, from, body + r.size);
    }
    return Decryption::Decrypted;
}

} // namespace office::biff
