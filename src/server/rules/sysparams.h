#pragma once

#include <optional>

#include <QString>

namespace divrin::server {

class Store;

inline constexpr const char *kReviewParam = "FHSZ_HLZTZPLSZSFFH";

// Encryption modes of system parameters: 1 per operator (key: the operator's ID as text),
// 2 with the deployment key ParamCipherKey, anything else plain. Enciphered parameters are
// stored at rest under ParamCipherKey whatever their mode.
int encryptMode(Store &store, const QString &code);

// The plain value of a stored parameter; nothing when it is missing or cannot be deciphered.
std::optional<QString> plainParam(Store &store, int fundId, const QString &code, const QString &cipherKey);

// Stores a parameter, enciphering it for modes 1 and 2 (which needs the deployment key).
// Gives an error text, empty on success.
QString storeParam(Store &store, int fundId, const QString &code, const QString &plain, int mode,
                   const QString &cipherKey);

// The review rule: on exactly when the server's own parameter reads "1". A value that cannot
// be deciphered keeps the review on, so that a broken key never switches it off.
bool reviewRequired(Store &store, const QString &cipherKey);

} // namespace divrin::server
