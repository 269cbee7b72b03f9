// The wire contract on a loopback port: login, calls, 401, 413, bad bodies, logout.
#include <QRegularExpression>

#include "httpfixture.h"
#include "metrics.h"

using namespace divrin::server;
using namespace divrin::server::testing;

namespace {

TEST_F(Http, OneConnectionCarriesManyCalls)
{
    // Reconnecting every few calls costs a handshake each time, and a burst of reconnections
    // overflows the listening queue; a host keeps its connection for its calls.
    const std::string token = login("1", "1");
    EXPECT_EQ(callsAnsweredOnOneConnection(m_port, token, 50), 50);
}

TEST_F(Http, LoginGivesASessionAndBadCredentialsGive401)
{
    // The credentials go as form fields, and no session is needed for this route.
    auto res = client().Post("/login", httplib::Params{{"user", "1"}, {"password", "1"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(res->body.c_str()));
    // A missing attribute reads as an empty string in pugixml, so a reply without a token fails
    // here on its size rather than crashing.
    EXPECT_EQ(std::string(doc.child("Session").attribute("token").value()).size(), 64u);
    EXPECT_STREQ(doc.child("Session").attribute("user").value(), "1");
    EXPECT_STREQ(doc.child("Session").attribute("name").value(), "张三");

    // A wrong password, an operator that does not exist and a name that is not a number all get
    // the same status and text, so the answer does not tell which part was wrong.
    for (const auto &[user, password] : {std::pair{"1", "2"}, std::pair{"7", "7"}, std::pair{"x", "1"}}) {
        res = client().Post("/login", httplib::Params{{"user", user}, {"password", password}});
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 401);
        const Reply reply = parseReply(res->body);
        EXPECT_EQ(reply.result, -1);
        EXPECT_EQ(reply.error, "用户名或密码错误");
    }
}

TEST_F(Http, CallsNeedASessionAndLogoutEndsIt)
{
    auto res = post("", "Divrin_List", R"(<Param Verify="1" ztbh="1" sclb="3"/>)");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401);
    // The 401 still carries a reply body with a result, so a host can parse it like other answers.
    EXPECT_EQ(parseReply(res->body).result, -1);
    res = post("0123456789abcdef", "Host_Context", "");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401);

    const std::string token = login("2", "2");
    ASSERT_FALSE(token.empty());
    // The same call with the same token succeeds here and is refused after the logout, so only the
    // logout can account for the 401.
    res = post(token, "Host_Context", "");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    httplib::Headers headers{{"Authorization", "Bearer " + token}};
    ASSERT_TRUE(client().Post("/logout", headers, "", "text/plain"));
    res = post(token, "Host_Context", "");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401);
}

TEST_F(Http, ListReplyCarriesTheRowsetAsItsOnlyChild)
{
    const std::string token = login("1", "1");
    auto res = post(token, "Divrin_List", R"(<Param Verify="1" ztbh="1,2" sclb="3"/>)");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    EXPECT_NE(res->get_header_value("Content-Type").find("xml"), std::string::npos);
    const Reply reply = parseReply(res->body);
    // The result must be positive, or the loop over the rows below would pass without checking a
    // row.
    EXPECT_GT(reply.result, 0);
    EXPECT_EQ(reply.error, "");
    auto rs = data::AdoXml::read(QByteArray::fromStdString(reply.rowset));
    ASSERT_TRUE(rs);
    // For a list the result is the number of rows, so the rowset read back must hold exactly that
    // many.
    EXPECT_EQ(rs->recordCount(), reply.result);
    for (rs->moveFirst(); !rs->eof(); rs->moveNext())
        EXPECT_LE(rs->value(QStringLiteral("l_ztbh")).toInt(), 2);

    // A command has no rowset: the reply element is empty.
    res = post(token, "Divrin_Add", R"(<Param Verify="1" ztbh="5" zqnm="10013" sfzt="0" ztms="" ztrq="" />)");
    ASSERT_TRUE(res);
    // The whole body is compared, so even an empty rowset element or another attribute beside
    // these two would fail.
    EXPECT_EQ(res->body, R"(<Reply result="1" error=""/>)");
}

TEST_F(Http, BusinessFailuresAre200WithANegativeResultAndAClearText)
{
    const std::string token = login("1", "1");
    struct Case { const char *method; const char *body; const char *errorPart; };
    // The first two bodies fail as XML, one as plain text and one as a tag cut short. The escaped
    // book number must come back as the literal characters after parseReply, so a reply that left
    // the quote or the angle brackets unescaped in its error attribute would fail here.
    const Case cases[] = {
        {"Divrin_List", "not xml at all", "不是有效的XML"},
        {"Divrin_List", "<Param ztbh=\"1\"", "不是有效的XML"},
        {"Divrin_Unknown", "<Param/>", "未知的业务方法“Divrin_Unknown”"},
        {"Divrin_Add", "<Param Verify=\"1\" ztbh=\"&lt;b&gt;&quot;\" zqnm=\"1\" sfzt=\"0\"/>", "账套编号“<b>\"”格式错误"},
        {"Divrin_Verify", "<Param bh=\"424242\"/>", "记录不存在"},
    };
    for (const Case &c : cases) {
        auto res = post(token, c.method, c.body);
        ASSERT_TRUE(res);
        // The status speaks only of the transport: a refused call was still delivered and
        // answered, and the negative result carries the refusal.
        EXPECT_EQ(res->status, 200) << c.method;
        const Reply reply = parseReply(res->body);
        EXPECT_LT(reply.result, 0);
        EXPECT_NE(reply.error.find(c.errorPart), std::string::npos) << reply.error;
    }
    // Unlike the unknown method above, this path gives 404. It is sent without a token and still
    // does not give 401, so the missing route is what gets reported.
    auto res = client().Post("/call/no-such-route!", "", "text/plain");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
    EXPECT_LT(parseReply(res->body).result, 0);
}

TEST_F(Http, OversizedBodyGives413AndTheServerGoesOn)
{
    const std::string token = login("1", "1");
    // 102400 spaces and 16 characters of tags make 102416 bytes, well over the 65536 of the
    // fixture's limit.
    const std::string big = "<Param >" + std::string(100 * 1024, ' ') + "</Param>";
    auto res = post(token, "Divrin_Import", big);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 413);
    // The same token is used again: the refused body must cost neither the server nor the session.
    res = post(token, "Host_Context", "");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

TEST_F(Http, ChunkedBodiesAreRefusedUnreadSinceTheLimitCannotBoundThem)
{
    const std::string token = login("1", "1");
    // Far over the 64 KiB limit of this fixture, in chunks that each look harmless.
    std::string chunks;
    // 7 + 8000 + 8 characters make 8015 bytes, which is 1f4f in hexadecimal, the size written
    // before each chunk below. Change the two together, or the body is no longer valid chunked
    // coding. Twenty of them come to 160300 bytes.
    const std::string piece = "<Param>" + std::string(8000, ' ') + "</Param>";
    for (int i = 0; i < 20; ++i)
        chunks += "1f4f\r\n" + piece + "\r\n";
    // A chunk of size zero ends the body, so the request is complete and well formed, and the
    // refusal can only be about the coding.
    chunks += "0\r\n\r\n";
    // Login is tried as well because it reads a body before there is any session.
    for (const std::string path : {"/call/Divrin_List", "/login"}) {
        const std::string answer = rawExchange(
            m_port, "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token
                        + "\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks);
        // Searching backwards from position 0 can match only at the start, so this tests the
        // status line itself and not text further on.
        EXPECT_EQ(answer.rfind("HTTP/1.1 411", 0), 0u) << path << ": " << answer.substr(0, 200);
        EXPECT_NE(answer.find("result=\"-1\""), std::string::npos) << answer.substr(0, 400);
        EXPECT_NE(answer.find("Content-Length"), std::string::npos) << answer.substr(0, 400);
    }
    auto res = post(token, "Host_Context", "");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

TEST_F(Http, ConcurrentClientsAllGetAnswers)
{
    const std::string token = login("1", "1");
    // Eight threads add to this counter at once, so it has to be atomic.
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The lambda captures by reference, which holds only because the threads are joined before
        // the token and the counter go out of scope.
        threads.emplace_back([&] {
            // Each thread has a client of its own, so the calls really arrive over separate
            // connections at the same time.
            httplib::Client c("127.0.0.1", m_port);
            httplib::Headers headers{{"Authorization", "Bearer " + token}};
            for (int i = 0; i < 25; ++i) {
                auto res = c.Post("/call/Divrin_List", headers, R"(<Param Verify="1" ztbh="1" sclb="3"/>)", "text/xml");
                if (res && res->status == 200 && parseReply(res->body).result > 0)
                    ++good;
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    // 8 threads with 25 calls each make 200. A dropped connection, another status or an empty list
    // all show up as a lower count.
    EXPECT_EQ(good.load(), 200);
}

// What the calls did is what /metrics counts: a refused call as refused, a method that is none
// under "unknown" (so clients cannot make series), logins that failed; every line is of the
// Prometheus text format.
TEST_F(Http, MetricsCountCallsByOutcomeInThePrometheusTextFormat)
{
    // The metrics are compared as exact totals, so a call added to or taken from the sequence
    // below changes the numbers expected further down.
    const std::string token = login("1", "1");
    int status = 0;
    login("2", "wrong", &status);
    EXPECT_EQ(status, 401);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(post(token, "Host_Context", "")->status, 200);
    ASSERT_TRUE(post(token, "Divrin_Verify", "<Param bh=\"424242\"/>"));
    ASSERT_TRUE(post(token, "No_Such_Method", "<Param/>"));
    ASSERT_TRUE(post(token, "Other_Method", "<Param/>"));
    // This call counts twice over: as a refused Host_Context and as the second 401, after the
    // failed login.
    ASSERT_EQ(post("no-session", "Host_Context", "")->status, 401);

    auto res = client().Get("/metrics");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
    const std::string &text = res->body;
    // The line breaks on both sides force a match of the whole line, so an expected value of 3
    // does not pass on 30.
    const auto has = [&](const std::string &line) { return text.find("\n" + line + "\n") != std::string::npos; };
    EXPECT_TRUE(has("divrin_calls_total{method=\"Host_Context\",outcome=\"ok\"} 3")) << text;
    EXPECT_TRUE(has("divrin_calls_total{method=\"Host_Context\",outcome=\"refused\"} 1")) << text;
    EXPECT_TRUE(has("divrin_calls_total{method=\"Divrin_Verify\",outcome=\"refused\"} 1")) << text;
    // The two made-up method names share one series, hence 2.
    EXPECT_TRUE(has("divrin_calls_total{method=\"unknown\",outcome=\"refused\"} 2")) << text;
    EXPECT_EQ(text.find("No_Such_Method"), std::string::npos);
    EXPECT_TRUE(has("divrin_call_seconds_bucket{method=\"Host_Context\",le=\"+Inf\"} 4")) << text;
    // Three answered calls and the one refused for its session make 4: refused calls are timed
    // too.
    EXPECT_TRUE(has("divrin_call_seconds_count{method=\"Host_Context\"} 4")) << text;
    EXPECT_TRUE(has("divrin_http_responses_total{code=\"401\"} 2")) << text;
    EXPECT_TRUE(has("divrin_login_failures_total 1")) << text;
    EXPECT_TRUE(has("divrin_logins_throttled_total 0")) << text;
    EXPECT_TRUE(has("divrin_sessions 4")) << text;   // three of the fixture's, one of this test's
    // This scrape's connection at least; the clients' closed ones may not have been noticed yet.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\ndivrin_connections [1-9]\\d*\n")).match(QString::fromStdString(text)).hasMatch()) << text;
    EXPECT_TRUE(has("divrin_db_connections_in_use 0")) << text;   // none lent while the gauges are read
    EXPECT_TRUE(has("divrin_large_requests_waiting 0")) << text;
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\nprocess_resident_memory_bytes [1-9]\\d{5,}\n")).match(QString::fromStdString(text)).hasMatch()) << text;
    // Buckets count what is at most their bound, so they never fall.
    const QRegularExpression bucket(QStringLiteral("divrin_call_seconds_bucket\\{method=\"Host_Context\",le=\"[^\"]+\"\\} (\\d+)"));
    int previous = 0;
    // The matches come in the order of the text, so each bucket is compared with the one printed
    // before it.
    for (auto it = bucket.globalMatch(QString::fromStdString(text)); it.hasNext();) {
        const int count = it.next().captured(1).toInt();
        EXPECT_GE(count, previous);
        previous = count;
    }
    // A line is either a sample, with optional labels and a numeric value, or a HELP or TYPE
    // comment. The value may hold only digits, signs, a point and e, so a NaN would fail.
    const QRegularExpression sample(QStringLiteral("^[a-z_]+(\\{[a-z_]+=\"[^\"]*\"(,[a-z_]+=\"[^\"]*\")*\\})? [-+0-9.e]+$|^# (HELP|TYPE) [a-z_]+ .+$"));
    for (const QString &line : QString::fromStdString(text).split(u'\n', Qt::SkipEmptyParts))
        EXPECT_TRUE(sample.match(line).hasMatch()) << line.toStdString();
}

TEST(MetricsAccess, LoopbackAndTheListedAddressesOrNetworksOnly)
{
    // The last two entries are malformed on purpose, as an IPv4 prefix has at most 32 bits: they
    // must match nothing and leave the other entries working.
    const std::vector<std::string> allowed = {"10.0.0.5", "192.168.8.0/22", "fd00:1::/32", "not an address", "10.9.0.0/99"};
    struct Case { const char *address; bool allowed; };
    const Case cases[] = {
        {"127.0.0.1", true},       {"127.8.9.10", true},       {"::1", true},           {"::ffff:127.0.0.1", true},
        {"10.0.0.5", true},        {"::ffff:10.0.0.5", true},  {"10.0.0.6", false},     {"192.168.11.255", true},
        {"192.168.12.0", false},   {"192.168.7.255", false},   {"fd00:1:ffff::9", true}, {"fd00:2::1", false},
        {"10.9.1.1", false},       {"", false},                {"localhost", false},    {"8.8.8.8", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(divrin::server::addressAllowed(c.address, allowed), c.allowed) << c.address;
    // With an empty list, the address that was allowed above is refused.
    EXPECT_FALSE(divrin::server::addressAllowed("10.0.0.5", {}));
}

// A store that does not answer (here a table lock held by another session, as a stalled
// database would) gives 503 within the health check's time, with the reason; then 200 again.
class HealthOnPostgres : public Http
{
protected:
    // The test stalls the store with a PostgreSQL table lock, so it cannot run on the other kind
    // of store.
    StoreKind storeKind() const override { return StoreKind::Postgres; }
    HttpOptions httpOptions() const override
    {
        HttpOptions options = Http::httpOptions();
        // The error text expected below names these 500 milliseconds, so the two change together.
        options.healthTimeoutMs = 500;
        return options;
    }
};

TEST_F(HealthOnPostgres, AStoreThatDoesNotAnswerGives503InTime)
{
    // The check must pass before the lock is taken, or the 503 below would prove nothing about it.
    ASSERT_EQ(client().Get("/health")->status, 200);
    PGconn *locker = PQconnectdb(m_db.toUtf8().constData());
    ASSERT_EQ(PQstatus(locker), CONNECTION_OK);
    // PostgreSQL accepts LOCK TABLE only inside a transaction block and holds the lock until that
    // transaction ends.
    PQclear(PQexec(locker, "BEGIN"));
    // This mode conflicts with every other lock, including the one a plain SELECT takes, so even a
    // read of the table waits.
    PGresult *locked = PQexec(locker, "LOCK TABLE schema_version IN ACCESS EXCLUSIVE MODE");
    ASSERT_EQ(PQresultStatus(locked), PGRES_COMMAND_OK) << PQerrorMessage(locker);
    PQclear(locked);

    // The second round checks that a health check is still answered in time after an earlier one
    // ran into the same lock.
    for (int i = 0; i < 2; ++i) {
        const auto start = std::chrono::steady_clock::now();
        auto res = client().Get("/health");
        const auto waited = std::chrono::steady_clock::now() - start;
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 503);
        EXPECT_NE(parseReply(res->body).error.find("数据库在500毫秒内没有应答"), std::string::npos) << res->body;
        // Far below the database's own lock time-out of 10 s, which is what it waited before.
        EXPECT_LT(waited, std::chrono::seconds(5));
    }
    // Ending the transaction releases the lock, which has to happen before the last check can find
    // the store answering.
    PQclear(PQexec(locker, "COMMIT"));
    PQfinish(locker);
    auto res = client().Get("/health");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << res->body;
}

} // namespace
