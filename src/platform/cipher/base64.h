#pragma once

#include <QByteArray>

namespace zkpwd {

// Lenient Base64 as enciphered parameters arrive: every character outside the standard
// alphabet and "=" is dropped (line breaks included), then each group of four characters
// gives three bytes, or one when its third character is "=", or two when its fourth is.
// A group with "=" in its first two places gives nothing; a trailing group of two or three
// characters gives the whole bytes it holds.
QByteArray decodeBase64Lenient(const char *text, qsizetype length);
QByteArray decodeBase64Lenient(const QByteArray &text);

} // namespace zkpwd
