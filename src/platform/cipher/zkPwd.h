#pragma once

#include <QString>

// Enciphered parameter values: Base64 of SM4-ECB over the text in the ANSI code page,
// padded with zero bytes to whole blocks. The key text gives the first 16 bytes of the key.

// Deciphers `input` into `output`. False when nothing could be decoded or deciphered; the
// output then equals the input. A wrong key is not detected: it gives a meaningless text.
bool DecryptText(const QString &input, QString &output, const QString &key);

// The server's side: the text in the ANSI code page, zero bytes up to the end of its last
// block (an empty text is one zero block; a whole number of blocks gets none), SM4-ECB,
// standard Base64 without line breaks. Empty (never a valid result) when it cannot be done:
// a text too long for one call, or a code page the system lacks.
QString EncryptText(const QString &plain, const QString &key);

// The form of a deployment's key (`ParamCipherKey`): 16 uppercase hexadecimal digits. The
// server refuses any other, so nothing may be enciphered under one.
bool IsDeploymentKey(const QString &key);
// The form of an operator's key (encipher mode 1): the operator's number in decimal.
bool IsOperatorKey(const QString &key);
