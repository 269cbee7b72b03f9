#include "zkfa/httptransport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>

#include <QUrl>

#include <httplib.h>
#include <openssl/x509.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include "zkfa/callwatchdog.h"
#include "zkfa/receivedbytes.h"
#include "zkfa/replyparser.h"
#include "zkfa/sigpipeguard.h"

namespace zkfa {

namespace {

// The library's error names are English words ("Connection", "Read"); the operator reads the
// cause in Chinese, with the server it concerns.
QString connectionError(const QString &server, httplib::Error error, long verifyResult)
{
    QString cause;
    switch (error) {
    case httplib::Error::SSLServerVerification:
        // A chain that verifies but does not name the host leaves the result at X509_V_OK.
        if (verifyResult == X509_V_OK)
            return QStringLiteral("应用服务器的证书与服务器地址不符，连接已拒绝");
        return QStringLiteral("应用服务器的证书未通过验证（%1），连接已拒绝。请确认服务器地址，"
                              "或在主机配置文件[Server] CaFile中指定签发该证书的证书机构")
            .arg(QString::fromUtf8(X509_verify_cert_error_string(verifyResult)));
    case httplib::Error::SSLConnection:
        return QStringLiteral("无法与应用服务器建立安全连接（TLS握手失败）");
    case httplib::Error::Connection:
        cause = QStringLiteral("连接被拒绝（服务器没有启动，或地址、端口有误）");
        break;
    case httplib::Error::ConnectionTimeout:
        cause = QStringLiteral("连接超时");
        break;
    case httplib::Error::Read:
        cause = QStringLiteral("服务器在规定时间内没有应答（读取超时或连接中断）");
        break;
    case httplib::Error::Write:
        cause = QStringLiteral("发送请求失败（连接中断）");
        break;
    case httplib::Error::Canceled:
        cause = QStringLiteral("请求已取消");
        break;
    default:
        cause = QStringLiteral("通信失败（错误 %1）").arg(int(error));
        break;
    }
    return QStringLiteral("无法连接应用服务器 %1：%2").arg(server, cause);
}

// What the server answered, the body received straight into the buffer the reply is read from.
struct Answer
{
    httplib::Error error = httplib::Error::Unknown;
    int status = 0;
    QByteArray body;
    bool tooLarge = false;    // the body went over MaxReplyBytes and was not read on
    bool headTooLarge = false;   // the status line and headers went over kMostHeadBytes
    bool tooLate = false;     // the call went past CallTimeoutMs and was stopped
};

// A real answer's status line and headers take a few hundred bytes.
constexpr std::int64_t kMostHeadBytes = 1 << 20;

// A call that did not come back whole: the connection's error, or the limit that ended it.
QString failure(const QString &server, const Answer &answer, const HttpLimits &limits, long verifyResult)
{
    if (answer.tooLarge)
        return QStringLiteral("应用服务器 %1 的应答超过了 %2 字节的上限，已拒绝接收"
                              "（上限见主机配置文件[Server] MaxReplyBytes）")
            .arg(server)
            .arg(limits.maxReplyBytes);
    if (answer.headTooLarge)
        return QStringLiteral("应用服务器 %1 的应答头超过了 %2 字节，已拒绝接收").arg(server).arg(kMostHeadBytes);
    if (answer.tooLate)
        return QStringLiteral("应用服务器 %1 没有在 %2 秒内完成应答，调用已中止"
                              "（期限见主机配置文件[Server] CallTimeoutMs）")
            .arg(server)
            .arg(limits.callTimeoutMs / 1000.0);
    return connectionError(server, answer.error, verifyResult);
}

QString statusError(Answer answer)
{
    // Business failures come as 200; anything else is the server refusing the request itself.
    const int status = answer.status;
    if (auto reply = wire::parseReply(std::move(answer.body)); reply && !reply->error.isEmpty())
        return reply->error;
    switch (status) {
    case 401: return QStringLiteral("登录已失效，请重新登录");
    case 413: return QStringLiteral("请求数据过大，服务器拒绝处理");
    }
    return QStringLiteral("应用服务器返回错误（HTTP %1）").arg(status);
}

void setCork(socket_t sock, bool on)
{
    const int value = on ? 1 : 0;
    ::setsockopt(sock, IPPROTO_TCP, TCP_CORK, &value, sizeof value);
}

} // namespace

struct HttpTransport::Private
{
    std::unique_ptr<httplib::Client> client;
    QString server;         // host:port, for the texts
    std::string prefix;     // path prefix of the URL, without a trailing "/"
    QString urlError;
    std::string token;
    int userId = 0;
    QString userName;
    HttpLimits limits;
    std::unique_ptr<CallWatchdog> watchdog;
    // The library reads headers without a bound: the watchdog counts what the socket of the
    // call has received until they are read (the body is counted as it comes).
    std::atomic<int> socket{-1};
    std::atomic<std::int64_t> receivedBefore{0};
    std::atomic<bool> headRead{false};

    bool corkNewSocket = true;

    httplib::Headers authHeaders() const
    {
        return {{"Authorization", "Bearer " + token}};
    }

    // The library writes a request's header and its body with a write each. The socket is corked
    // while it does, and pushed once the body is written: the request leaves in one segment
    // instead of a header alone and a body behind it. Without a body there is nothing to wait for.
    // The answer's body goes straight into a buffer of the length the server gives, up to
    // MaxReplyBytes (the headers up to kMostHeadBytes); the whole exchange ends at CallTimeoutMs.
    Answer post(const std::string &path, httplib::Headers headers, const std::string &body, const char *contentType)
    {
        corkNewSocket = !body.empty();
        if (client->is_socket_open())
            setCork(client->socket(), corkNewSocket);
        httplib::Request req;
        req.method = "POST";
        req.path = path;
        req.headers = std::move(headers);
        req.headers.emplace("Content-Type", contentType);
        if (!body.empty()) {
            req.content_length_ = body.size();
            req.content_provider_ = [this, &body](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
                if (!sink.write(body.data() + offset, length))
                    return false;
                if (offset + length == body.size())
                    setCork(client->socket(), false);
                return true;
            };
        }
        Answer answer;
        const auto most = std::uint64_t(limits.maxReplyBytes);
        headRead = false;
        req.response_handler = [this, &answer, most](const httplib::Response &res) {
            headRead = true;
            // A length over the limit is refused before a byte of the body is read; one within
            // it is made room for at once.
            const auto length = res.get_header_value<std::uint64_t>("Content-Length");
            if (length > most) {
                answer.tooLarge = true;
                return false;
            }
            answer.body.reserve(qsizetype(length));
            return true;
        };
        // Chunked or unannounced bodies are counted as they come (after decompression).
        req.content_receiver = [&answer, most](const char *data, std::size_t size, std::uint64_t, std::uint64_t) {
            if (std::uint64_t(answer.body.size()) + size > most) {
                answer.tooLarge = true;
                return false;
            }
            answer.body.append(data, qsizetype(size));
            return true;
        };
        httplib::Response res;
        {
            const SigpipeGuard noSigpipe;
            // A kept-alive socket has received earlier answers; a new one starts from nothing.
            socket = client->is_socket_open() ? client->socket() : -1;
            receivedBefore = std::max<std::int64_t>(tcpBytesReceived(socket), 0);
            watchdog->start(std::chrono::milliseconds(limits.callTimeoutMs), [this] {
                return !headRead && tcpBytesReceived(socket) - receivedBefore > kMostHeadBytes;
            });
            const bool sent = client->send(req, res, answer.error);
            const CallWatchdog::End end = watchdog->finish();
            if (sent)
                answer.error = httplib::Error::Success;
            else if (end == CallWatchdog::End::Late)
                answer.tooLate = true;
            else if (end == CallWatchdog::End::Overrun)
                answer.headTooLarge = true;
        }
        answer.status = res.status;
        return answer;
    }
};

HttpTransport::HttpTransport(const QString &url, const HttpLimits &limits, const QString &caFile)
    : d(std::make_unique<Private>())
{
    // A bound that is not positive is its default.
    d->limits = limits;
    if (d->limits.timeoutMs <= 0)
        d->limits.timeoutMs = kDefaultTimeoutMs;
    if (d->limits.callTimeoutMs <= 0)
        d->limits.callTimeoutMs = kDefaultCallTimeoutMs;
    if (d->limits.maxReplyBytes <= 0)
        d->limits.maxReplyBytes = kDefaultMaxReplyBytes;
    const QUrl parsed(url.trimmed());
    const bool tls = parsed.scheme() == QLatin1String("https");
    if (!parsed.isValid() || (!tls && parsed.scheme() != QLatin1String("http")) || parsed.host().isEmpty()) {
        d->urlError = QStringLiteral("应用服务器地址无效：%1").arg(url);
        return;
    }
    d->server = QStringLiteral("%1:%2").arg(parsed.host()).arg(parsed.port(tls ? 443 : 80));
    const std::string origin = QStringLiteral("%1://%2").arg(parsed.scheme(), d->server).toStdString();
    d->prefix = parsed.path().toStdString();
    while (!d->prefix.empty() && d->prefix.back() == '/')
        d->prefix.pop_back();
    d->client = std::make_unique<httplib::Client>(origin);
    d->watchdog = std::make_unique<CallWatchdog>(*d->client);
    if (tls) {
        // The certificate chain and the host name are both checked; never a connection to a
        // server that cannot prove it is the one configured.
        d->client->enable_server_certificate_verification(true);
        if (!caFile.isEmpty())
            d->client->set_ca_cert_path(caFile.toLocal8Bit().toStdString());
    }
    d->client->set_keep_alive(true);
    // Every request is one segment (see post()), so nothing is held back for the peer's delayed
    // acknowledgement of the one before.
    d->client->set_tcp_nodelay(true);
    d->client->set_socket_options([p = d.get()](socket_t sock) {
        setCork(sock, p->corkNewSocket);
        p->socket = sock;
        p->receivedBefore = 0;
    });
    const int ms = d->limits.timeoutMs;
    // Connecting cannot be stopped from outside: it ends by the earlier of the two.
    const int connectMs = std::min(ms, d->limits.callTimeoutMs);
    d->client->set_connection_timeout(connectMs / 1000, (connectMs % 1000) * 1000);
    d->client->set_read_timeout(ms / 1000, (ms % 1000) * 1000);
    d->client->set_write_timeout(ms / 1000, (ms % 1000) * 1000);
}

HttpTransport::~HttpTransport() = default;

bool HttpTransport::login(int user, const QString &password, QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (!d->client)
        return fail(d->urlError);
    const std::string form = "user=" + std::to_string(user) + "&password=" + QUrl::toPercentEncoding(password).toStdString();
    Answer res = d->post(d->prefix + "/login", {}, form, "application/x-www-form-urlencoded");
    if (res.error != httplib::Error::Success)
        return fail(failure(d->server, res, d->limits, d->client->get_openssl_verify_result()));
    if (res.status != 200)
        return fail(statusError(std::move(res)));
    const auto session = wire::parseSession(res.body);
    if (!session)
        return fail(QStringLiteral("应用服务器的登录应答无法识别"));
    d->token = session->token.toStdString();
    d->userId = session->user;
    d->userName = session->name;
    return true;
}

bool HttpTransport::loggedIn() const
{
    return !d->token.empty();
}

int HttpTransport::userId() const
{
    return d->userId;
}

QString HttpTransport::userName() const
{
    return d->userName;
}

CallReply HttpTransport::call(const QString &method, const QString &parameters)
{
    CallReply out;
    if (!d->client) {
        out.error = d->urlError;
        return out;
    }
    // The method name becomes part of the path: only the characters of a method name pass.
    const QByteArray name = QUrl::toPercentEncoding(method);
    try {
        Answer res = d->post(d->prefix + "/call/" + name.toStdString(), d->authHeaders(), parameters.toStdString(),
                             "text/xml; charset=utf-8");
        if (res.error != httplib::Error::Success) {
            out.error = failure(d->server, res, d->limits, d->client->get_openssl_verify_result());
            return out;
        }
        if (res.status != 200) {
            out.error = statusError(std::move(res));
            return out;
        }
        auto reply = wire::parseReply(std::move(res.body));
        if (!reply) {
            out.error = QStringLiteral("应用服务器的应答无法识别");
            return out;
        }
        return std::move(*reply);
    } catch (const std::exception &e) {
        out.error = QStringLiteral("调用应用服务器失败：%1").arg(QString::fromLocal8Bit(e.what()));
        return out;
    }
}

void HttpTransport::logout()
{
    if (!d->client || d->token.empty())
        return;
    try {
        d->post(d->prefix + "/logout", d->authHeaders(), std::string(), "text/plain");
    } catch (...) {
        // Logging out of a dead server is not an error for the host.
    }
    d->token.clear();
}

} // namespace zkfa
