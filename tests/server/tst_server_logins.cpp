// Logins and sessions: throttling per operator and per address, shared by servers on one
// database; the login audit; the absolute lifetime; the bound on sessions per operator; a
// failing store answered as the server's fault, without its text. On both stores.
#include <algorithm>
#include <thread>

#include <QUrl>

#include "credentials.h"
#include "loginthrottle.h"
#include "serverfixture.h"
#include "storeerror.h"

using namespace divrin::server;
using namespace divrin::server::testing;
using namespace std::chrono_literals;

namespace {

class LoginsBase : public ServerTest
{
protected:
    ServerOptions options() const override
    {
        ServerOptions o = ServerTest::options();
        o.loginFreeFailures = 2;      // the address is allowed 8
        o.loginLockoutSeconds = 60;
        o.sessionsPerOperator = 3;
        return o;
    }

    LoginResult login(int user, const char *password, const char *address = "10.0.0.1")
    {
        return m_server->login(user, QString::fromLatin1(password), QString::fromLatin1(address));
    }

    // The login audit, newest first, as "event operator address", refusals with "xCOUNT".
    std::vector<std::string> events()
    {
        std::vector<std::string> out;
        for (const LoginEvent &e : store()->loginEvents(100)) {
            QString line = QStringLiteral("%1 %2 %3").arg(e.event).arg(e.userId).arg(e.address);
            if (e.event == u"failed" || e.event == u"throttled")
                line += QStringLiteral(" x%1").arg(e.count);
            out.push_back(line.toStdString());
        }
        return out;
    }
};

class Logins : public OnBothStores<LoginsBase> {};
DIVRIN_ON_BOTH_STORES(Logins);

TEST_P(Logins, FailuresBeyondTheFreeOnesMakeEveryServerWaitAndASuccessForgetsThem)
{
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(login(1, "wrong").error, QStringLiteral("用户名或密码错误"));
    // After the two free failures the next attempt waits two seconds: the right password is
    // refused meanwhile, also by a second server on the same database, from another address.
    const LoginResult refused = login(1, "1");
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.error.startsWith(QStringLiteral("登录失败次数过多"))) << refused.error.toStdString();
    auto other = Server::open(m_db, options());
    EXPECT_FALSE(other->login(1, QStringLiteral("1"), QStringLiteral("10.0.0.2")).ok);
    other->writeRefusedLogins();
    // Operator 2 is not held up by operator 1's failures.
    EXPECT_TRUE(login(2, "2").ok);

    std::this_thread::sleep_for(2100ms);
    EXPECT_TRUE(login(1, "1").ok);
    EXPECT_EQ(store()->loginFailures(operatorKey(1)).count, 0);
    EXPECT_EQ(login(1, "wrong").error, QStringLiteral("用户名或密码错误"));   // free again

    // Refusals are counted per operator, address and kind within the window (a minute here),
    // and written when it closes or, as here, when asked.
    m_server->writeRefusedLogins();
    const std::vector<std::string> audit = events();
    ASSERT_GE(audit.size(), 5u);
    const std::vector<std::string> expected = {"throttled 1 10.0.0.1 x1", "failed 1 10.0.0.1 x3", "login 1 10.0.0.1",
                                               "login 2 10.0.0.1", "throttled 1 10.0.0.2 x1"};
    EXPECT_EQ(std::vector<std::string>(audit.begin(), audit.begin() + 5), expected);
}

TEST_P(Logins, AFloodOfRefusedLoginsIsAuditedAsCountsPerOperatorAddressAndWindow)
{
    auto server = [&] {
        ServerOptions o = options();
        o.loginAuditWindowSeconds = 2;
        return Server::open(m_db, o);
    }();
    const auto attempt = [&](int user, const char *address) {
        EXPECT_FALSE(server->login(user, QStringLiteral("wrong"), QString::fromLatin1(address)).ok);
    };
    // Operator 1 has failed often enough to be held up for the whole test, wherever it turns.
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    for (int i = 0; i < 8; ++i)
        store()->addLoginFailure(operatorKey(1), now, now - 60);
    for (int i = 0; i < 50; ++i)
        attempt(1, "10.0.0.1");
    for (int i = 0; i < 30; ++i)
        attempt(1, "10.0.0.3");
    attempt(7, "10.0.0.3");
    attempt(7, "10.0.0.3");
    // The window closes; the next login writes its counts, one row each.
    std::this_thread::sleep_for(2100ms);
    EXPECT_TRUE(server->login(2, QStringLiteral("2"), QStringLiteral("10.0.0.4")).ok);
    // The fixture's own logins (in process, without an address) apart.
    const auto fromClients = [&] {
        std::vector<std::string> rows = events();
        rows.erase(std::remove_if(rows.begin(), rows.end(), [](const std::string &r) { return r.back() == ' '; }),
                   rows.end());
        return rows;
    };
    std::vector<std::string> audit = fromClients();
    std::sort(audit.begin(), audit.end());
    const std::vector<std::string> closed = {"failed 7 10.0.0.3 x2", "login 2 10.0.0.4", "throttled 1 10.0.0.1 x50",
                                             "throttled 1 10.0.0.3 x30"};
    EXPECT_EQ(audit, closed);
    // Still held up, in a new window counted afresh.
    for (int i = 0; i < 10; ++i)
        attempt(1, "10.0.0.1");
    server->writeRefusedLogins();
    EXPECT_EQ(events().front(), "throttled 1 10.0.0.1 x10");
    EXPECT_EQ(fromClients().size(), closed.size() + 1);
}

TEST_P(Logins, OneAddressTryingManyOperatorsIsHeldUpWhereverItTurns)
{
    // Unknown operators count as failures of the address too.
    for (int user = 7; user < 11; ++user) {
        EXPECT_FALSE(login(user, "x").ok);
        EXPECT_FALSE(login(user, "y").ok);
    }
    // Eight failures of the address: the next attempt waits, whichever operator it names.
    const LoginResult held = login(1, "1");
    EXPECT_FALSE(held.ok);
    EXPECT_TRUE(held.error.startsWith(QStringLiteral("登录失败次数过多"))) << held.error.toStdString();
    EXPECT_TRUE(login(1, "1", "10.0.0.9").ok);
}

TEST(LoginThrottle, TheAttemptAfterExactlyTheFreeFailuresWaits)
{
    const std::int64_t now = 1000000;
    for (const int free : {1, 2, 5, 20}) {
        const ThrottleRule rule{free, 900};
        EXPECT_EQ(rule.waitSeconds(LoginFailures{free - 1, now}, now), 0) << free;
        EXPECT_EQ(rule.waitSeconds(LoginFailures{free, now}, now), 2) << free;
        EXPECT_EQ(rule.waitSeconds(LoginFailures{free + 1, now}, now), 4) << free;
        EXPECT_EQ(rule.waitSeconds(LoginFailures{free + 40, now}, now), 900) << free;
        // The wait runs from the last failure, and a quiet lock-out window forgets.
        EXPECT_EQ(rule.waitSeconds(LoginFailures{free, now - 2}, now), 0) << free;
        EXPECT_EQ(rule.waitSeconds(LoginFailures{free + 40, now - 900}, now), 0) << free;
    }
}

TEST_P(Logins, AnOperatorKeepsABoundedNumberOfSessionsTheNewest)
{
    std::vector<QString> tokens;
    for (int i = 0; i < 5; ++i) {
        const LoginResult r = login(2, "2");
        ASSERT_TRUE(r.ok);
        tokens.push_back(r.token);
    }
    EXPECT_EQ(store()->sessions(2, QDateTime::currentSecsSinceEpoch()).size(), 3u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(m_server->call(tokens[i], QStringLiteral("Host_Context"), QString()).unauthorized, i < 2) << i;
}

TEST_P(Logins, ASessionEndsAtItsAbsoluteLifetimeHoweverOftenItIsUsed)
{
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    const QString old = newSessionToken(), young = newSessionToken();
    store()->addSession(SessionRecord{tokenHash(old), 1, now - 24 * 3600 - 5, now + 600, {}});
    // A day old less a minute, and about to expire: the renewal stops at the day.
    store()->addSession(SessionRecord{tokenHash(young), 1, now - 24 * 3600 + 60, now + 30, {}});
    EXPECT_TRUE(m_server->call(old, QStringLiteral("Host_Context"), QString()).unauthorized);
    EXPECT_FALSE(m_server->sessionUser(old));
    EXPECT_FALSE(m_server->call(young, QStringLiteral("Host_Context"), QString()).unauthorized);
    const auto renewed = store()->session(tokenHash(young), now);
    ASSERT_TRUE(renewed);
    EXPECT_GT(renewed->expiresAt, now + 30);
    EXPECT_LE(renewed->expiresAt, renewed->createdAt + 24 * 3600);
}

TEST_P(Logins, LogoutEndsTheSessionAndIsAudited)
{
    const LoginResult r = login(2, "2");
    ASSERT_TRUE(r.ok);
    m_server->logout(r.token, QStringLiteral("10.0.0.1"));
    EXPECT_TRUE(m_server->call(r.token, QStringLiteral("Host_Context"), QString()).unauthorized);
    EXPECT_EQ(events().front(), "logout 2 10.0.0.1");
}

class FailingStore final : public StoreFactory
{
public:
    std::unique_ptr<Store> open() override
    {
        throw StoreError("unable to open database file /secret/place/divrin.db");
    }
};

TEST(LoginFaults, AFailingStoreIsTheServersFaultAndItsTextStaysInTheServer)
{
    Server server(std::make_unique<FailingStore>(), {});
    const LoginResult login = server.login(1, QStringLiteral("1"), QStringLiteral("10.0.0.1"));
    EXPECT_FALSE(login.ok);
    EXPECT_TRUE(login.serverFault);
    EXPECT_EQ(login.error, QStringLiteral("服务器内部错误"));
    const CallResult call = server.call(QStringLiteral("a"), QStringLiteral("Host_Context"), QString());
    EXPECT_EQ(call.error, QStringLiteral("服务器内部错误"));
    EXPECT_FALSE(call.unauthorized);
}

// A PostgreSQL database that went away under a serving server (its connections ended, the
// database no longer there to connect to): logins, failed or not, answer the documented text,
// as the server's fault, and the server can log in again once it is back.
TEST(LoginFaults, LoginsWhileThePostgresqlStoreIsDownAnswerTheDocumentedText)
{
    DemoDatabase database(StoreKind::Postgres);
    ServerOptions options;
    options.paramCipherKey = kTestKey;
    auto server = Server::open(database.db(), options);
    ASSERT_TRUE(server->login(1, QStringLiteral("1")).ok);

    const QString name = QUrl(database.db()).path().mid(1);
    const QString maintenance = testsupport::sharedCluster().url(QStringLiteral("postgres"));
    const auto sql = [&](const QString &statement) { execSql(maintenance, statement.toUtf8().constData()); };
    sql(QStringLiteral("ALTER DATABASE \"%1\" ALLOW_CONNECTIONS false").arg(name));
    rawRows(maintenance, QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '%1'")
                             .arg(name).toUtf8().constData());
    sql(QStringLiteral("ALTER DATABASE \"%1\" RENAME TO \"%1_away\"").arg(name));
    for (const auto &[user, password] : {std::pair{2, "wrong"}, std::pair{1, "1"}}) {
        const LoginResult login = server->login(user, QString::fromLatin1(password), QStringLiteral("10.0.0.1"));
        EXPECT_FALSE(login.ok);
        EXPECT_TRUE(login.serverFault);
        EXPECT_EQ(login.error, QStringLiteral("服务器内部错误")) << user;
    }
    sql(QStringLiteral("ALTER DATABASE \"%1_away\" RENAME TO \"%1\"").arg(name));
    sql(QStringLiteral("ALTER DATABASE \"%1\" ALLOW_CONNECTIONS true").arg(name));
    EXPECT_TRUE(server->login(1, QStringLiteral("1")).ok);
}

} // namespace
