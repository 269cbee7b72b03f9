// Deciphering throughput: SM4DecryptBlocks against OpenSSL's EVP sm4-ecb over the same
// 1 MiB, and DecryptText over 1 MiB of Base64. Prints MB/s (best of several runs) and ratios.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include <QByteArray>
#include <QString>

#include <openssl/evp.h>

#include "cipher/sm_api.h"
#include "cipher/zkPwd.h"

namespace {

constexpr int Size = 1 << 20;
const char Key[] = "A1B2C3D4E5F60718";

// Best MB/s over `runs` runs of `work`, each run long enough to time.
double megabytesPerSecond(std::size_t bytes, const std::function<void()> &work, int runs = 15)
{
    double best = 0;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::max(best, double(bytes) / 1e6 / took.count());
    }
    return best;
}

} // namespace

int main()
{
    std::vector<unsigned char> cipher(Size), plain(Size);
    std::mt19937 rng(7);
    for (auto &b : cipher)
        b = static_cast<unsigned char>(rng());

    const double ours = megabytesPerSecond(Size, [&] {
        SM4DecryptBlocks(cipher.data(), Size, plain.data(), Key);
    });

    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    const double openssl = megabytesPerSecond(Size, [&] {
        int len = 0;
        EVP_DecryptInit_ex(ctx, EVP_sm4_ecb(), nullptr, reinterpret_cast<const unsigned char *>(Key), nullptr);
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        EVP_DecryptUpdate(ctx, plain.data(), &len, cipher.data(), Size);
        EVP_DecryptFinal_ex(ctx, plain.data() + len, &len);
    });
    EVP_CIPHER_CTX_free(ctx);

    // 1 MiB of Base64 text, broken into 76-character lines as mail tools write it.
    QByteArray base64 = QByteArray(reinterpret_cast<const char *>(cipher.data()), Size / 4 * 3).toBase64();
    QByteArray lines;
    for (qsizetype i = 0; i < base64.size(); i += 76)
        lines += base64.mid(i, 76) + "\r\n";
    const QString input = QString::fromLatin1(lines.left(Size));
    QString output;
    bool ok = true;
    const double text = megabytesPerSecond(std::size_t(input.size()), [&] {
        ok = DecryptText(input, output, QString::fromLatin1(Key)) && ok;
    });

    std::printf("SM4DecryptBlocks      %8.1f MB/s\n", ours);
    std::printf("OpenSSL EVP sm4-ecb   %8.1f MB/s\n", openssl);
    std::printf("ratio ours/OpenSSL    %8.2f\n", ours / openssl);
    std::printf("DecryptText (Base64)  %8.1f MB/s of Base64 text%s\n", text, ok ? "" : "  (FAILED)");
    return ok ? 0 : 1;
}
