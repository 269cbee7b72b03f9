// Several divrin-server processes on one PostgreSQL database: sessions that every server knows,
// the uniqueness rule decided by the database when servers add or import the same settings at
// once, and an import cut off by kill -9 that leaves nothing behind.
#include <barrier>
#include <thread>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include "deepcheck.h"
#include "httpfixture.h"
#include "rowsets.h"
#include "storeerror.h"
#include "serveprocess.h"

using namespace divrin::server;
using namespace divrin::server::testing;
using testsupport::ServeProcess;

namespace {

// A kept-alive connection to one server.
class Client
{
public:
    explicit Client(int port) : m_client("127.0.0.1", port) { m_client.set_read_timeout(60, 0); }

    std::string login(int user)
    {
        const std::string id = std::to_string(user);
        auto res = m_client.Post("/login", httplib::Params{{"user", id}, {"password", id}});
        pugi::xml_document doc;
        if (!res || !doc.load_string(res->body.c_str()))
            return {};
        return doc.child("Session").attribute("token").value();
    }

    // The reply, or result -401 when the session was refused.
    Reply call(const std::string &token, const char *method, const QString &body)
    {
        const httplib::Headers headers = {{"Authorization", "Bearer " + token}};
        const QByteArray utf8 = body.toUtf8();
        auto res = m_client.Post((std::string("/call/") + method).c_str(), headers, utf8.constData(),
                                 std::size_t(utf8.size()), "text/xml; charset=utf-8");
        if (!res)
            return Reply{-1, "no answer", {}};
        if (res->status == 401)
            return Reply{-401, "unauthorized", {}};
        return parseReply(res->body);
    }

    void logout(const std::string &token)
    {
        m_client.Post("/logout", httplib::Headers{{"Authorization", "Bearer " + token}}, "", 0, "text/plain");
    }

private:
    httplib::Client m_client;
};

QString dateText(int day)
{
    return QDate(2030, 1, 1).addDays(day).toString(u"yyyyMMdd");
}

QString addText(std::int64_t zqnm, int day)
{
    return QStringLiteral("<Param Verify=\"1\" ztbh=\"5\" zqnm=\"%1\" sfzt=\"1\" ztms=\"2\" ztrq=\"%2\" />").arg(zqnm).arg(dateText(day));
}

// Items on book 5 and one security for the days [first, first + count).
QString importText(std::int64_t zqnm, int first, int count)
{
    QString text = QStringLiteral("<Param >");
    for (int day = first; day < first + count; ++day)
        text += QStringLiteral("<Item ztbh=\"5\" zqnm=\"%1\" sfzt=\"1\" ztms=\"2\" ztrq=\"%2\" Verify=\"1\"/>").arg(zqnm).arg(dateText(day));
    return text + QStringLiteral("</Param>");
}

class Cluster : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_database = std::make_unique<DemoDatabase>(StoreKind::Postgres);
        ASSERT_TRUE(m_dir.isValid());
        m_config = m_dir.filePath(QStringLiteral("divrin-server.conf"));
        QSettings(m_config, QSettings::IniFormat).setValue(QStringLiteral("Security/ParamCipherKey"), kTestKey);
    }

    void startServers(int count)
    {
        for (int i = 0; i < count; ++i) {
            m_servers.push_back(std::make_unique<ServeProcess>(QStringLiteral(DIVRIN_SERVER_BIN), m_database->db(),
                                                               m_config, QStringList{"--threads", "4", "--quiet"}));
            ASSERT_GT(m_servers.back()->port(), 0) << m_servers.back()->error().toStdString();
        }
    }

    std::int64_t count(const char *sql) const
    {
        const RawRows rows = rawRows(m_database->db(), sql);
        return rows.empty() || !rows[0][0] ? -1 : std::stoll(*rows[0][0]);
    }

    std::int64_t settings() const
    {
        return count("SELECT (SELECT COUNT(*) FROM divrin_set) + (SELECT COUNT(*) FROM divrin_pending)");
    }

    QTemporaryDir m_dir;
    std::unique_ptr<DemoDatabase> m_database;
    QString m_config;
    std::vector<std::unique_ptr<ServeProcess>> m_servers;
};

TEST_F(Cluster, ALoginOnOneServerWorksOnEveryOtherAndALogoutOnAnyEndsIt)
{
    startServers(4);
    std::vector<std::unique_ptr<Client>> clients;
    for (const auto &server : m_servers)
        clients.push_back(std::make_unique<Client>(server->port()));
    const std::string token = clients[0]->login(2);
    ASSERT_FALSE(token.empty());
    for (auto &client : clients) {
        const Reply r = client->call(token, "Host_Context", {});
        EXPECT_GE(r.result, 0) << r.error;
        EXPECT_NE(r.rowset.find("vc_username"), std::string::npos);
    }
    // A change made through one server is what another lists.
    ASSERT_GE(clients[1]->call(token, "Divrin_Add", addText(kFreeSecurity, 0)).result, 0);
    const Reply list = clients[3]->call(token, "Divrin_List", QStringLiteral("<Param Verify=\"1\" ztbh=\"5\" sclb=\"3\"/>"));
    EXPECT_NE(list.rowset.find(dateText(0).left(4).toStdString() + "-01-01"), std::string::npos) << list.rowset.substr(0, 300);

    clients[3]->logout(token);
    for (auto &client : clients)
        EXPECT_EQ(client->call(token, "Host_Context", {}).result, -401);

    // Four servers adding one setting at once: one of them wins, every round.
    std::vector<std::string> tokens;
    for (auto &client : clients)
        tokens.push_back(client->login(1));
    constexpr int kRounds = 100;
    std::vector<int> wins(kRounds, 0);
    std::barrier start(4);
    std::vector<std::thread> threads;
    for (int c = 0; c < 4; ++c) {
        threads.emplace_back([&, c] {
            for (int round = 0; round < kRounds; ++round) {
                start.arrive_and_wait();
                if (clients[std::size_t(c)]->call(tokens[std::size_t(c)], "Divrin_Add", addText(kFreeSecurity + 1, round)).result >= 0)
                    ++wins[std::size_t(round)];   // one writer a round at most, if the rule holds
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    for (int round = 0; round < kRounds; ++round)
        EXPECT_EQ(wins[std::size_t(round)], 1) << "round " << round;
}

// Both servers check the rule and write in one transaction that holds the book and security:
// the second waits for the first, then meets the rule.
TEST_F(Cluster, OfTwoServersAddingTheSameSettingAtOnceExactlyOneWinsEveryRound)
{
    startServers(2);
    constexpr int kRounds = 1000;
    Client a(m_servers[0]->port()), b(m_servers[1]->port());
    const std::string tokenA = a.login(1), tokenB = b.login(2);
    ASSERT_FALSE(tokenA.empty());
    ASSERT_FALSE(tokenB.empty());
    std::vector<Reply> replies[2] = {std::vector<Reply>(kRounds), std::vector<Reply>(kRounds)};
    std::barrier start(2);
    const auto run = [&](int side, Client &client, const std::string &token) {
        for (int round = 0; round < kRounds; ++round) {
            start.arrive_and_wait();
            replies[side][round] = client.call(token, "Divrin_Add", addText(kFreeSecurity, round));
        }
    };
    std::thread first(run, 0, std::ref(a), std::cref(tokenA));
    std::thread second(run, 1, std::ref(b), std::cref(tokenB));
    first.join();
    second.join();

    int wonByA = 0;
    for (int round = 0; round < kRounds; ++round) {
        const Reply &ra = replies[0][round], &rb = replies[1][round];
        ASSERT_NE(ra.result >= 0, rb.result >= 0) << "round " << round << ": " << ra.error << " / " << rb.error;
        const Reply &loser = ra.result >= 0 ? rb : ra;
        EXPECT_NE(loser.error.find("数据重复"), std::string::npos) << "round " << round << ": " << loser.error;
        wonByA += ra.result >= 0;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM divrin_pending WHERE l_ztbh = 5 AND l_zqnm = 10013"), kRounds);
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE vc_method = 'Divrin_Add'"), kRounds);
    // The servers' audit rows form one chain, in the order they were numbered.
    const std::vector<QString> problems = deepProblems(*storeFactory(m_database->db())->open());
    EXPECT_TRUE(problems.empty()) << problems.front().toStdString();
    // Not a fixed order of arrival deciding it: both servers win some rounds.
    EXPECT_GT(wonByA, 0);
    EXPECT_LT(wonByA, kRounds);
}

// The maker edits a pending change on one server while the checker verifies it on another:
// whichever goes first, the second works on what the first left, so every audit row starts
// from where the one before it ended and the last one is the record as it stands.
TEST_F(Cluster, AnEditAndAVerifyOfOneRecordOnTwoServersEndInOneState)
{
    startServers(2);
    Client a(m_servers[0]->port()), b(m_servers[1]->port());
    const std::string maker = a.login(1), checker = b.login(2);
    for (int round = 0; round < 50; ++round) {
        ASSERT_GE(a.call(maker, "Divrin_Add", addText(kFreeSecurity + 2, round)).result, 0);
        const RawRows newest = rawRows(m_database->db(), "SELECT MAX(l_bh) FROM divrin_pending");
        const QString bh = QString::fromStdString(newest[0][0].value_or("0"));
        std::barrier start(2);
        std::thread edit([&] {
            start.arrive_and_wait();
            a.call(maker, "Divrin_Edit", QStringLiteral("<Param Verify=\"1\" bh=\"%1\" ztbh=\"5\" zqnm=\"%2\" sfzt=\"1\" ztms=\"2\" "
                                                        "ztrq=\"%3\" />").arg(bh).arg(kFreeSecurity + 2).arg(dateText(1000 + round)));
        });
        std::thread verify([&] {
            start.arrive_and_wait();
            b.call(checker, "Divrin_Verify", QStringLiteral("<Params bh=\"%1\"/>").arg(bh));
        });
        edit.join();
        verify.join();

        const RawRows audit = rawRows(m_database->db(), QStringLiteral("SELECT vc_before, vc_after FROM audit_log WHERE l_bh = %1"
                                                                       " ORDER BY l_id").arg(bh).toUtf8().constData());
        ASSERT_GE(audit.size(), 2u);
        const auto json = [](const std::optional<std::string> &text) {
            return QJsonDocument::fromJson(QByteArray::fromStdString(text.value_or("{}"))).object();
        };
        for (std::size_t i = 1; i < audit.size(); ++i)
            EXPECT_EQ(json(audit[i][0]), json(audit[i - 1][1])) << "round " << round << ", row " << i;
        const auto record = storeFactory(m_database->db())->open()->record(bh.toLongLong());
        EXPECT_EQ(json(audit.back()[1]), json(auditJson(record).toStdString())) << "round " << round;
    }
}

TEST_F(Cluster, OverlappingImportsOnTwoServersOneWhollyInTheOtherWhollyRefused)
{
    startServers(2);
    Client a(m_servers[0]->port()), b(m_servers[1]->port());
    const std::string tokenA = a.login(1), tokenB = b.login(1);
    constexpr int kItems = 2000;
    for (int round = 0; round < 5; ++round) {
        const std::int64_t zqnm = kFreeSecurity + 1 + round;
        const std::int64_t before = settings();
        const std::int64_t audits = count("SELECT COUNT(*) FROM audit_log");
        Reply ra, rb;
        std::barrier start(2);
        std::thread first([&] { start.arrive_and_wait(); ra = a.call(tokenA, "Divrin_Import", importText(zqnm, 0, kItems)); });
        std::thread second([&] { start.arrive_and_wait(); rb = b.call(tokenB, "Divrin_Import", importText(zqnm, kItems / 2, kItems)); });
        first.join();
        second.join();
        ASSERT_NE(ra.result >= 0, rb.result >= 0) << ra.error << " / " << rb.error;
        const Reply &winner = ra.result >= 0 ? ra : rb, &loser = ra.result >= 0 ? rb : ra;
        EXPECT_EQ(winner.result, kItems);
        EXPECT_NE(loser.error.find("数据重复"), std::string::npos) << loser.error;
        EXPECT_NE(loser.error.find("没有导入任何记录"), std::string::npos) << loser.error;
        EXPECT_EQ(settings(), before + kItems);
        EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), audits + kItems);
    }
}

// The database ends the connections a server keeps (a restart, an administrator, a failover):
// the next call opens them again and goes through.
TEST_F(Cluster, ConnectionsTheDatabaseClosedAreOpenedAgain)
{
    ServerOptions options;
    options.paramCipherKey = kTestKey;
    const auto server = Server::open(m_database->db(), options);
    const QString token = server->loginTrusted(1).token;
    const QString list = QStringLiteral("<Param Verify=\"1\" ztbh=\"5\" sclb=\"3\"/>");
    const int listed = server->call(token, QStringLiteral("Divrin_List"), list).result;
    ASSERT_GT(listed, 0);
    ASSERT_EQ(count("SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = current_database()"
                    " AND application_name = 'divrin-server'"), 1);
    const CallResult again = server->call(token, QStringLiteral("Divrin_List"), list);
    EXPECT_EQ(again.result, listed) << again.error.toStdString();
}

// A connection lost in the middle of a transaction fails that transaction, and only that: the
// store opens the connection again for the next one.
TEST_F(Cluster, AConnectionLostInATransactionFailsItAndTheNextOneGoesThrough)
{
    const auto store = storeFactory(m_database->db())->open();
    const char *const terminate = "SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity"
                                  " WHERE datname = current_database() AND application_name = 'divrin-server'";
    {
        Transaction tx(*store, true);
        ASSERT_TRUE(store->record(1).exists());
        ASSERT_EQ(count(terminate), 1);
        EXPECT_THROW(tx.commit(), StoreError);
    }
    Transaction again(*store, false);
    EXPECT_EQ(store->books().size(), 5u);
    again.commit();
}

TEST_F(Cluster, AServerKilledInTheMiddleOfAnImportLeavesNothingOfIt)
{
    startServers(2);
    Client a(m_servers[0]->port()), b(m_servers[1]->port());
    const std::string tokenA = a.login(1), tokenB = b.login(1);
    constexpr int kItems = 40000;
    const QString workbook = importText(kFreeSecurity, 0, kItems);
    const std::int64_t before = settings();
    const std::int64_t audits = count("SELECT COUNT(*) FROM audit_log");

    std::thread importing([&] { a.call(tokenA, "Divrin_Import", workbook); });
    // The import's transaction has written its first rows once it holds a transaction number.
    const char *const writing = "SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database()"
                                " AND application_name = 'divrin-server' AND backend_xid IS NOT NULL";
    bool seen = false;
    for (int i = 0; i < 20000 && !seen; ++i) {
        seen = count(writing) > 0;
        if (!seen)
            std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    m_servers[0]->killHard();
    importing.join();
    ASSERT_TRUE(seen) << "the import was not seen writing";
    for (int i = 0; i < 200 && count(writing) > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

    EXPECT_EQ(count(writing), 0);
    EXPECT_EQ(settings(), before);
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), audits);
    // Nothing of it holds the other server back: the same workbook goes in there whole.
    const Reply r = b.call(tokenB, "Divrin_Import", workbook);
    EXPECT_EQ(r.result, kItems) << r.error;
    EXPECT_EQ(settings(), before + kItems);
}

} // namespace
