// The zkpwd tool against the openssl command's sm4-ecb, both ways.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QStringEncoder>

#include <gtest/gtest.h>

namespace {

// An exitCode of -1 marks a program that never started or that crashed, so it can't be confused
// with a normal exit status.
struct ProcessResult
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

ProcessResult run(const QString &program, const QStringList &args, const QByteArray &input)
{
    QProcess p;
    p.start(program, args);
    ProcessResult r;
    // A program that can't be started leaves the default result, which is how a machine without
    // openssl ends up skipping the comparison tests rather than failing them.
    if (!p.waitForStarted(10000))
        return r;
    p.write(input);
    // Closing standard input signals end of file; a child that reads to the end would otherwise
    // keep waiting.
    p.closeWriteChannel();
    p.waitForFinished(30000);
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

ProcessResult zkpwd(const QStringList &args, const QByteArray &input)
{
    return run(QStringLiteral(ZKPWD_BINARY), args, input);
}

// Fits the key to the 16 bytes SM4 takes: longer keys are cut, shorter ones filled with zero
// bytes. "12" becomes 3132 followed by 28 zero digits, and the 18-character key loses its "ZZ".
QString hexKey(const QByteArray &key)
{
    QByteArray k = key.left(16);
    k.resize(16, '\0');
    return QString::fromLatin1(k.toHex());
}

// openssl enc over the zero-padded GBK bytes; empty when the command has no sm4.
QByteArray opensslEncrypt(const QString &plain, const QByteArray &key)
{
    QByteArray data = QStringEncoder("GBK").encode(plain);
    // Rounds up to whole 16-byte blocks, as -nopad requires: 12 GBK bytes become 16, 24 become 32,
    // and 16 stay 16. Empty text still gets one block.
    data.resize(data.isEmpty() ? 16 : (data.size() + 15) / 16 * 16, '\0');
    const ProcessResult r = run("openssl", {"enc", "-sm4-ecb", "-nopad", "-K", hexKey(key)}, data);
    return r.exitCode == 0 ? r.out : QByteArray();
}

// Probes by encrypting one block, since any failure of the command comes back as an empty array.
bool opensslHasSm4()
{
    return !opensslEncrypt("x", "k").isEmpty();
}

struct Case { const char *name; QString plain; QByteArray key; };

const Case Cases[] = {
    {"deployment key", QString::fromUtf8("1"), "A1B2C3D4E5F60718"},
    {"operator key", QString::fromUtf8("张三的参数值"), "12"},
    {"two blocks", QString::fromUtf8("红利再投资频率设置参数值"), "A1B2C3D4E5F60718"},
};

} // namespace

TEST(Zkpwd, EncryptMatchesOpenssl)
{
    if (!opensslHasSm4())
        GTEST_SKIP() << "openssl enc has no sm4-ecb";
    for (const Case &c : Cases) {
        // The newline ends the input line and is not part of the plaintext, because the expected
        // cipher text is computed without it.
        const ProcessResult r = zkpwd({"encrypt", "--key", QString::fromLatin1(c.key)}, c.plain.toUtf8() + "\n");
        ASSERT_EQ(0, r.exitCode) << c.name << r.err.constData();
        EXPECT_EQ(opensslEncrypt(c.plain, c.key).toBase64() + "\n", r.out) << c.name;
    }
}

TEST(Zkpwd, DecryptsOpensslCipherText)
{
    if (!opensslHasSm4())
        GTEST_SKIP() << "openssl enc has no sm4-ecb";
    for (const Case &c : Cases) {
        // With line breaks every 76 characters, as MIME tools write Base64.
        const QByteArray cipher = opensslEncrypt(c.plain, c.key).toBase64();
        QByteArray wrapped;
        for (int i = 0; i < cipher.size(); i += 76)
            wrapped += cipher.mid(i, 76) + "\n";
        const ProcessResult r = zkpwd({"decrypt", "--key", QString::fromLatin1(c.key)}, wrapped);
        ASSERT_EQ(0, r.exitCode) << c.name << r.err.constData();
        // A match needs the zero padding removed and the GBK text converted back to UTF-8.
        EXPECT_EQ(c.plain.toUtf8() + "\n", r.out) << c.name;
    }
}

TEST(Zkpwd, KeysNeitherTheServerNorTheModuleUsesAreRefused)
{
    for (const char *key : {"ZZZZSECRETKEY123", "A1B2C3D4E5F60718ZZ", "a1b2c3d4e5f60718", "A1B2C3D4E5F6071", "012", ""}) {
        for (const char *command : {"encrypt", "decrypt"}) {
            const ProcessResult r = zkpwd({command, "--key", QString::fromLatin1(key)}, "1\n");
            EXPECT_EQ(r.exitCode, 2) << command << " " << key;
            EXPECT_TRUE(r.out.isEmpty()) << key;
            EXPECT_TRUE(r.err.contains("neither a deployment key")) << key << ": " << r.err.constData();
        }
    }
}

TEST(Zkpwd, FailuresExitNonZeroWithMessage)
{
    // Exit code 1 is expected for input that can't be decrypted, 2 for a wrong command line:
    // missing key, unknown command or unknown option.
    struct Bad { QStringList args; QByteArray input; int exitCode; };
    const Bad cases[] = {
        {{"decrypt", "--key", "A1B2C3D4E5F60718"}, "!!! ***\n", 1},
        {{"decrypt", "--key", "A1B2C3D4E5F60718"}, "", 1},
        {{"decrypt"}, "QUJD", 2},
        {{"scramble", "--key", "k"}, "1", 2},
        {{"encrypt", "--kee", "k"}, "1", 2},
    };
    for (const Bad &b : cases) {
        const ProcessResult r = zkpwd(b.args, b.input);
        EXPECT_EQ(b.exitCode, r.exitCode) << b.args.join(' ').toStdString();
        // Standard output must stay empty on failure, so a caller can't take an error message for
        // a result.
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_FALSE(r.err.isEmpty());
    }
}
