/*
 * Converts text to GBK bytes and back; each call uses a new converter, so no state carries over.
 */
#include "ansitext.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace zkpwd {

QByteArray toAnsi(const QString &text)
{
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}

QString fromAnsi(const char *bytes, qsizetype length)
{
    QStringDecoder decoder("GBK");
    return decoder.decode(QByteArrayView(bytes, length));
}

} // namespace zkpwd
