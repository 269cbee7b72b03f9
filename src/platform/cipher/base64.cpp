/*
 * Decodes Base64 in one pass: a table maps each byte to its value or a marker, values collect in
 * groups of four, and flush turns a group into up to three bytes. Nothing is reported as an error;
 * bad input only yields fewer bytes.
 */
#include "cipher/base64.h"

#include <array>

namespace zkpwd {
namespace {

// Both markers are negative, so they cannot collide with the values 0 to 63.
constexpr signed char Pad = -2;
constexpr signed char Skip = -1;

constexpr std::array<signed char, 256> makeAlphabet()
{
    std::array<signed char, 256> a{};
    for (auto &c : a)
        c = Skip;
    const char *chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        a[static_cast<unsigned char>(chars[i])] = static_cast<signed char>(i);
    a['='] = Pad;
    return a;
}
constexpr std::array<signed char, 256> Alphabet = makeAlphabet();

} // namespace

QByteArray decodeBase64Lenient(const char *text, qsizetype length)
{
    QByteArray out;
    if (!text || length <= 0)
        return out;
    out.reserve(length / 4 * 3 + 3);
    signed char group[4];
    int filled = 0;
    auto flush = [&]() {
        if (group[0] == Pad || group[1] == Pad)
            return;
        const unsigned v0 = unsigned(group[0]), v1 = unsigned(group[1]);
        out.append(char((v0 << 2) | (v1 >> 4)));
        // The count is tested before the group's slot, because in a short last group that slot
        // holds a leftover or unset value.
        if (filled < 3 || group[2] == Pad)
            return;
        const unsigned v2 = unsigned(group[2]);
        out.append(char(((v1 & 0x0f) << 4) | (v2 >> 2)));
        if (filled < 4 || group[3] == Pad)
            return;
        out.append(char(((v2 & 0x03) << 6) | unsigned(group[3])));
    };
    for (qsizetype i = 0; i < length; ++i) {
        const signed char v = Alphabet[static_cast<unsigned char>(text[i])];
        if (v == Skip)
            continue;
        group[filled++] = v;
        if (filled == 4) {
            flush();
            filled = 0;
        }
    }
    // "TWE" ends with three characters and gives the two bytes "Ma". A single leftover character
    // holds only six bits and is dropped.
    if (filled >= 2)
        flush();
    return out;
}

QByteArray decodeBase64Lenient(const QByteArray &text)
{
    return decodeBase64Lenient(text.constData(), text.size());
}

} // namespace zkpwd
