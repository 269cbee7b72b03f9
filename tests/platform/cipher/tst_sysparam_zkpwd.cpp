// Deciphering and enciphering of parameter values, checked against OpenSSL's sm4-ecb.
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include "cipher/base64.h"
#include "data/ansicodepage.h"
#include "openssl_sm4.h"
#include "cipher/zkPwd.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes bytes(const QByteArray &a)
{
    return Bytes(a.begin(), a.end());
}

QByteArray gbk(const QString &s)
{
    return QStringEncoder("GBK").encode(s);
}

// The 16 key bytes the deciphering must use for a key text.
Bytes keyBytes(const QByteArray &text)
{
    // Copying stops at sixteen bytes or at the first zero byte, and the rest stays zero: "7" gives
    // 0x37 and fifteen zeros.
    Bytes key(16, 0);
    for (int i = 0; i < 16 && i < text.size() && text[i] != '\0'; ++i)
        key[std::size_t(i)] = static_cast<unsigned char>(text[i]);
    return key;
}

// What the server sends: OpenSSL over the zero-padded GBK text, then Base64.
QString serverCipher(const QString &plain, const QByteArray &key)
{
    QByteArray data = gbk(plain);
    // Rounds up to whole blocks: 34 bytes become (34 + 15) / 16 * 16 = 48, and 16 stay 16. An
    // empty text is the exception and still takes one block of zeros, since the formula would give
    // 0.
    data.resize(data.isEmpty() ? 16 : (data.size() + 15) / 16 * 16, '\0');
    const Bytes c = testsm4::openssl(true, keyBytes(key), bytes(data));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(c.data()), qsizetype(c.size())).toBase64());
}

// Puts a CRLF after each piece, the last one included.
QString withLineBreaks(const QString &base64, int every)
{
    QString out;
    for (int i = 0; i < base64.size(); i += every)
        out += base64.mid(i, every) + "\r\n";
    return out;
}

const QByteArray DeployKey = "A1B2C3D4E5F60718";
const QString LongChinese = QString::fromUtf8("红利再投资频率设置：每日再投资，或在指定日期再投资。").repeated(4);

} // namespace

TEST(DecryptText, DeciphersWhatTheServerSends)
{
    struct Case { const char *name; QString plain; QByteArray serverKey; QString key; };
    // The zero padding must not show up in the result: the 34-character text travels as 48 bytes
    // and comes back without the 14 zeros. In the last case a whole block of zeros reads as the
    // empty text, which is still a success.
    const Case cases[] = {
        {"one character", "1", DeployKey, DeployKey},
        {"exactly one block", "0123456789abcdef", DeployKey, DeployKey},
        {"two blocks and a bit", "0123456789abcdef0123456789abcdefXY", DeployKey, DeployKey},
        {"Chinese in GBK", QString::fromUtf8("张三李四"), DeployKey, DeployKey},
        {"user key padded with zeros", "1", "7", "7"},
        {"long key cut at sixteen", "abc", DeployKey, DeployKey + "IGNORED"},
        {"empty text", "", DeployKey, DeployKey},
    };
    for (const Case &c : cases) {
        QString out;
        EXPECT_TRUE(DecryptText(serverCipher(c.plain, c.serverKey), out, c.key)) << c.name;
        EXPECT_EQ(c.plain, out) << c.name;
    }
}

TEST(DecryptText, IgnoresLineBreaksAndForeignCharacters)
{
    const QString cipher = serverCipher(LongChinese, DeployKey);
    // Makes sure that the text fills more than three lines of 76, so breaks fall inside it and not
    // just at its end.
    ASSERT_GT(cipher.size(), 76 * 3);
    // A width of 5 splits the four-character Base64 groups, so the breaks have to be dropped
    // before the groups are formed.
    for (const QString &input : {withLineBreaks(cipher, 76), withLineBreaks(cipher, 5),
                                 QString::fromUtf8(" \t") + cipher + QString::fromUtf8("。!")}) {
        QString out;
        EXPECT_TRUE(DecryptText(input, out, DeployKey));
        EXPECT_EQ(LongChinese, out);
    }
}

TEST(DecryptText, FailsAndKeepsInputWhenNothingDecodes)
{
    // "Q" belongs to the Base64 alphabet, but one character carries 6 bits and gives no whole
    // byte, so it fails like the inputs with no Base64 character at all.
    for (const QString &input : {QString(), QString("   \r\n"), QString::fromUtf8("!!*?。"), QString("Q")}) {
        // Starting from "previous" shows that a failing call overwrites out with the input text.
        QString out = "previous";
        EXPECT_FALSE(DecryptText(input, out, DeployKey)) << input.toStdString();
        EXPECT_EQ(input, out);
    }
}

TEST(DecryptText, WrongKeyGivesOtherTextWithoutFailing)
{
    QString out;
    // ECB carries no checksum, so a wrong key cannot be noticed: the call returns true and the
    // text is simply different.
    EXPECT_TRUE(DecryptText(serverCipher("1", DeployKey), out, "0000000000000000"));
    EXPECT_NE(QString("1"), out);
}

TEST(DecryptText, ShortLastBlockIsFilledWithZeros)
{
    // Ten bytes of a block: the rest deciphers as zero bytes of cipher text.
    const Bytes key = keyBytes(DeployKey);
    // Bytes 10 to 15 stay zero, which is what the ten-byte input below has to be filled up with.
    Bytes cipher(16, 0);
    for (int i = 0; i < 10; ++i)
        cipher[std::size_t(i)] = static_cast<unsigned char>(0x40 + i);
    Bytes plain = testsm4::openssl(false, key, cipher);
    // The QByteArray below is built from a bare pointer and reads up to the first zero byte. This
    // added zero keeps that read inside the vector when the deciphered block holds none.
    plain.push_back(0);
    // Random bytes are no valid GBK: the code page's own conversion says what they read as.
    const QString expected = data::AnsiCodePage::toUnicode(QByteArray(reinterpret_cast<const char *>(plain.data())));
    QString out;
    EXPECT_TRUE(DecryptText(QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(cipher.data()), 10).toBase64()),
                            out, DeployKey));
    EXPECT_EQ(expected, out);
}

TEST(EncryptText, MatchesServerFormAndRoundTrips)
{
    struct Case { QString plain; int cipherBytes; };
    // Sixteen characters stay at one block and the seventeenth starts a second, so no block of
    // pure padding follows a full one. The empty text still gives 16 bytes.
    const Case cases[] = {{"", 16}, {"1", 16}, {"0123456789abcdef", 16}, {"0123456789abcdefg", 32},
                          {LongChinese, int((gbk(LongChinese).size() + 15) / 16 * 16)}};
    for (const Case &c : cases) {
        const QString cipher = EncryptText(c.plain, DeployKey);
        EXPECT_EQ(serverCipher(c.plain, DeployKey), cipher) << c.plain.toStdString();
        EXPECT_EQ(c.cipherBytes, QByteArray::fromBase64(cipher.toLatin1()).size());
        EXPECT_FALSE(cipher.contains('\n'));
        QString back;
        EXPECT_TRUE(DecryptText(cipher, back, DeployKey));
        EXPECT_EQ(c.plain, back);
    }
}

TEST(Base64Lenient, Groups)
{
    struct Case { const char *input; QByteArray expected; };
    // Blanks and characters outside the alphabet are skipped before groups of four are formed, so
    // "Q\r\nU J\tD" reads as QUJD. The input "-_.~" has nothing left after that.
    const Case cases[] = {
        {"QUJD", "ABC"},
        {"QUI=", "AB"},
        {"QQ==", "A"},
        {"QQ=A", "A"},         // a third "=" ends the group at one byte
        {"Q\r\nU J\tD", "ABC"},
        {"QQ==QUJD", "AABC"},  // groups decode one by one
        {"==QQ", ""},          // padding first gives nothing
        {"QUJ", "AB"},         // trailing short groups give their whole bytes
        {"QU", "A"},
        {"Q", ""},
        {"", ""},
        {"-_.~", ""},          // the URL alphabet is not ours
        {"+/+/", QByteArray::fromHex("fbffbf")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.expected, zkpwd::decodeBase64Lenient(QByteArray(c.input))) << c.input;
}
