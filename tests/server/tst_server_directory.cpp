// Logins against a real directory: slapd of the test's own with a small tree, plain LDAP and
// StartTLS with certificates made by the test.

#include <chrono>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "directoryclient.h"
#include "ldapfilter.h"
#include "slapdserver.h"
#include "testcerts.h"

using divrin::server::DirectoryClient;
using divrin::server::DirectoryOptions;
using divrin::server::DirectoryVerdict;

namespace {

// Accounts of the tree: an ordinary one, one whose name holds the filter's own characters, and
// two entries sharing a name.
const char *const kTree =
    "dn: ou=people,dc=example,dc=com\nobjectClass: organizationalUnit\nou: people\n\n"
    "dn: uid=zhang,ou=people,dc=example,dc=com\nobjectClass: inetOrgPerson\nuid: zhang\ncn: Zhang\nsn: Zhang\nuserPassword: zhang-pass-1\n\n"
    "dn: cn=odd,ou=people,dc=example,dc=com\nobjectClass: inetOrgPerson\nuid: a*(b)\\c\ncn: odd\nsn: Odd\nuserPassword: odd-pass-1\n\n"
    "dn: cn=twin1,ou=people,dc=example,dc=com\nobjectClass: inetOrgPerson\nuid: twin\ncn: twin1\nsn: T\nuserPassword: twin-pass-1\n\n"
    "dn: cn=twin2,ou=people,dc=example,dc=com\nobjectClass: inetOrgPerson\nuid: twin\ncn: twin2\nsn: T\nuserPassword: twin-pass-1\n\n";

// Fixture for logins against one slapd that the whole suite shares, because starting a server and
// making certificates for each test would be slow. Tests take a set of options from plain() or
// startTls(), change what they need and give it to a DirectoryClient. Since the server is shared,
// a test that stops it has to start it again before it ends, as ADirectoryDownAndBack does.
class Directory : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The order matters: the certificates are written into the directory, and slapd is then
        // started with their paths.
        s_dir = new QTemporaryDir;
        s_certs = new testsupport::TestCertificates(testsupport::makeTestCertificates(s_dir->path()));
        ASSERT_TRUE(s_certs->error.isEmpty()) << s_certs->error.toStdString();
        QString error;
        testsupport::SlapdOptions options;
        options.ldif = QString::fromUtf8(kTree);
        options.certFile = s_certs->serverCert;
        options.keyFile = s_certs->serverKey;
        // release() hands the server to the static pointer, so TearDownTestSuite has to delete it.
        // A failed start leaves null here, and the assertion below stops the setup with the reason
        // in error.
        s_slapd = testsupport::SlapdServer::start(options, &error).release();
        ASSERT_NE(s_slapd, nullptr) << error.toStdString();
    }
    static void TearDownTestSuite()
    {
        // Reverse order of creation: slapd goes before the directory that holds its certificate
        // and key files, which QTemporaryDir removes when it is deleted.
        delete s_slapd;
        delete s_certs;
        delete s_dir;
    }

    // Options for an unencrypted login. bindDn stays unset, so these logins run without a search
    // account, and %s in the filter is where the escaped account name goes.
    static DirectoryOptions plain()
    {
        DirectoryOptions o;
        o.url = s_slapd->url();
        o.allowPlaintext = true;
        o.baseDn = QStringLiteral("ou=people,dc=example,dc=com");
        o.userFilter = QStringLiteral("(uid=%s)");
        o.timeoutMs = 3000;
        return o;
    }
    // The same address as plain(), with encryption started on that connection. allowPlaintext is
    // switched back off, so the configuration rests on StartTLS alone. The authority is a
    // parameter so that a test can pass one that did not sign the server's certificate.
    static DirectoryOptions startTls(const QString &caFile)
    {
        DirectoryOptions o = plain();
        o.allowPlaintext = false;
        o.startTls = true;
        o.caFile = caFile;
        return o;
    }

    static QTemporaryDir *s_dir;
    static testsupport::TestCertificates *s_certs;
    static testsupport::SlapdServer *s_slapd;
};

QTemporaryDir *Directory::s_dir = nullptr;
testsupport::TestCertificates *Directory::s_certs = nullptr;
testsupport::SlapdServer *Directory::s_slapd = nullptr;

struct LoginCase
{
    // Used only in failure messages, to tell which row of the table failed.
    const char *name;
    const char *account;
    const char *password;
    DirectoryVerdict::Kind expected;
};

TEST_F(Directory, AccountsAndPasswords)
{
    // The rows with filter characters would go wrong if the account were pasted in as it is: "zh*"
    // would give (uid=zh*), which finds zhang, and "*)(uid=zhang" would give (uid=*)(uid=zhang).
    // Escaped, they are plain names that no entry has. The entry a*(b)\c shows the other side,
    // that such a name still works when it is real. The twin password is right for both entries,
    // so that rejection comes from the name being ambiguous.
    const LoginCase cases[] = {
        {"right password", "zhang", "zhang-pass-1", DirectoryVerdict::Accepted},
        {"wrong password", "zhang", "zhang-pass-2", DirectoryVerdict::Rejected},
        {"empty password (an unauthenticated bind)", "zhang", "", DirectoryVerdict::Rejected},
        {"unknown account", "nobody", "zhang-pass-1", DirectoryVerdict::Rejected},
        {"a wildcard does not find zhang", "zh*", "zhang-pass-1", DirectoryVerdict::Rejected},
        {"a wildcard alone", "*", "zhang-pass-1", DirectoryVerdict::Rejected},
        {"a filter injection", "*)(uid=zhang", "zhang-pass-1", DirectoryVerdict::Rejected},
        {"an injection closing the filter", "zhang)(|(uid=*", "zhang-pass-1", DirectoryVerdict::Rejected},
        {"filter characters in a real name", "a*(b)\\c", "odd-pass-1", DirectoryVerdict::Accepted},
        {"filter characters, wrong password", "a*(b)\\c", "zhang-pass-1", DirectoryVerdict::Rejected},
        {"one name, two entries", "twin", "twin-pass-1", DirectoryVerdict::Rejected},
    };
    // Both transports must give the same verdicts, so the 11 cases make 22 logins. One client
    // serves all the cases of a transport, which also shows that a rejected login does not spoil
    // the next one.
    for (const DirectoryOptions &options : {plain(), startTls(s_certs->caCert)}) {
        const DirectoryClient client(options);
        for (const LoginCase &c : cases) {
            const DirectoryVerdict v = client.authenticate(QString::fromUtf8(c.account), QString::fromUtf8(c.password));
            EXPECT_EQ(v.kind, c.expected) << c.name << (options.startTls ? " (StartTLS)" : " (plain)") << ": "
                                          << v.detail.toStdString();
            // The detail is text for logs and messages, so the password must not appear in it. The
            // second condition leaves out the empty password: contains() is true for an empty
            // string, and that row would fail whatever the detail said.
            EXPECT_FALSE(v.detail.contains(QString::fromUtf8(c.password)) && *c.password) << c.name;
        }
    }
}

// With bindDn set, the client first binds as the search account to find the entry, then checks the
// operator's password. The operator's password is right in both logins, so the changed
// bindPassword alone explains the different verdicts.
TEST_F(Directory, SearchAccount)
{
    DirectoryOptions options = plain();
    options.bindDn = QStringLiteral("cn=admin,dc=example,dc=com");
    options.bindPassword = QStringLiteral("admin-secret");
    EXPECT_EQ(DirectoryClient(options).authenticate(QStringLiteral("zhang"), QStringLiteral("zhang-pass-1")).kind,
              DirectoryVerdict::Accepted);
    options.bindPassword = QStringLiteral("not-the-secret");
    const DirectoryVerdict refused = DirectoryClient(options).authenticate(QStringLiteral("zhang"), QStringLiteral("zhang-pass-1"));
    // The service account's failure is the configuration's, not the operator's password.
    EXPECT_EQ(refused.kind, DirectoryVerdict::Unavailable);
    // The search account's password is a secret of the configuration and must not leak through the
    // detail either.
    EXPECT_FALSE(refused.detail.contains(QStringLiteral("not-the-secret")));
}

TEST_F(Directory, CertificatesAreChecked)
{
    // A chain to no trusted authority, and a certificate for another name.
    QTemporaryDir other;
    // A second, unrelated set with its own authority, made in its own directory so that the
    // suite's files stay as they are. The shared slapd still presents the suite's certificate,
    // which this authority did not sign.
    const testsupport::TestCertificates foreign = testsupport::makeTestCertificates(other.path());
    ASSERT_TRUE(foreign.error.isEmpty());
    const DirectoryVerdict unknownAuthority =
        DirectoryClient(startTls(foreign.caCert)).authenticate(QStringLiteral("zhang"), QStringLiteral("zhang-pass-1"));
    // Untrusted is kept apart from Unavailable: the server answered, but its certificate did not
    // pass.
    EXPECT_EQ(unknownAuthority.kind, DirectoryVerdict::Untrusted) << unknownAuthority.detail.toStdString();

    QString error;
    testsupport::SlapdOptions options;
    options.ldif = QString::fromUtf8(kTree);
    // The second half trusts the right authority and changes only the certificate, to one issued
    // for another name. The failure can then come only from the name check.
    options.certFile = s_certs->otherNameCert;
    options.keyFile = s_certs->otherNameKey;
    // This server belongs to the test and ends with it; the shared one keeps running with its
    // proper certificate.
    auto misnamed = testsupport::SlapdServer::start(options, &error);
    ASSERT_NE(misnamed, nullptr) << error.toStdString();
    DirectoryOptions o = startTls(s_certs->caCert);
    o.url = misnamed->url();
    const DirectoryVerdict wrongName = DirectoryClient(o).authenticate(QStringLiteral("zhang"), QStringLiteral("zhang-pass-1"));
    EXPECT_EQ(wrongName.kind, DirectoryVerdict::Untrusted) << wrongName.detail.toStdString();
}

// A port that accepts connections and never answers: the login ends at its time-out.
TEST_F(Directory, ASilentDirectoryEndsAtTheTimeOut)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so sin_port is 0 and the system picks a free port. getsockname() below reads back
    // which one it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    // Nothing calls accept(). The kernel completes connections from the backlog by itself, so the
    // client does connect and then waits for an LDAP answer that does not come.
    ASSERT_EQ(listen(fd, 16), 0);
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length), 0);
    DirectoryOptions options = plain();
    options.url = QStringLiteral("ldap://127.0.0.1:%1").arg(ntohs(address.sin_port));
    options.timeoutMs = 700;
    const DirectoryClient client(options);
    const auto started = std::chrono::steady_clock::now();
    const DirectoryVerdict v = client.authenticate(QStringLiteral("zhang"), QStringLiteral("zhang-pass-1"));
    const auto took = std::chrono::steady_clock::now() - started;
    // Closed only after the login has ended. Closing it earlier would make the connection fail at
    // once, and the time-out would not be tested.
    close(fd);
    EXPECT_EQ(v.kind, DirectoryVerdict::Unavailable) << v.detail.toStdString();
    // The bound is 2800 ms for a time-out of 700 ms, which leaves room for a slow machine.
    EXPECT_LT(took, std::chrono::milliseconds(700 * 4)) << "a whole login has one deadline";
    EXPECT_FALSE(client.lastReachable());
}

// One client lives through the whole outage, and its address was taken before the stop. The
// Accepted at the end therefore shows both that slapd came back at the same address and that the
// client connects afresh after a failure.
TEST_F(Directory, ADirectoryDownAndBack)
{
    const DirectoryClient client(plain());
    s_slapd->stop();
    const DirectoryVerdict down = client.authenticate(QStringLiteral("zhang"), QStringLiteral("zhang-pass-1"));
    EXPECT_EQ(down.kind, DirectoryVerdict::Unavailable) << down.detail.toStdString();
    EXPECT_FALSE(client.lastReachable());
    // probe() takes no account, so the state of the directory can be asked without anyone logging
    // in.
    EXPECT_EQ(client.probe().kind, DirectoryVerdict::Unavailable);
    QString error;
    ASSERT_TRUE(s_slapd->restart(&error)) << error.toStdString();
    EXPECT_EQ(client.authenticate(QStringLiteral("zhang"), QStringLiteral("zhang-pass-1")).kind, DirectoryVerdict::Accepted);
    EXPECT_TRUE(client.lastReachable());
}

// Checks the options alone, so it needs no slapd and does not use the fixture. Each case breaks
// one thing in a valid base, and the error text must contain the word that points to the setting
// at fault.
TEST(DirectoryConfig, UnusableConfigurationsAreNamed)
{
    const auto base = [] {
        DirectoryOptions o;
        o.url = QStringLiteral("ldaps://dc1.corp.example");
        o.baseDn = QStringLiteral("dc=corp,dc=example");
        o.userFilter = QStringLiteral("(sAMAccountName=%s)");
        return o;
    };
    EXPECT_TRUE(divrin::server::directoryConfigError(base()).isEmpty());
    // Default options mean that no directory is used, which is a valid configuration and not an
    // incomplete one.
    EXPECT_TRUE(divrin::server::directoryConfigError(DirectoryOptions{}).isEmpty()) << "no directory at all";
    struct Case { const char *name; std::function<void(DirectoryOptions &)> change; const char *named; };
    const Case cases[] = {
        {"plain ldap", [](DirectoryOptions &o) { o.url = QStringLiteral("ldap://dc1"); }, "StartTls"},
        {"http", [](DirectoryOptions &o) { o.url = QStringLiteral("http://dc1"); }, "ldap://"},
        {"no host", [](DirectoryOptions &o) { o.url = QStringLiteral("ldaps://"); }, "host"},
        {"StartTLS on ldaps", [](DirectoryOptions &o) { o.startTls = true; }, "StartTls"},
        {"no base", [](DirectoryOptions &o) { o.baseDn.clear(); }, "BaseDn"},
        {"filter without account", [](DirectoryOptions &o) { o.userFilter = QStringLiteral("(uid=x)"); }, "%s"},
        {"bind account without password", [](DirectoryOptions &o) { o.bindDn = QStringLiteral("cn=svc"); }, "BindPassword"},
    };
    for (const Case &c : cases) {
        DirectoryOptions o = base();
        c.change(o);
        EXPECT_TRUE(divrin::server::directoryConfigError(o).contains(QString::fromUtf8(c.named))) << c.name;
    }
    DirectoryOptions trial = base();
    trial.url = QStringLiteral("ldap://dc1");
    trial.allowPlaintext = true;
    EXPECT_TRUE(divrin::server::directoryConfigError(trial).isEmpty());
}

TEST(DirectoryConfig, FilterValuesAreEscaped)
{
    // Only the inserted account is escaped; the parentheses of the template stay. In a*(b)\c the
    // star becomes \2a, the brackets \28 and \29, and the backslash \5c, so the result ends in
    // \5cc, where the last c is the account's own letter.
    EXPECT_EQ(divrin::server::accountFilter(QStringLiteral("(&(objectClass=user)(sAMAccountName=%s))"), QStringLiteral("a*(b)\\c")),
              QByteArray("(&(objectClass=user)(sAMAccountName=a\\2a\\28b\\29\\5cc))"));
    // QString(QChar(0)) is a string of one NUL character, not an empty one, and it must come out
    // as \00. Characters outside ASCII pass through as their UTF-8 bytes.
    EXPECT_EQ(divrin::server::escapeFilterValue(QString(QChar(0)) + QStringLiteral("张")), QByteArray("\\00") + QStringLiteral("张").toUtf8());
}

} // namespace
