// SM4 block routines: the worked examples of GB/T 32907-2016 and OpenSSL's sm4-ecb.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "openssl_sm4.h"
#include "cipher/sm_api.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Reads two digits per byte. An odd last digit is dropped, so "abc" gives the single byte 0xab.
Bytes fromHex(const std::string &hex)
{
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

using testsm4::openssl;

const Bytes ExampleKey = fromHex("0123456789abcdeffedcba9876543210");
const Bytes ExampleCipher = fromHex("681edf34d206965e86b3e94f536e4246");

// The length is passed explicitly, so zero bytes are copied too. A callee that takes c_str() still
// sees the key end at its first zero byte.
std::string keyText(const Bytes &key)
{
    return std::string(reinterpret_cast<const char *>(key.data()), key.size());
}

} // namespace

TEST(Sm4, WorkedExampleBothWays)
{
    // In this example the plain text and the key are the same 16 bytes, so ExampleKey is both
    // input and key, and deciphering has to return it.
    const std::string key = keyText(ExampleKey);
    Bytes out(16);
    ASSERT_EQ(0, SM4EncryptBlocks(ExampleKey.data(), 16, out.data(), key.c_str()));
    EXPECT_EQ(ExampleCipher, out);
    ASSERT_EQ(0, SM4DecryptBlocks(ExampleCipher.data(), 16, out.data(), key.c_str()));
    EXPECT_EQ(ExampleKey, out);
}

TEST(Sm4, WorkedExampleMillionTimesInPlace)
{
    // The standard's second example: the plain text enciphered 1,000,000 times with the key.
    const std::string key = keyText(ExampleKey);
    Bytes block = ExampleKey;
    // Input and output are the same buffer, so the routine must finish reading a block before it
    // overwrites it.
    for (int i = 0; i < 1000000; ++i)
        ASSERT_EQ(0, SM4EncryptBlocks(block.data(), 16, block.data(), key.c_str()));
    EXPECT_EQ(fromHex("595298c7c6fd271f0402f804c33d3f66"), block);
}

TEST(Sm4, MatchesOpenSslOnRandomData)
{
    // A fixed seed gives the same keys and data on each run, so a failing round can be repeated.
    std::mt19937 rng(20160301);
    std::uniform_int_distribution<int> byte(1, 255); // key texts end at their first zero
    for (int round = 0; round < 50; ++round) {
        Bytes key(16);
        for (auto &b : key)
            b = static_cast<unsigned char>(byte(rng));
        // Lengths cycle from one to seven blocks: round 0 uses 16 bytes, round 6 uses 112, round 7
        // is back at 16.
        Bytes data(16 * std::size_t(1 + round % 7));
        for (auto &b : data)
            b = static_cast<unsigned char>(rng());
        const std::string text = keyText(key);
        Bytes out(data.size());
        ASSERT_EQ(0, SM4EncryptBlocks(data.data(), int(data.size()), out.data(), text.c_str()));
        EXPECT_EQ(openssl(true, key, data), out) << "round " << round;
        // Deciphers the random data itself and not the cipher text just made, so this direction is
        // compared with OpenSSL independently of the enciphering above.
        ASSERT_EQ(0, SM4DecryptBlocks(data.data(), int(data.size()), out.data(), text.c_str()));
        EXPECT_EQ(openssl(false, key, data), out) << "round " << round;
    }
}

TEST(Sm4, KeyTextIsCutAtSixteenBytesOrPaddedWithZeros)
{
    const Bytes plain = fromHex("00112233445566778899aabbccddeeff");
    struct Case { const char *text; Bytes key; };
    // "12" is the bytes 31 32 followed by fourteen zeros. The nineteen-character text must act as
    // the same key as its first sixteen characters.
    const Case cases[] = {
        {"12", fromHex("31320000000000000000000000000000")},
        {"0123456789ABCDEF", fromHex("30313233343536373839414243444546")},
        {"0123456789ABCDEFXYZ", fromHex("30313233343536373839414243444546")},
        {"", Bytes(16, 0)},
    };
    for (const Case &c : cases) {
        Bytes out(16);
        ASSERT_EQ(0, SM4EncryptBlocks(plain.data(), 16, out.data(), c.text));
        EXPECT_EQ(openssl(true, c.key, plain), out) << c.text;
    }
}

TEST(Sm4, ArgumentChecks)
{
    unsigned char buf[32] = {};
    struct Case { const unsigned char *in; int length; unsigned char *out; const char *key; int expected; };
    // A null pointer gives -1 and a bad length -2. The length -16 is divisible by 16, so it needs
    // a sign check of its own. Zero blocks are accepted as success.
    const Case cases[] = {
        {nullptr, 16, buf, "k", -1},
        {buf, 16, nullptr, "k", -1},
        {buf, 16, buf, nullptr, -1},
        {buf, 15, buf, "k", -2},
        {buf, 17, buf, "k", -2},
        {buf, -16, buf, "k", -2},
        {buf, 0, buf, "k", 0},
        {buf, 32, buf, "k", 0},
    };
    // Both directions must apply the same checks; the accepted cases also run in place on buf.
    for (const Case &c : cases) {
        EXPECT_EQ(c.expected, SM4DecryptBlocks(c.in, c.length, c.out, c.key)) << c.length;
        EXPECT_EQ(c.expected, SM4EncryptBlocks(c.in, c.length, c.out, c.key)) << c.length;
    }
}
