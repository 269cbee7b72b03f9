/*
 * Runs one complete SM4-ECB pass through an EVP context and returns the bytes, or an empty vector
 * when a step fails.
 */
#pragma once

#include <vector>

#include <openssl/evp.h>

// OpenSSL's sm4-ecb without padding: the independent reference the tests compare with.
namespace testsm4 {

// The input must be whole 16-byte blocks: with padding off, EVP_CipherFinal_ex fails on a
// remainder.
inline std::vector<unsigned char> openssl(bool encrypt, const std::vector<unsigned char> &key,
                                          const std::vector<unsigned char> &input)
{
    std::vector<unsigned char> out(input.size() + 16);
    int len = 0, tail = 0;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    const bool ok = ctx
        && EVP_CipherInit_ex(ctx, EVP_sm4_ecb(), nullptr, key.data(), nullptr, encrypt ? 1 : 0) == 1
        && EVP_CIPHER_CTX_set_padding(ctx, 0) == 1
        && EVP_CipherUpdate(ctx, out.data(), &len, input.data(), int(input.size())) == 1
        && EVP_CipherFinal_ex(ctx, out.data() + len, &tail) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        return {};
    out.resize(std::size_t(len + tail));
    return out;
}

} // namespace testsm4
