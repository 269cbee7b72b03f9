// The HTTP transport over TLS against the real front end: a certificate of an authority in
// CaFile is taken; one that signs itself, one of an authority the client does not know, and
// one for another name are refused with a clear text; plain and TLS peers do not mix.
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "demoserver.h"
#include "testcerts.h"
#include "zkfa/httptransport.h"

namespace {

class Tls : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_certs = new testsupport::TestCertificates(testsupport::makeTestCertificates(s_dir->path()));
    }
    static void TearDownTestSuite()
    {
        delete s_certs;
        delete s_dir;
    }
    void SetUp() override { ASSERT_TRUE(s_certs->error.isEmpty()) << s_certs->error.toStdString(); }

    // A login over the transport: empty when it worked, else the transport's text.
    static QString loginError(const QString &url, const QString &caFile)
    {
        zkfa::HttpTransport http(url, {}, caFile);
        QString error;
        if (!http.login(1, QString::fromLatin1(DemoServer::kPassword), &error))
            return error.isEmpty() ? QStringLiteral("(failed without a text)") : error;
        const zkfa::CallReply reply = http.call(QStringLiteral("Host_Context"), QString());
        return reply.result >= 0 ? QString() : reply.error;
    }

    static inline QTemporaryDir *s_dir = nullptr;
    static inline testsupport::TestCertificates *s_certs = nullptr;
};

TEST_F(Tls, ACertificateOfTheConfiguredAuthorityIsTaken)
{
    DemoServer server;
    const QString url = server.startHttp(testsupport::readText(s_certs->serverCert), testsupport::readText(s_certs->serverKey));
    ASSERT_TRUE(url.startsWith(u"https://"));
    EXPECT_EQ(loginError(url, s_certs->caCert).toStdString(), "");
}

TEST_F(Tls, CertificatesThatCannotBeTrustedAreRefusedWithAClearText)
{
    struct Case { const char *what; QString cert, key, caFile; const char *expected; };
    const Case cases[] = {
        {"self-signed", s_certs->selfSignedCert, s_certs->selfSignedKey, s_certs->caCert, "证书未通过验证"},
        {"authority not in the system's store", s_certs->serverCert, s_certs->serverKey, QString(), "证书未通过验证"},
        {"issued for another name", s_certs->otherNameCert, s_certs->otherNameKey, s_certs->caCert, "与服务器地址不符"},
    };
    for (const Case &c : cases) {
        DemoServer server;
        const QString url = server.startHttp(testsupport::readText(c.cert), testsupport::readText(c.key));
        const QString error = loginError(url, c.caFile);
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.expected))) << c.what << ": " << error.toStdString();
    }
}

TEST_F(Tls, PlainAndTlsPeersDoNotMix)
{
    DemoServer tls;
    const QString secure = tls.startHttp(testsupport::readText(s_certs->serverCert), testsupport::readText(s_certs->serverKey));
    QString plainUrl = secure;
    plainUrl.replace(QStringLiteral("https://"), QStringLiteral("http://"));
    EXPECT_FALSE(loginError(plainUrl, {}).isEmpty());

    DemoServer plain;
    QString url = plain.startHttp();
    url.replace(QStringLiteral("http://"), QStringLiteral("https://"));
    const QString error = loginError(url, s_certs->caCert);
    EXPECT_TRUE(error.contains(QStringLiteral("安全连接"))) << error.toStdString();
}

} // namespace
