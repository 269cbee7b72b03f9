/*
 * Converts parameter values between readable text and Base64 of SM4 blocks, and checks the form of
 * the two kinds of key text. Both directions go through the ANSI code page and work on whole
 * 16-byte blocks; exceptions end here and become a failure result.
 */
#include "cipher/zkPwd.h"

#include <climits>
#include <cstring>

#include "data/ansicodepage.h"

#include "cipher/base64.h"
#include "cipher/sm_api.h"

namespace {

constexpr qsizetype Block = 16;

qsizetype roundUpToBlock(qsizetype length)
{
    // Integer division drops the remainder: 20 gives 35 / 16 * 16 = 32, while 16 stays 16.
    return (length + Block - 1) / Block * Block;
}

} // namespace

bool DecryptText(const QString &input, QString &output, const QString &key)
{
    // Set first, so that the early returns below hand back the input unchanged.
    output = input;
    try {
        QByteArray bytes = zkpwd::decodeBase64Lenient(input.toLatin1());
        if (bytes.isEmpty())
            return false;
        const qsizetype n = roundUpToBlock(bytes.size());
        if (n > INT_MAX)
            return false;
        // A short last block is filled with zero bytes before deciphering.
        bytes.resize(n, '\0');
        QByteArray plain(n, '\0');
        const QByteArray keyText = data::AnsiCodePage::fromUnicode(key);
        if (SM4DecryptBlocks(reinterpret_cast<const unsigned char *>(bytes.constData()), int(n),
                             reinterpret_cast<unsigned char *>(plain.data()),
                             keyText.constData()) != 0)
            return false;
        // The text ends at the first zero byte, which removes the padding; without a zero all n
        // bytes count.
        output = data::AnsiCodePage::toUnicode(plain.left(qsizetype(strnlen(plain.constData(), size_t(n)))));
        return true;
    } catch (...) {
        // Memory, or a code page the system lacks.
        output = input;
        return false;
    }
}

QString EncryptText(const QString &plain, const QString &key)
try {
    QByteArray bytes = data::AnsiCodePage::fromUnicode(plain);
    // Rounding up adds at most 15 bytes, so below this limit the padded size still fits the int
    // parameter.
    if (bytes.size() > INT_MAX - Block)
        return QString(); // beyond what one call of the block routine takes
    // A text of 5 bytes grows to 16, which Base64 turns into 24 characters.
    bytes.resize(bytes.isEmpty() ? Block : roundUpToBlock(bytes.size()), '\0');
    const QByteArray keyText = data::AnsiCodePage::fromUnicode(key);
    QByteArray cipher(bytes.size(), '\0');
    SM4EncryptBlocks(reinterpret_cast<const unsigned char *>(bytes.constData()), int(bytes.size()),
                     reinterpret_cast<unsigned char *>(cipher.data()), keyText.constData());
    return QString::fromLatin1(cipher.toBase64());
} catch (...) {
    return QString();
}

bool IsDeploymentKey(const QString &key)
{
    // Sixteen ASCII digits fill the 16 key bytes exactly; lowercase a to f is refused.
    if (key.size() != 16)
        return false;
    for (const QChar c : key) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
}

bool IsOperatorKey(const QString &key)
{
    // Nine digits stay within a 32-bit integer. A leading zero is refused, and so is "0" itself,
    // since a number written in decimal has none.
    if (key.isEmpty() || key.size() > 9 || key[0] == u'0')
        return false;
    for (const QChar c : key) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}
