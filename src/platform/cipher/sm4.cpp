/*
 * Enciphers and deciphers 16-byte blocks with SM4. expandKey turns the key into 32 round keys,
 * stored in the order the direction needs, and cryptBlocks then runs the same rounds for both
 * directions. The constants and tables are computed from the S-box at compile time and never
 * change, so calls share no mutable state. Blocks are handled independently, without chaining or
 * padding: equal blocks under one key give equal results, and callers must supply whole blocks.
 */
#include "cipher/sm4.h"

#include <array>
#include <bit>

// Table-driven SM4: each T-table folds the S-box and the linear transform L for one byte
// position, so a round is four look-ups and three XORs on whole words. The tables are built
// at compile time.
namespace sm4 {
namespace {

using Word = std::uint32_t;

constexpr std::array<std::uint8_t, 256> SBox = {
    0xd6, 0x90, 0xe9, 0xfe, 0xcc, 0xe1, 0x3d, 0xb7, 0x16, 0xb6, 0x14, 0xc2, 0x28, 0xfb, 0x2c, 0x05,
    0x2b, 0x67, 0x9a, 0x76, 0x2a, 0xbe, 0x04, 0xc3, 0xaa, 0x44, 0x13, 0x26, 0x49, 0x86, 0x06, 0x99,
    0x9c, 0x42, 0x50, 0xf4, 0x91, 0xef, 0x98, 0x7a, 0x33, 0x54, 0x0b, 0x43, 0xed, 0xcf, 0xac, 0x62,
    0xe4, 0xb3, 0x1c, 0xa9, 0xc9, 0x08, 0xe8, 0x95, 0x80, 0xdf, 0x94, 0xfa, 0x75, 0x8f, 0x3f, 0xa6,
    0x47, 0x07, 0xa7, 0xfc, 0xf3, 0x73, 0x17, 0xba, 0x83, 0x59, 0x3c, 0x19, 0xe6, 0x85, 0x4f, 0xa8,
    0x68, 0x6b, 0x81, 0xb2, 0x71, 0x64, 0xda, 0x8b, 0xf8, 0xeb, 0x0f, 0x4b, 0x70, 0x56, 0x9d, 0x35,
    0x1e, 0x24, 0x0e, 0x5e, 0x63, 0x58, 0xd1, 0xa2, 0x25, 0x22, 0x7c, 0x3b, 0x01, 0x21, 0x78, 0x87,
    0xd4, 0x00, 0x46, 0x57, 0x9f, 0xd3, 0x27, 0x52, 0x4c, 0x36, 0x02, 0xe7, 0xa0, 0xc4, 0xc8, 0x9e,
    0xea, 0xbf, 0x8a, 0xd2, 0x40, 0xc7, 0x38, 0xb5, 0xa3, 0xf7, 0xf2, 0xce, 0xf9, 0x61, 0x15, 0xa1,
    0xe0, 0xae, 0x5d, 0xa4, 0x9b, 0x34, 0x1a, 0x55, 0xad, 0x93, 0x32, 0x30, 0xf5, 0x8c, 0xb1, 0xe3,
    0x1d, 0xf6, 0xe2, 0x2e, 0x82, 0x66, 0xca, 0x60, 0xc0, 0x29, 0x23, 0xab, 0x0d, 0x53, 0x4e, 0x6f,
    0xd5, 0xdb, 0x37, 0x45, 0xde, 0xfd, 0x8e, 0x2f, 0x03, 0xff, 0x6a, 0x72, 0x6d, 0x6c, 0x5b, 0x51,
    0x8d, 0x1b, 0xaf, 0x92, 0xbb, 0xdd, 0xbc, 0x7f, 0x11, 0xd9, 0x5c, 0x41, 0x1f, 0x10, 0x5a, 0xd8,
    0x0a, 0xc1, 0x31, 0x88, 0xa5, 0xcd, 0x7b, 0xbd, 0x2d, 0x74, 0xd0, 0x12, 0xb8, 0xe5, 0xb4, 0xb0,
    0x89, 0x69, 0x97, 0x4a, 0x0c, 0x96, 0x77, 0x7e, 0x65, 0xb9, 0xf1, 0x09, 0xc5, 0x6e, 0xc6, 0x84,
    0x18, 0xf0, 0x7d, 0xec, 0x3a, 0xdc, 0x4d, 0x20, 0x79, 0xee, 0x5f, 0x3e, 0xd7, 0xcb, 0x39, 0x48,
};

// Fails on the first repeated value. With 256 entries of 256 possible values, no repeat means that
// each occurs once, so a mistyped entry that duplicates another stops the build.
constexpr bool isPermutation(const std::array<std::uint8_t, 256> &box)
{
    std::array<bool, 256> seen{};
    for (std::uint8_t b : box) {
        if (seen[b])
            return false;
        seen[b] = true;
    }
    return true;
}
static_assert(isPermutation(SBox), "the S-box must be a permutation of the bytes");

constexpr Word FK[4] = {0xa3b1bac6, 0x56aa3350, 0x677d9197, 0xb27022dc};

// CK[i] byte j is (4i + j) * 7 mod 256.
constexpr std::array<Word, 32> makeCK()
{
    std::array<Word, 32> ck{};
    for (unsigned i = 0; i < 32; ++i) {
        Word w = 0;
        for (unsigned j = 0; j < 4; ++j)
            w = (w << 8) | (((4 * i + j) * 7) & 0xff);
        ck[i] = w;
    }
    return ck;
}
constexpr std::array<Word, 32> CK = makeCK();

constexpr Word linear(Word b) // L of the rounds
{
    return b ^ std::rotl(b, 2) ^ std::rotl(b, 10) ^ std::rotl(b, 18) ^ std::rotl(b, 24);
}

// The key schedule uses other rotations than the rounds, so it cannot use the T-tables, which have
// L folded in.
constexpr Word linearKey(Word b) // L' of the key schedule
{
    return b ^ std::rotl(b, 13) ^ std::rotl(b, 23);
}

// Substitutes each of the four bytes through the S-box and leaves it in its place.
constexpr Word tau(Word a)
{
    return (Word(SBox[a >> 24]) << 24) | (Word(SBox[(a >> 16) & 0xff]) << 16)
         | (Word(SBox[(a >> 8) & 0xff]) << 8) | Word(SBox[a & 0xff]);
}

// Table[k][b] = L(S(b) placed at byte k, counted from the most significant).
using Tables = std::array<std::array<Word, 256>, 4>;
constexpr Tables makeTables()
{
    Tables t{};
    for (unsigned b = 0; b < 256; ++b) {
        // L consists of rotations and XORs, so rotating its input rotates its output by the same
        // amount. One evaluation for the top byte therefore serves all four positions, each table
        // being the first one rotated right by another 8 bits.
        const Word top = linear(Word(SBox[b]) << 24);
        t[0][b] = top;
        t[1][b] = std::rotr(top, 8);
        t[2][b] = std::rotr(top, 16);
        t[3][b] = std::rotr(top, 24);
    }
    return t;
}
constexpr Tables T = makeTables();
// Compares an entry of the last table with L computed directly for the lowest byte, which catches
// a wrong rotation direction or table order.
static_assert(T[3][0x5a] == linear(SBox[0x5a]), "T-table layout");

// Equals linear(tau(x)): L distributes over XOR, so the contributions of the four bytes can be
// looked up separately and combined.
inline Word roundT(Word x)
{
    return T[0][x >> 24] ^ T[1][(x >> 16) & 0xff] ^ T[2][(x >> 8) & 0xff] ^ T[3][x & 0xff];
}

// Reads the most significant byte first, as SM4 defines its words, whatever the byte order or
// alignment rules of the machine. store is the exact inverse.
inline Word load(const unsigned char *p)
{
    return (Word(p[0]) << 24) | (Word(p[1]) << 16) | (Word(p[2]) << 8) | Word(p[3]);
}

inline void store(unsigned char *p, Word w)
{
    p[0] = static_cast<unsigned char>(w >> 24);
    p[1] = static_cast<unsigned char>(w >> 16);
    p[2] = static_cast<unsigned char>(w >> 8);
    p[3] = static_cast<unsigned char>(w);
}

} // namespace

// Reads exactly 16 bytes from key; a shorter buffer would be read past its end.
RoundKeys expandKey(const unsigned char key[KeySize], Direction direction)
{
    Word k[4];
    for (int i = 0; i < 4; ++i)
        k[i] = load(key + 4 * i) ^ FK[i];
    RoundKeys keys{};
    for (int i = 0; i < 32; ++i) {
        // k holds the last four words of the schedule. Each new word depends on all four, then the
        // window moves on by one, so the steps must run in this order.
        const Word next = k[0] ^ linearKey(tau(k[1] ^ k[2] ^ k[3] ^ CK[i]));
        k[0] = k[1];
        k[1] = k[2];
        k[2] = k[3];
        k[3] = next;
        // Deciphering uses the round keys backwards: the first one derived goes to rk[31] and the
        // last to rk[0]. Keys expanded for one direction thus cannot serve the other.
        keys.rk[direction == Direction::Encrypt ? i : 31 - i] = next;
    }
    return keys;
}

// Both buffers must hold blocks * 16 bytes. Output may be the same buffer as input, since each
// pass loads all its words before storing; buffers that overlap with an offset could overwrite
// input not yet read. Zero blocks do nothing.
void cryptBlocks(const RoundKeys &keys, const unsigned char *input, unsigned char *output,
                 std::size_t blocks)
{
    const Word *rk = keys.rk;
    std::size_t n = 0;
    // Two blocks side by side: their rounds are independent, which hides the latency of the
    // table look-ups.
    for (; n + 2 <= blocks; n += 2, input += 2 * BlockSize, output += 2 * BlockSize) {
        Word a0 = load(input), a1 = load(input + 4), a2 = load(input + 8), a3 = load(input + 12);
        Word b0 = load(input + 16), b1 = load(input + 20), b2 = load(input + 24), b3 = load(input + 28);
        for (int i = 0; i < 32; i += 4) {
            a0 ^= roundT(a1 ^ a2 ^ a3 ^ rk[i]);
            b0 ^= roundT(b1 ^ b2 ^ b3 ^ rk[i]);
            // Uses the a0 just updated. The four steps of each block form a chain and cannot be
            // reordered, while the a and b lines may be interleaved freely.
            a1 ^= roundT(a2 ^ a3 ^ a0 ^ rk[i + 1]);
            b1 ^= roundT(b2 ^ b3 ^ b0 ^ rk[i + 1]);
            a2 ^= roundT(a3 ^ a0 ^ a1 ^ rk[i + 2]);
            b2 ^= roundT(b3 ^ b0 ^ b1 ^ rk[i + 2]);
            a3 ^= roundT(a0 ^ a1 ^ a2 ^ rk[i + 3]);
            b3 ^= roundT(b0 ^ b1 ^ b2 ^ rk[i + 3]);
        }
        store(output, a3);
        store(output + 4, a2);
        store(output + 8, a1);
        store(output + 12, a0);
        store(output + 16, b3);
        store(output + 20, b2);
        store(output + 24, b1);
        store(output + 28, b0);
    }
    // Runs at most once, for the block left over when the count is odd.
    for (; n < blocks; ++n, input += BlockSize, output += BlockSize) {
        Word x0 = load(input), x1 = load(input + 4), x2 = load(input + 8), x3 = load(input + 12);
        // Four rounds a step, so the words never move between variables.
        for (int i = 0; i < 32; i += 4) {
            x0 ^= roundT(x1 ^ x2 ^ x3 ^ rk[i]);
            x1 ^= roundT(x2 ^ x3 ^ x0 ^ rk[i + 1]);
            x2 ^= roundT(x3 ^ x0 ^ x1 ^ rk[i + 2]);
            x3 ^= roundT(x0 ^ x1 ^ x2 ^ rk[i + 3]);
        }
        // The reverse transform R: the last four words in reverse order.
        store(output, x3);
        store(output + 4, x2);
        store(output + 8, x1);
        store(output + 12, x0);
    }
}

} // namespace sm4
