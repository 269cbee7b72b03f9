// Fuzz target for the lenient Base64 decoder and DecryptText over hostile parameter values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QString>

#include "cipher/base64.h"
#include "cipher/zkPwd.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(bytes), qsizetype(size));
    const QByteArray decoded = zkpwd::decodeBase64Lenient(input);
    // Four characters give at most three bytes; a trailing short group at most two.
    if (decoded.size() > qsizetype(size) / 4 * 3 + 2)
        std::abort();
    // The canonical encoding of what was decoded decodes to the same bytes.
    if (zkpwd::decodeBase64Lenient(decoded.toBase64()) != decoded)
        std::abort();

    const QString text = QString::fromLatin1(input);
    QString plain;
    const bool ok = DecryptText(text, plain, QStringLiteral("A1B2C3D4E5F60718"));
    if (ok == decoded.isEmpty())
        std::abort();
    if (!ok && plain != text)
        std::abort();
    return 0;
}
