/*
 * Wraps the SM4 block routines for text: GBK bytes, padded with zeros to whole blocks, travel as
 * Base64. DecryptText reverses the steps of EncryptText and hands back its input when it fails.
 * The padding carries no length, so a zero byte marks the end of the text.
 */
#include "zkPwd.h"

#include <climits>
#include <cstring>
#include <new>

#include "ansitext.h"
#include "base64.h"
#include "sm_api.h"

namespace {

constexpr qsizetype Block = 16;

// Gives 16 for 1 to 16, 32 for 17, and 0 for 0.
qsizetype roundUpToBlock(qsizetype length)
{
    return (length + Block - 1) / Block * Block;
}

} // namespace

bool DecryptText(const QString &input, QString &output, const QString &key)
{
    output = input;
    try {
        QByteArray data = zkpwd::decodeBase64Lenient(input.toLatin1());
        if (data.isEmpty())
            return false;
        const qsizetype n = roundUpToBlock(data.size());
        if (n > INT_MAX)
            return false;
        // A short last block is filled with zero bytes before deciphering.
        data.resize(n, '\0');
        QByteArray plain(n, '\0');
        const QByteArray keyText = zkpwd::toAnsi(key);
        if (SM4DecryptBlocks(reinterpret_cast<const unsigned char *>(data.constData()), int(n),
                             reinterpret_cast<unsigned char *>(plain.data()),
                             keyText.constData()) != 0)
            return false;
        // Cuts at the first zero byte; the bound n covers text that fills its last block and has
        // no terminator.
        output = zkpwd::fromAnsi(plain.constData(), qsizetype(strnlen(plain.constData(), size_t(n))));
        return true;
    } catch (const std::bad_alloc &) {
        output = input;
        return false;
    }
}

QString EncryptText(const QString &plain, const QString &key)
{
    QByteArray data = zkpwd::toAnsi(plain);
    // Leaves room for rounding up, so the padded size still fits the int passed below.
    if (data.size() > INT_MAX - Block)
        return QString(); // beyond what one call of the block routine takes
    // Empty text becomes one block of zeros, which deciphers back to empty text.
    data.resize(data.isEmpty() ? Block : roundUpToBlock(data.size()), '\0');
    const QByteArray keyText = zkpwd::toAnsi(key);
    QByteArray cipher(data.size(), '\0');
    SM4EncryptBlocks(reinterpret_cast<const unsigned char *>(data.constData()), int(data.size()),
                     reinterpret_cast<unsigned char *>(cipher.data()), keyText.constData());
    return QString::fromLatin1(cipher.toBase64());
}
