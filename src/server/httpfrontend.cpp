#include "httpfrontend.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <sys/socket.h>

#include <httplib.h>

#include "server.h"

namespace divrin::server {

namespace {

const char *const kXml = "application/xml; charset=utf-8";
constexpr std::size_t kKeepAliveMaxCount = 100;

std::string escapeAttribute(const QString &text)
{
    std::string out;
    const QByteArray utf8 = text.toUtf8();
    out.reserve(std::size_t(utf8.size()));
    for (char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        case '\t': out += "&#9;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string replyXml(int result, const QString &error, const QByteArray &rowset = {})
{
    std::string body = "<Reply result=\"" + std::to_string(result) + "\" error=\"" + escapeAttribute(error) + "\"";
    if (rowset.isEmpty())
        return body + "/>";
    body.reserve(body.size() + std::size_t(rowset.size()) + 16);
    body += ">";
    body.append(rowset.constData(), std::size_t(rowset.size()));
    body += "</Reply>";
    return body;
}

void sendReply(httplib::Response &res, int status, int result, const QString &error)
{
    res.status = status;
    res.set_content(replyXml(result, error), kXml);
}

QString bearerToken(const httplib::Request &req)
{
    const std::string header = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0)
        return {};
    return QString::fromStdString(header.substr(prefix.size())).trimmed();
}

} // namespace

struct HttpFrontEnd::Private
{
    Server &server;
    HttpOptions options;
    httplib::Server http;
    std::atomic<int> socket{-1};

    // Listening again on a bound socket only changes its backlog.
    void widenBacklog()
    {
        const int sock = socket.load();
        if (sock >= 0)
            ::listen(sock, SOMAXCONN);
    }

    Private(Server &s, HttpOptions o) : server(s), options(o) {}

    void login(const httplib::Request &req, httplib::Response &res)
    {
        bool ok = false;
        const int user = QString::fromStdString(req.get_param_value("user")).toInt(&ok);
        const LoginResult r = ok ? server.login(user, QString::fromStdString(req.get_param_value("password")))
                                 : LoginResult{false, {}, 0, {}, QStringLiteral("用户名或密码错误")};
        if (!r.ok) {
            sendReply(res, 401, -1, r.error);
            return;
        }
        res.set_content("<Session token=\"" + escapeAttribute(r.token) + "\" user=\"" + std::to_string(r.userId)
                            + "\" name=\"" + escapeAttribute(r.userName) + "\"/>",
                        kXml);
    }

    void call(const httplib::Request &req, httplib::Response &res)
    {
        const QString method = QString::fromStdString(req.matches[1].str());
        const CallResult r = server.call(bearerToken(req), method, QByteArray::fromStdString(req.body));
        if (r.unauthorized) {
            sendReply(res, 401, -1, r.error);
            return;
        }
        res.status = 200;
        res.set_content(replyXml(r.result, r.error, r.rowset), kXml);
    }

    void logout(const httplib::Request &req, httplib::Response &res)
    {
        const QString token = bearerToken(req);
        if (!token.isEmpty())
            server.logout(token);
        sendReply(res, 200, 0, {});
    }
};

HttpFrontEnd::HttpFrontEnd(Server &server, HttpOptions options) : d(std::make_unique<Private>(server, options))
{
    httplib::Server &http = d->http;
    // Routes
    http.Post("/login", [this](const httplib::Request &req, httplib::Response &res) { d->login(req, res); });
    http.Post(R"(/call/([A-Za-z0-9_]+))",
              [this](const httplib::Request &req, httplib::Response &res) { d->call(req, res); });
    http.Post("/logout", [this](const httplib::Request &req, httplib::Response &res) { d->logout(req, res); });

    // Limits, error mapping and logging, the same for every route.
    http.set_payload_max_length(std::size_t(options.maxBodyBytes));
    // The library bounds only a body of a given length: a chunked one is read whole, whatever
    // the limit. Every client of this server gives the length of what it sends, so a request
    // without one is refused before its body is read, and its connection closed.
    http.set_pre_routing_handler([](const httplib::Request &req, httplib::Response &res) {
        if (!req.has_header("Transfer-Encoding"))
            return httplib::Server::HandlerResponse::Unhandled;
        res.status = 411;
        res.set_header("Connection", "close");
        res.set_content(replyXml(-1, QStringLiteral("请求须给出内容长度（Content-Length），不接受分块传输")), kXml);
        return httplib::Server::HandlerResponse::Handled;
    });
    // Small replies go out at once instead of waiting for the peer's delayed acknowledgement.
    http.set_tcp_nodelay(true);
    // A client keeps its connection for many calls (the library's default closes it after 5, and
    // every reconnection costs a handshake); still a bound, so that connections take turns on
    // the pool when there are more clients than threads.
    http.set_keep_alive_max_count(kKeepAliveMaxCount);
    // The library listens with a backlog of 5: a burst of clients connecting at once overflows it
    // and the dropped handshakes are retried by the client's kernel only after a second. Keep the
    // listening socket, to widen the backlog once it is bound.
    http.set_socket_options([this](socket_t sock) {
        httplib::default_socket_options(sock);
        d->socket = sock;
    });
    const int threads = options.threads > 0 ? options.threads
                                            : std::max(4, int(std::thread::hardware_concurrency()));
    http.new_task_queue = [threads] { return new httplib::ThreadPool(std::size_t(threads)); };
    http.set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr ep) {
        QString text = QStringLiteral("服务器内部错误");
        try {
            if (ep)
                std::rethrow_exception(ep);
        } catch (const std::exception &e) {
            text += QStringLiteral("：") + QString::fromStdString(e.what());
        } catch (...) {
        }
        sendReply(res, 500, -1, text);
    });
    http.set_error_handler([](const httplib::Request &req, httplib::Response &res) {
        if (!res.body.empty())
            return;
        QString text;
        switch (res.status) {
        case 404: text = QStringLiteral("没有这个地址：%1").arg(QString::fromStdString(req.path)); break;
        case 413: text = QStringLiteral("请求内容超过服务器允许的大小"); break;
        case 400: text = QStringLiteral("请求格式错误"); break;
        default: text = QStringLiteral("请求失败（HTTP %1）").arg(res.status);
        }
        res.set_content(replyXml(-1, text), kXml);
    });
    if (options.logRequests) {
        http.set_logger([](const httplib::Request &req, const httplib::Response &res) {
            std::fprintf(stderr, "%s %s %d %zu\n", req.method.c_str(), req.path.c_str(), res.status, res.body.size());
        });
    }
}

HttpFrontEnd::~HttpFrontEnd()
{
    stop();
}

int HttpFrontEnd::bind(const std::string &host, int port)
{
    const int bound = port == 0 ? d->http.bind_to_any_port(host) : (d->http.bind_to_port(host, port) ? port : -1);
    if (bound > 0)
        d->widenBacklog();
    return bound;
}

bool HttpFrontEnd::serve()
{
    return d->http.listen_after_bind();
}

void HttpFrontEnd::stop()
{
    d->http.stop();
}

bool HttpFrontEnd::isRunning() const
{
    return d->http.is_running();
}

} // namespace divrin::server
