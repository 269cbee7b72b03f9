// A real divrin-server process stopped by SIGTERM while sixteen clients write: it exits 0, every
// write it acknowledged is stored, and none that it did not acknowledge.
#include <set>
#include <thread>

#include <QDate>
#include <QFileInfo>
#include <QSettings>

#include "httpfixture.h"
#include "serveprocess.h"

using namespace divrin::server;
using namespace divrin::server::testing;
using testsupport::ServeProcess;

namespace {

constexpr int kClients = 16;

QString dateOf(int day)
{
    return QDate(2030, 1, 1).addDays(day).toString(Qt::ISODate);
}

// One client's writes: a pending addition a day, each on a day of its own, until the server
// no longer answers. What was acknowledged and what was sent without an acknowledgement.
struct Writes
{
    std::set<QString> acknowledged;
    std::set<QString> unacknowledged;
    int refused = 0;   // answered 503: not run
};

Writes write(int port, const std::string &token, int client)
{
    Writes writes;
    httplib::Client http("127.0.0.1", port);
    http.set_read_timeout(30, 0);
    const httplib::Headers headers = {{"Authorization", "Bearer " + token}};
    for (int n = 0;; ++n) {
        const int day = client * 10000 + n;
        const QByteArray body = QStringLiteral("<Param Verify=\"1\" ztbh=\"5\" zqnm=\"%1\" sfzt=\"1\" ztms=\"2\" ztrq=\"%2\" />")
                                    .arg(kFreeSecurity)
                                    .arg(QDate(2030, 1, 1).addDays(day).toString(u"yyyyMMdd"))
                                    .toUtf8();
        auto res = http.Post("/call/Divrin_Add", headers, body.constData(), std::size_t(body.size()), "text/xml");
        if (res && res->status == 200 && parseReply(res->body).result >= 0) {
            writes.acknowledged.insert(dateOf(day));
            continue;
        }
        writes.unacknowledged.insert(dateOf(day));
        if (res && res->status == 503)
            ++writes.refused;
        else if (res)
            ADD_FAILURE() << "client " << client << ": " << res->status << " " << res->body;
        if (!res || res->status == 503)
            return writes;
    }
}

class Stop : public ::testing::TestWithParam<StoreKind>
{
};

TEST_P(Stop, SigtermUnderLoadExitsZeroWithEveryAcknowledgedWriteStoredAndNoOther)
{
    DemoDatabase database(GetParam());
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("divrin-server.conf"));
    QSettings(config, QSettings::IniFormat).setValue(QStringLiteral("Security/ParamCipherKey"), kTestKey);
    auto server = std::make_unique<ServeProcess>(QStringLiteral(DIVRIN_SERVER_BIN), database.db(), config,
                                                 QStringList{"--threads", "4", "--quiet"});
    ASSERT_GT(server->port(), 0) << server->error().toStdString();

    httplib::Client http("127.0.0.1", server->port());
    auto login = http.Post("/login", httplib::Params{{"user", "1"}, {"password", "1"}});
    ASSERT_TRUE(login && login->status == 200);
    pugi::xml_document session;
    ASSERT_TRUE(session.load_string(login->body.c_str()));
    const std::string token = session.child("Session").attribute("token").value();

    std::vector<Writes> writes(kClients);
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, c] { writes[std::size_t(c)] = write(server->port(), token, c); });
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // Within the unit's stop time-out, with room to spare.
    EXPECT_EQ(server->terminate(30000), 0);
    for (std::thread &client : clients)
        client.join();

    if (GetParam() == StoreKind::Sqlite) {
        // The store was closed: its last connection took the write-ahead log back into the file.
        EXPECT_FALSE(QFileInfo::exists(database.db() + QStringLiteral("-wal")));
    }
    std::set<QString> acknowledged, unacknowledged;
    for (const Writes &w : writes) {
        acknowledged.insert(w.acknowledged.begin(), w.acknowledged.end());
        unacknowledged.insert(w.unacknowledged.begin(), w.unacknowledged.end());
    }
    ASSERT_GT(acknowledged.size(), std::size_t(kClients)) << "the clients wrote too little to test a stop under load";
    std::set<QString> stored;
    for (const auto &row : rawRows(database.db(), "SELECT d_date FROM divrin_pending WHERE l_ztbh = 5 AND l_zqnm = 10013"))
        stored.insert(QString::fromStdString(row[0].value_or("")).left(10));
    EXPECT_EQ(stored, acknowledged);
    for (const QString &day : unacknowledged)
        EXPECT_FALSE(stored.count(day)) << day.toStdString() << " was stored without an acknowledgement";
}

INSTANTIATE_TEST_SUITE_P(Stores, Stop, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres), storeName);

} // namespace
