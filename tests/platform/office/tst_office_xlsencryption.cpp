// Encrypted .xls files: Excel's default password opens them without a word, as Excel does;
// any other password is refused with a text. Files are encrypted here and checked against
// msoffcrypto-tool, which decrypts them independently, and xlrd, which reads them then.

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "craftedbook.h"
#include "office/xlsreader.h"
#include "oracles.h"
#include "testfile.h"
#include "support/xlsencryption.h"

using namespace crafted;

namespace {

// Encrypts small workbooks in memory and checks which of them the reader opens, with independent
// tools as a second opinion. plainBook() supplies the records, and encryptedFile() adds the
// password record, encrypts the stream with the keys that record yields and wraps it as a compound
// file. One test compares every cell of files under the default password; the other expects a
// refusal and an empty sink. Where Python has the needed modules, the same files also go through
// msoffcrypto-tool, which shows that they were encrypted properly; elsewhere that part is skipped.
Book plainBook()
{
    Book book;
    QStringList strings;
    for (int i = 0; i < 40; ++i)
        strings << QStringLiteral("文本%1").arg(i);
    book.globals << sst(strings);
    // The string index wraps at 40, so row 45 shows string 5. At roughly 32 bytes a row the cells
    // take about 12800 bytes, well past the 1024 after which RC4 in .xls changes its key.
    for (int r = 0; r < 400; ++r) // several key blocks
        book.sheet << number(r, 0, r * 1.25) << labelSst(r, 1, uint32_t(r % 40));
    return book;
}

QByteArray encryptedFile(xlscrypt::Scheme scheme, const QString &password)
{
    Book book = plainBook();
    xlscrypt::Keys keys;
    // filePass() fills keys while it builds the record, so it must run before encrypt(). The
    // record must also be in the book before stream() is called, being part of what is encrypted.
    book.first << xlscrypt::filePass(scheme, password, &keys);
    return office::buildCompoundFile({{QStringLiteral("Workbook"), xlscrypt::encrypt(book.stream(), keys)}});
}

// msoffcrypto-tool's exit status: 0 decrypted into out, otherwise it refused.
int decryptWithMsoffcrypto(const QString &in, const QString &out, const QString &password)
{
    QProcess p;
    p.start(QStringLiteral(ZK_PYTHON), {QStringLiteral(ZK_MSOFFCRYPTO_DECRYPT), in, out, password});
    // A tool that does not start, hangs for a minute or crashes gives -1, which cannot be taken
    // for the 0 of a decrypted file.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    return p.exitCode();
}

// Tries the imports in a real interpreter, so a missing Python, a missing module or a wait of over
// 30 seconds all give false.
bool msoffcryptoAvailable()
{
    QProcess p;
    p.start(QStringLiteral(ZK_PYTHON), {QStringLiteral("-c"), QStringLiteral("import msoffcrypto, xlrd")});
    return p.waitForFinished(30000) && p.exitCode() == 0;
}

TEST(XlsEncryption, ExcelsDefaultPasswordOpensEveryRc4Scheme)
{
    QTemporaryDir dir;
    const struct {
        const char *what;
        xlscrypt::Scheme scheme;
    } schemes[] = {{"RC4", xlscrypt::Scheme::Rc4},
                   {"RC4 CryptoAPI, 40-bit key", xlscrypt::Scheme::CryptoApi40},
                   {"RC4 CryptoAPI, 128-bit key", xlscrypt::Scheme::CryptoApi128}};
    // Asked once, before the loop, because each call starts a Python process.
    const bool oracle = msoffcryptoAvailable();
    int n = 0;
    for (const auto &s : schemes) {
        SCOPED_TRACE(s.what);
        const QString path = writeTestFile(dir, QStringLiteral("enc%1.xls").arg(n), encryptedFile(s.scheme, QStringLiteral("VelvetSweatshop")));
        oracle::CollectSink sink;
        QString error;
        // read() is given no password: the reader has to try the default one by itself.
        ASSERT_TRUE(office::XlsReader::read(path, QString(), {}, sink, &error)) << error.toStdString();
        // 400 rows with a number and a text each make 800 cells.
        ASSERT_EQ(sink.cells.size(), 800u);
        for (int r = 0; r < 400; ++r) {
            // Multiples of 1.25 this small are exact in a double (row 399 gives 498.75), so plain
            // equality is right.
            EXPECT_EQ(sink.cells.at({r, 0}).number, r * 1.25);
            EXPECT_EQ(sink.cells.at({r, 1}).text, QStringLiteral("文本%1").arg(r % 40));
        }
        EXPECT_EQ(office::XlsReader::sheetNames(path, &error), QStringList{QStringLiteral("Sheet1")});
        if (!oracle)
            continue;
        // The same file decrypted by msoffcrypto-tool reads the same through xlrd.
        const QString clear = dir.filePath(QStringLiteral("clear%1.xls").arg(n++));
        ASSERT_EQ(decryptWithMsoffcrypto(path, clear, QStringLiteral("VelvetSweatshop")), 0);
        const auto book = oracle::xlrdRead(clear, &error);
        ASSERT_TRUE(book.has_value()) << error.toStdString();
        // With equal counts, finding each xlrd cell in the sink proves that neither side has extra
        // ones.
        ASSERT_EQ(book->cells.size(), sink.cells.size());
        for (const auto &[key, cell] : book->cells) {
            const office::CellValue &v = sink.cells.at(key.second);
            // Type 1 is text in xlrd. plainBook() writes just texts and numbers, so the rest can
            // be compared as numbers.
            if (cell.type == 1)
                EXPECT_EQ(v.text, cell.value);
            else
                EXPECT_EQ(v.number, cell.value.toDouble());
        }
    }
}

TEST(XlsEncryption, OtherPasswordsXorAndDamageAreRefusedWithAText)
{
    QTemporaryDir dir;
    const QByteArray secret = encryptedFile(xlscrypt::Scheme::CryptoApi128, QStringLiteral("secret"));
    const QByteArray secretRc4 = encryptedFile(xlscrypt::Scheme::Rc4, QStringLiteral("secret"));
    Book xorBook = plainBook();
    QByteArray xorData = xlscrypt::le16(0) + xlscrypt::le16(0x1234) + xlscrypt::le16(0x5678);
    // The stream is left unencrypted; the password record alone must make the reader refuse.
    xorBook.first << rec(0x002F, xorData);
    Book damagedBook = plainBook();
    xlscrypt::Keys keys;
    QByteArray pass = xlscrypt::filePass(xlscrypt::Scheme::CryptoApi128, QStringLiteral("VelvetSweatshop"), &keys);
    // The two bytes are the low half of a little-endian size, 0x7FFF = 32767, while a BIFF8 record
    // holds at most 8224 bytes. The password is the default one, so the refusal can only come from
    // the header.
    pass[14] = char(0xFF); // the header's size runs past the record
    pass[15] = char(0x7F);
    damagedBook.first << pass;
    const struct {
        const char *what;
        QByteArray file;
        QString expect;
        // Null where the tool is not to be run, as those two streams are not really encrypted.
        const char *password; // msoffcrypto-tool opens the file with it
    } cases[] = {
        {"CryptoAPI with a password of its own", secret, QStringLiteral("工作簿已加密（设有打开密码），无法读取"), "secret"},
        {"RC4 with a password of its own", secretRc4, QStringLiteral("工作簿已加密（设有打开密码），无法读取"), "secret"},
        {"XOR obfuscation", office::buildCompoundFile({{QStringLiteral("Workbook"), xorBook.stream()}}),
         QStringLiteral("工作簿已加密（设有打开密码），无法读取"), nullptr},
        {"encryption header cut", office::buildCompoundFile({{QStringLiteral("Workbook"), damagedBook.stream()}}),
         QStringLiteral("损坏"), nullptr},
    };
    const bool oracle = msoffcryptoAvailable();
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = writeTestFile(dir, QStringLiteral("locked%1.xls").arg(n++), c.file);
        oracle::CollectSink sink;
        QString error;
        EXPECT_FALSE(office::XlsReader::read(path, QString(), {}, sink, &error));
        EXPECT_TRUE(error.contains(c.expect)) << error.toStdString();
        EXPECT_TRUE(sink.cells.empty());
        if (oracle && c.password) {
            const QString clear = dir.filePath(QStringLiteral("opened%1.xls").arg(n));
            // Refusing the default password and accepting the file's own shows that the file is
            // soundly encrypted, so our reader's refusal is due to the password and not to a badly
            // made file.
            EXPECT_NE(decryptWithMsoffcrypto(path, clear, QStringLiteral("VelvetSweatshop")), 0);
            EXPECT_EQ(decryptWithMsoffcrypto(path, clear, QString::fromLatin1(c.password)), 0);
        }
    }
}

} // namespace
