// Real nginx (unprivileged, in a temporary prefix) in front of two divrin-server processes on one
// PostgreSQL database, configured as docs/server.md says: bursts of calls after idle gaps around
// the servers' idle time-out get no 502. The servers' idle time-out is lowered to 2 s (and
// nginx's upstream keep-alive with it, as the documented 25 s is to 30 s), so that the gaps of
// 29 to 31 s shrink to 1.93 to 2.07 s.
#include <atomic>
#include <barrier>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

#include "httpfixture.h"
#include "serveprocess.h"

using namespace divrin::server;
using namespace divrin::server::testing;
using testsupport::ServeProcess;

namespace {

constexpr int kIdleSeconds = 2;
constexpr int kClients = 16;

int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// nginx in the foreground with everything it writes under `prefix`.
class Nginx
{
public:
    Nginx(const QString &prefix, const std::vector<int> &upstreams, int keepaliveMs) : m_port(freePort())
    {
        QString servers;
        for (int port : upstreams)
            servers += QStringLiteral("        server 127.0.0.1:%1 max_fails=3 fail_timeout=10s;\n").arg(port);
        const QString conf = QStringLiteral(
            "%1worker_processes 1;\npid %2/nginx.pid;\nerror_log %2/error.log warn;\nevents { worker_connections 256; }\n"
            "http {\n    access_log %2/access.log;\n    client_body_temp_path %2/body;\n    proxy_temp_path %2/proxy;\n"
            "    fastcgi_temp_path %2/fastcgi;\n    uwsgi_temp_path %2/uwsgi;\n    scgi_temp_path %2/scgi;\n"
            "    upstream divrin {\n        least_conn;\n%3        keepalive 64;\n        keepalive_timeout %4ms;\n    }\n"
            "    server {\n        listen 127.0.0.1:%5;\n        client_max_body_size 64m;\n        location / {\n"
            "            proxy_pass http://divrin;\n            proxy_http_version 1.1;\n"
            "            proxy_set_header Connection \"\";\n            proxy_next_upstream error timeout;\n"
            "        }\n    }\n}\n")
                                 .arg(::geteuid() == 0 ? QStringLiteral("user root;\n") : QString(), prefix, servers)
                                 .arg(keepaliveMs)
                                 .arg(m_port);
        QFile file(prefix + QStringLiteral("/nginx.conf"));
        if (!file.open(QIODevice::WriteOnly) || file.write(conf.toUtf8()) != conf.toUtf8().size())
            return;
        file.close();
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(QStringLiteral("nginx"), {"-p", prefix, "-c", prefix + QStringLiteral("/nginx.conf"), "-g", "daemon off;"});
        m_process.waitForStarted();
        // Ready once it answers.
        for (int i = 0; i < 100 && !m_ready; ++i) {
            if (m_process.state() != QProcess::Running)
                return;
            httplib::Client probe("127.0.0.1", m_port);
            m_ready = bool(probe.Get("/health"));
            if (!m_ready)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~Nginx()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    Nginx(const Nginx &) = delete;
    Nginx &operator=(const Nginx &) = delete;

    bool ready() const { return m_ready; }
    int port() const { return m_port; }

private:
    QProcess m_process;
    int m_port;
    bool m_ready = false;
};

class Balancer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("nginx"), {"/usr/sbin", "/usr/bin"}).isEmpty())
            GTEST_SKIP() << "nginx is not installed (scripts/deps.sh installs nginx-light)";
        ASSERT_TRUE(m_dir.isValid());
        m_database = std::make_unique<DemoDatabase>(StoreKind::Postgres);
        const QString config = m_dir.filePath(QStringLiteral("divrin-server.conf"));
        QSettings settings(config, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Security/ParamCipherKey"), kTestKey);
        settings.setValue(QStringLiteral("Server/IdleTimeoutSeconds"), kIdleSeconds);
        settings.sync();
        for (int i = 0; i < 2; ++i) {
            m_servers.push_back(std::make_unique<ServeProcess>(QStringLiteral(DIVRIN_SERVER_BIN), m_database->db(), config,
                                                               QStringList{"--threads", "4", "--quiet"}));
            ASSERT_GT(m_servers.back()->port(), 0) << m_servers.back()->error().toStdString();
        }
    }

    // Bursts of kClients calls at once, each after an idle gap; the statuses nginx answered.
    std::map<int, int> burstsAfterGaps(int nginxPort, const std::vector<double> &gapSeconds)
    {
        std::vector<std::unique_ptr<httplib::Client>> clients;
        for (int c = 0; c < kClients; ++c) {
            clients.push_back(std::make_unique<httplib::Client>("127.0.0.1", nginxPort));
            clients.back()->set_read_timeout(30, 0);
        }
        auto login = clients[0]->Post("/login", httplib::Params{{"user", "1"}, {"password", "1"}});
        EXPECT_TRUE(login && login->status == 200);
        pugi::xml_document session;
        session.load_string(login ? login->body.c_str() : "");
        const httplib::Headers bearer = {{"Authorization", "Bearer " + std::string(session.child("Session").attribute("token").value())}};

        std::map<int, int> statuses;
        std::mutex mutex;
        const auto burst = [&] {
            std::vector<std::thread> threads;
            for (auto &client : clients) {
                threads.emplace_back([&, c = client.get()] {
                    auto res = c->Post("/call/Host_Context", bearer, "", "text/xml");
                    std::lock_guard lock(mutex);
                    ++statuses[res ? res->status : 0];
                });
            }
            for (std::thread &t : threads)
                t.join();
        };
        burst();   // every upstream connection nginx keeps is opened here
        for (double gap : gapSeconds) {
            std::this_thread::sleep_for(std::chrono::duration<double>(gap));
            burst();
        }
        return statuses;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<DemoDatabase> m_database;
    std::vector<std::unique_ptr<ServeProcess>> m_servers;
};

// The documented configuration: nginx lets its idle upstream connections go (25 s of 30 here
// scaled) before the servers would close them, so no request is sent on a connection that the
// server is closing.
TEST_F(Balancer, BurstsAfterIdleGapsAroundTheServersIdleTimeOutGetNo502)
{
    const std::vector<double> gaps = {kIdleSeconds * 29.0 / 30, kIdleSeconds * 30.0 / 30, kIdleSeconds * 31.0 / 30};
    Nginx nginx(m_dir.path(), {m_servers[0]->port(), m_servers[1]->port()}, kIdleSeconds * 1000 * 25 / 30);
    ASSERT_TRUE(nginx.ready());
    const std::map<int, int> statuses = burstsAfterGaps(nginx.port(), gaps);
    EXPECT_EQ(statuses.count(502), 0u) << statuses.at(502) << " calls got 502";
    EXPECT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses.begin()->first, 200);
    EXPECT_EQ(statuses.begin()->second, kClients * int(gaps.size() + 1));
}

} // namespace
