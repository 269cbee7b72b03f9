#pragma once

// Workbooks saved with Excel's default open password. Excel encrypts a workbook that has only
// a password to modify (or "read-only recommended") with the password "VelvetSweatshop" and
// opens it without asking; such files are decrypted here. Any other password is refused.

#include <cstdint>

#include <QByteArray>
#include <QByteArrayView>

namespace office::biff {

enum class Decryption {
    Decrypted,
    OtherPassword, // a password the operator set: we have none to try
    Unsupported,   // XOR obfuscation, or an algorithm other than RC4
    Damaged,
};

// The BIFF8 stream with its FILEPASS record (data p, size bytes): on Decrypted, *out holds the
// stream in clear, records where they were and the FILEPASS record's number made 0 (none).
Decryption decryptWithDefaultPassword(QByteArrayView stream, const unsigned char *filePass, uint16_t size,
                                      QByteArray *out);

} // namespace office::biff
