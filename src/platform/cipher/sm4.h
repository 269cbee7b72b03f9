#pragma once

#include <cstddef>
#include <cstdint>

// SM4 block cipher (GB/T 32907-2016): key schedule and ECB over whole blocks.
namespace sm4 {

constexpr std::size_t BlockSize = 16;
constexpr std::size_t KeySize = 16;

// The 32 round keys, in the order the rounds use them: forward for encipherment,
// reversed for decipherment.
struct RoundKeys
{
    std::uint32_t rk[32];
};

enum class Direction { Encrypt, Decrypt };

RoundKeys expandKey(const unsigned char key[KeySize], Direction direction);

// Runs the cipher over `blocks` 16-byte blocks; input and output may be the same buffer.
void cryptBlocks(const RoundKeys &keys, const unsigned char *input, unsigned char *output,
                 std::size_t blocks);

} // namespace sm4
