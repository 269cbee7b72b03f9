/*
 * Two public calls share one routine that checks the arguments, makes a 16-byte key, expands it
 * for the wanted direction and runs the whole blocks, keeping nothing between calls.
 */
#include "cipher/sm_api.h"

#include <cstring>

#include "cipher/sm4.h"

namespace {

int run(const unsigned char *input, int length, unsigned char *output, const char *key,
        sm4::Direction direction)
{
    if (!input || !output || !key)
        return -1;
    // A negative multiple such as -16 leaves remainder 0, so the sign is tested on its own; length
    // 0 passes as zero blocks.
    if (length < 0 || length % int(sm4::BlockSize) != 0)
        return -2;
    unsigned char keyBytes[sm4::KeySize] = {};
    std::memcpy(keyBytes, key, strnlen(key, sm4::KeySize));
    const sm4::RoundKeys keys = sm4::expandKey(keyBytes, direction);
    sm4::cryptBlocks(keys, input, output, std::size_t(length) / sm4::BlockSize);
    return 0;
}

} // namespace

int SM4EncryptBlocks(const unsigned char *input, int length, unsigned char *output, const char *key)
{
    return run(input, length, output, key, sm4::Direction::Encrypt);
}

int SM4DecryptBlocks(const unsigned char *input, int length, unsigned char *output, const char *key)
{
    return run(input, length, output, key, sm4::Direction::Decrypt);
}
