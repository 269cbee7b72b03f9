#pragma once

// The real application server on a temporary SQLite file with the demo data, in-process and
// over HTTP on loopback, for the service library's tests.

#include <memory>
#include <thread>

#include <QString>
#include <QTemporaryDir>

#include <sqlite3.h>

#include "embeddedtransport.h"
#include "demodata.h"
#include "httpfrontend.h"
#include "server.h"

class DemoServer
{
public:
    static constexpr const char *kPassword = "demo-pass";

    DemoServer()
    {
        qputenv("FUNDHOST_CONFIG", m_dir.filePath(QStringLiteral("fundhost.conf")).toUtf8());
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
        divrin::server::InitOptions options;
        options.demo = true;
        options.password = QString::fromLatin1(kPassword);
        const QString db = m_dir.filePath(QStringLiteral("demo.db"));
        const auto init = divrin::server::initDatabase(db, options);
        divrin::server::ServerOptions serverOptions;
        serverOptions.paramCipherKey = init.paramCipherKey;
        m_server = divrin::server::Server::openSqlite(db, serverOptions);
    }

    ~DemoServer() { stopHttp(); }

    std::unique_ptr<zkfa::Transport> embedded(int userId)
    {
        return std::make_unique<divrin::server::EmbeddedTransport>(m_server, userId);
    }

    // Starts the HTTP front end on a free loopback port; gives the URL. With a certificate and
    // its key (PEM texts) it speaks HTTPS.
    QString startHttp(const std::string &certificatePem = {}, const std::string &keyPem = {})
    {
        if (!m_http) {
            divrin::server::HttpOptions options;
            options.logRequests = false;
            options.threads = 2;
            options.tlsCertificatePem = certificatePem;
            options.tlsKeyPem = keyPem;
            m_http = std::make_unique<divrin::server::HttpFrontEnd>(*m_server, options);
            m_port = m_http->bind("127.0.0.1", 0);
            m_thread = std::thread([this] { m_http->serve(); });
            for (int i = 0; i < 200 && !m_http->isRunning(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return QStringLiteral("%1://127.0.0.1:%2").arg(certificatePem.empty() ? "http" : "https").arg(m_port);
    }

    void stopHttp()
    {
        if (m_http) {
            m_http->stop();
            if (m_thread.joinable())
                m_thread.join();
            m_http.reset();
        }
    }

    // Writes a form grant straight into the server's database (the demo grants 1 to every form).
    void setFormGrant(int userId, const QString &form, int grant)
    {
        sqlite3 *db = nullptr;
        sqlite3_open(m_dir.filePath(QStringLiteral("demo.db")).toUtf8().constData(), &db);
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO form_grants(l_userid, vc_form, l_grant) VALUES(?, ?, ?)", -1,
                           &stmt, nullptr);
        const QByteArray name = form.toUtf8();
        sqlite3_bind_int(stmt, 1, userId);
        sqlite3_bind_text(stmt, 2, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(stmt, 3, grant);
        sqlite3_step(stmt);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }

    divrin::server::Server &server() { return *m_server; }
    QString dir() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    std::shared_ptr<divrin::server::Server> m_server;
    std::unique_ptr<divrin::server::HttpFrontEnd> m_http;
    std::thread m_thread;
    int m_port = -1;
};
