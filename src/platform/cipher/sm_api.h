#pragma once

// SM4 (GB/T 32907-2016) in ECB mode over whole 16-byte blocks.
//
// The key is made from a key text: its first 16 bytes, stopping at its terminating zero, and
// zero bytes for the rest. Results: 0 on success; -1 when input, output or key is absent;
// -2 when the length is not a multiple of 16. Input and output may be the same buffer.

int SM4EncryptBlocks(const unsigned char *input, int length, unsigned char *output, const char *key);
int SM4DecryptBlocks(const unsigned char *input, int length, unsigned char *output, const char *key);
