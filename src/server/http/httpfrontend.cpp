#include "httpfrontend.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <arpa/inet.h>
#include <malloc.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <microhttpd.h>

#include <QUrlQuery>

#include "accesslog.h"
#include "metrics.h"
#include "paramdoc.h"
#include "replyspool.h"
#include "server.h"
#include "serverlog.h"
#include "storeerror.h"
#include "wirereply.h"
#include "workpool.h"

namespace divrin::server {

namespace {

using Clock = std::chrono::steady_clock;

const char *const kXml = "application/xml; charset=utf-8";
// A client keeps its connection for this many requests, then opens a new one.
constexpr int kKeepAliveMaxCount = 100;
// A login form is a user number and a password.
constexpr std::int64_t kMaxLoginBytes = 4096;
constexpr std::int64_t kUncheckedBodyBytes = 16 * 1024;
constexpr int kEventThreads = 2;
// On stop, the answers of requests under way may take this long to reach their clients.
constexpr auto kDrainTime = std::chrono::seconds(10);

enum class Route { Login, Call, Logout, Health, Metrics, Unknown };

// What the front end knows of one connection, from its opening to its closing.
struct Connection
{
    MHD_socket fd = MHD_INVALID_SOCKET;
    std::string address;
    Clock::time_point since;   // the opening, or the end of the last answer
    bool inRequest = false;    // a complete header has come, and its answer has not gone yet
    int requests = 0;
    bool dropped = false;      // shut down by the sweeper, closing
    bool authenticated = false; // has shown a live session or logged in

    // The body being read: what is still to come, and the current window of its rate check.
    std::int64_t bodyLeft = 0;
    std::int64_t windowLeft = 0;   // what was still to come when the window began
    std::int64_t windowBytes = 0;
    Clock::time_point windowStart;
};

// One request, from its header to its answer.
struct Request
{
    enum class Stage { Reading, WaitingForSlot, Working, Answered };

    MHD_Connection *connection = nullptr;
    Connection *peer = nullptr;
    Stage stage = Stage::Reading;
    Route route = Route::Unknown;
    QString method;               // the business method of /call
    QString token;
    std::string httpMethod;
    std::string path;             // cut for the log
    Clock::time_point start;
    Clock::time_point slotDeadline;
    int userId = 0;
    std::int64_t expected = 0;    // Content-Length
    bool holdsSlot = false;
    std::string body;

    int status = 0;
    std::string reply;
    int replyFile = -1;           // the reply spooled to a file instead of `reply`
    bool replyCounted = false;    // `reply` is counted in the answers held in memory
    std::size_t replyBytes = 0;
    bool closeAfter = false;
    std::optional<int> result;    // of a reply
    bool serverFault = false;     // the store or the server failed inside a 200 or a 401
    const char *contentType = kXml;

    Outcome outcome() const
    {
        if (serverFault || status >= 500)
            return Outcome::Error;
        if (status >= 400 || (result && *result < 0))
            return Outcome::Refused;
        return Outcome::Ok;
    }
};

// Asks the store whether it answers, on a thread of its own, so that a health check is answered
// in time while the store hangs. Checks asked for while one runs share its answer.
class HealthProbe
{
public:
    explicit HealthProbe(Server &server) : m_server(server), m_thread([this] { run(); }) {}
    ~HealthProbe()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    // Whether the store answered within the time; nullopt when it did not answer in time.
    std::optional<bool> check(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        // The check that runs now, or the next one.
        const std::uint64_t wanted = m_done + 1;
        if (!m_running) {
            m_asked = true;
            m_wake.notify_all();
        }
        if (!m_wake.wait_for(lock, timeout, [&] { return m_done >= wanted; }))
            return std::nullopt;
        return m_reachable;
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stopping || m_asked; });
            if (m_stopping)
                return;
            m_asked = false;
            m_running = true;
            lock.unlock();
            const bool reachable = m_server.storeReachable();
            lock.lock();
            m_running = false;
            m_reachable = reachable;
            ++m_done;
            m_wake.notify_all();
        }
    }

    Server &m_server;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    bool m_asked = false;
    bool m_running = false;
    std::uint64_t m_done = 0;
    bool m_reachable = false;
    std::thread m_thread;
};

// Gives the text's memory back: assigning an empty string would keep its capacity.
void releaseText(std::string &text)
{
    std::string().swap(text);
}

std::string addressText(const sockaddr *addr)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (addr->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(addr)->sin_addr, text, sizeof text);
    else if (addr->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(addr)->sin6_addr, text, sizeof text);
    return text;
}

// Every header of the name, however spelt: a second Content-Length is how requests are smuggled
// past a proxy that reads the other one.
int headerCount(MHD_Connection *c, const char *name)
{
    struct Count
    {
        const char *name;
        int found = 0;
    } count{name};
    MHD_get_connection_values(
        c, MHD_HEADER_KIND,
        +[](void *cls, MHD_ValueKind, const char *key, const char *) {
            auto *n = static_cast<Count *>(cls);
            if (key && strcasecmp(key, n->name) == 0)
                ++n->found;
            return MHD_YES;
        },
        &count);
    return count.found;
}

QString bearerToken(MHD_Connection *c)
{
    const char *header = MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_AUTHORIZATION);
    if (!header || std::strncmp(header, "Bearer ", 7) != 0)
        return {};
    return QString::fromLatin1(header + 7).trimmed();
}

std::string clientAddress(MHD_Connection *c)
{
    const MHD_ConnectionInfo *info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr)
        return {};
    return addressText(info->client_addr);
}

// An operator's number as a client must write it: decimal digits without a sign, a leading zero,
// blanks or anything after them ("03", "+3", " 3" and "3\0x" are not operator 3).
int operatorNumber(const QString &text, bool *ok)
{
    *ok = !text.isEmpty() && text.size() <= 9 && text[0] != u'0';
    for (const QChar c : text)
        *ok = *ok && c >= u'0' && c <= u'9';
    return *ok ? text.toInt() : 0;
}

// A /call path names one method: letters, digits and underscores only.
bool isMethodName(const char *name)
{
    if (!*name)
        return false;
    for (const char *p = name; *p; ++p) {
        if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '_')
            return false;
    }
    return true;
}

} // namespace

struct HttpFrontEnd::Private
{
    Server &server;
    HttpOptions options;
    std::unique_ptr<WorkPool> workers;
    Metrics metrics;
    AccessLogFile accessLog;
    HealthProbe health;
    MHD_Daemon *daemon = nullptr;
    // The listening socket once quiesced: closed only after MHD_stop_daemon, as the library's
    // threads keep it in their epoll sets until then (closed earlier, its number can be taken
    // by a new socket and the library aborts when it removes the listening one).
    MHD_socket quiesced = MHD_INVALID_SOCKET;

    std::mutex mutex;                       // connections and their counts, the large-request slots, the stages
    std::condition_variable stopped;        // running or finished changed
    std::condition_variable drained;        // a request ended, or a worker gave one back
    std::set<Connection *> connections;
    int admitted = 0;                       // connections let in and not closed yet
    int anonymous = 0;                      // of them, those without a session so far
    std::map<std::string, int> anonymousAt; // … by address
    std::atomic<std::size_t> repliesInMemory{0};
    int freeSlots = 0;
    std::deque<Request *> slotQueue;
    bool running = false;
    bool draining = false;                  // stopping: what has not started is answered 503
    bool finished = false;                  // stop() has drained the requests under way
    int openRequests = 0;                   // from the header to the completion
    int working = 0;                        // posted to the workers and not yet resumed
    std::thread sweeper;

    Private(Server &s, HttpOptions o)
        : server(s), options(std::move(o)),
          workers(std::make_unique<WorkPool>(options.threads > 0 ? options.threads
                                                                 : std::max(4, int(std::thread::hardware_concurrency())))),
          accessLog(options.accessLogPath), health(s), freeSlots(std::max(1, options.largeRequests))
    {
    }

    // --- Answers -------------------------------------------------------------------------

    static void answer(Request *r, int status, std::string body)
    {
        r->status = status;
        r->reply = std::move(body);
        r->stage = Request::Stage::Answered;
    }

    static void refuse(Request *r, int status, const QString &text)
    {
        r->result = -1;
        answer(r, status, replyXml(-1, text));
    }

    // Where the answer waits for its reader: in memory within the bounds, else in a file. On
    // the worker, so that writing a file never holds an event thread.
    void holdReply(Request *r)
    {
        const std::size_t size = r->reply.size();
        if (size <= options.replyBytesInMemory) {
            if (repliesInMemory.fetch_add(size) + size <= options.replyMemoryBytes) {
                r->replyCounted = true;
                return;
            }
            repliesInMemory.fetch_sub(size);
        }
        r->replyFile = spoolReply(r->reply);
        if (r->replyFile >= 0) {
            r->replyBytes = size;
            releaseText(r->reply);
        }
        // Without a file to be had it goes from memory all the same, counted when queued.
    }

    MHD_Response *memoryResponse(Request *r)
    {
        struct Held
        {
            std::string body;
            std::atomic<std::size_t> *counted;
        };
        auto *held = new Held{std::move(r->reply), &repliesInMemory};
        r->reply.clear();
        r->replyBytes = held->body.size();
        MHD_Response *response = MHD_create_response_from_buffer_with_free_callback_cls(
            held->body.size(), held->body.data(),
            [](void *cls) {
                auto *h = static_cast<Held *>(cls);
                h->counted->fetch_sub(h->body.size());
                delete h;
            },
            held);
        if (!response) {
            repliesInMemory.fetch_sub(held->body.size());
            delete held;
        }
        return response;
    }

    MHD_Result queue(Request *r)
    {
        // Counted before the answer goes, so that a client that has it finds it counted.
        metrics.countResponse(r->status);
        if (r->route == Route::Call) {
            metrics.countCall(Server::hasMethod(r->method) ? r->method.toStdString() : "unknown", r->outcome(),
                              std::chrono::duration<double>(Clock::now() - r->start).count());
        }
        MHD_Response *response = nullptr;
        if (r->replyFile >= 0) {
            // The library closes the file with the response.
            response = MHD_create_response_from_fd64(r->replyBytes, r->replyFile);
            if (!response)
                ::close(r->replyFile);
            r->replyFile = -1;
        } else {
            // Refusals made on the event threads are short; they are counted all the same.
            if (!r->replyCounted)
                repliesInMemory.fetch_add(r->reply.size());
            r->replyCounted = false;
            response = memoryResponse(r);
        }
        if (!response)
            return MHD_NO;
        // A client that reads nothing of its answer for this long is cut off.
        MHD_set_connection_option(r->connection, MHD_CONNECTION_OPTION_TIMEOUT, unsigned(options.writeTimeoutSeconds));
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, r->contentType);
        if (r->closeAfter)
            MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
        const MHD_Result queued = MHD_queue_response(r->connection, unsigned(r->status), response);
        MHD_destroy_response(response);
        return queued;
    }

    // --- The header: everything refused here is refused before a byte of the body is read -----

    void begin(Request *r, const char *url, const char *method)
    {
        r->httpMethod = loggablePath(method);
        r->path = loggablePath(url);
        const bool post = std::strcmp(method, MHD_HTTP_METHOD_POST) == 0;
        if (post && std::strcmp(url, "/login") == 0)
            r->route = Route::Login;
        else if (post && std::strcmp(url, "/logout") == 0)
            r->route = Route::Logout;
        else if (post && std::strncmp(url, "/call/", 6) == 0 && isMethodName(url + 6))
            r->route = Route::Call;
        else if (std::strcmp(method, MHD_HTTP_METHOD_GET) == 0 && std::strcmp(url, "/health") == 0)
            r->route = Route::Health;
        else if (std::strcmp(method, MHD_HTTP_METHOD_GET) == 0 && std::strcmp(url, "/metrics") == 0)
            r->route = Route::Metrics;

        // The body's length must be given, once: a chunked body could not be bounded before it
        // is read, and a proxy in front may read another length than the one taken here.
        const int lengths = headerCount(r->connection, MHD_HTTP_HEADER_CONTENT_LENGTH);
        const bool chunked = headerCount(r->connection, MHD_HTTP_HEADER_TRANSFER_ENCODING) > 0;
        if (lengths > 1 || (lengths == 1 && chunked)) {
            r->closeAfter = true;
            refuse(r, MHD_HTTP_BAD_REQUEST, QStringLiteral("请求的内容长度（Content-Length）无效"));
            return;
        }
        if (chunked) {
            r->closeAfter = true;
            refuse(r, MHD_HTTP_LENGTH_REQUIRED, QStringLiteral("请求须给出内容长度（Content-Length），不接受分块传输"));
            return;
        }
        if (isDraining()) {
            refuseStopping(r);
            return;
        }
        if (r->route == Route::Unknown) {
            refuse(r, MHD_HTTP_NOT_FOUND, QStringLiteral("没有这个地址：%1").arg(shownValue(QString::fromUtf8(url))));
            return;
        }
        if (r->route == Route::Metrics && !addressAllowed(r->peer->address, options.metricsAllowFrom)) {
            refuse(r, MHD_HTTP_FORBIDDEN, QStringLiteral("此地址不能读取服务器的指标"));
            return;
        }
        if (const char *length = MHD_lookup_connection_value(r->connection, MHD_HEADER_KIND,
                                                             MHD_HTTP_HEADER_CONTENT_LENGTH)) {
            r->expected = std::strtoll(length, nullptr, 10);
        }
        const std::int64_t limit = r->route == Route::Login ? kMaxLoginBytes : options.maxBodyBytes;
        if (r->expected < 0 || r->expected > limit) {
            refuse(r, 413, QStringLiteral("请求内容超过服务器允许的大小"));
            return;
        }
        if (r->route == Route::Call) {
            r->method = QString::fromLatin1(url + 6);
            r->token = bearerToken(r->connection);
        }
        // A body above a few kilobytes is read only for a live session; a smaller call is
        // checked by the call itself, which saves the store a read of the session a call.
        if (r->route == Route::Call && r->expected > kUncheckedBodyBytes) {
            try {
                const std::optional<int> user = server.sessionUser(r->token);
                if (!user) {
                    refuse(r, MHD_HTTP_UNAUTHORIZED, QStringLiteral("会话无效或已过期，请重新登录"));
                    return;
                }
                r->userId = *user;
                std::lock_guard lock(mutex);
                authenticate(r->peer);
            } catch (const std::exception &e) {
                serverlog::error(std::string("session check failed: ") + e.what());
                refuse(r, MHD_HTTP_SERVICE_UNAVAILABLE, QStringLiteral("服务器内部错误"));
                return;
            }
        } else if (r->route == Route::Logout) {
            r->token = bearerToken(r->connection);
        }
        if (r->expected > options.largeRequestBytes && !takeSlot(r))
            return;   // suspended until a slot is free
        r->body.reserve(std::size_t(r->expected));
        std::lock_guard lock(mutex);
        startBody(r);
    }

    // The body's rate is checked from here on. Under the lock.
    static void startBody(Request *r)
    {
        Connection *peer = r->peer;
        peer->bodyLeft = peer->windowLeft = r->expected;
        peer->windowBytes = 0;
        peer->windowStart = Clock::now();
    }

    bool isDraining()
    {
        std::lock_guard lock(mutex);
        return draining;
    }

    // A request that has not started when the server stops is not run: the client may send it again.
    static void refuseStopping(Request *r)
    {
        r->closeAfter = true;
        refuse(r, MHD_HTTP_SERVICE_UNAVAILABLE, QStringLiteral("服务器正在停止，请稍后再试"));
    }

    // A large request takes a slot, or is suspended in the queue for one until its deadline.
    // It is suspended under the lock, so that no release resumes it before.
    bool takeSlot(Request *r)
    {
        std::lock_guard lock(mutex);
        if (draining) {
            refuseStopping(r);
            return false;
        }
        if (freeSlots > 0) {
            --freeSlots;
            r->holdsSlot = true;
            return true;
        }
        r->stage = Request::Stage::WaitingForSlot;
        r->slotDeadline = Clock::now() + std::chrono::seconds(options.largeWaitSeconds);
        MHD_suspend_connection(r->connection);
        slotQueue.push_back(r);
        return false;
    }

    void releaseSlot(Request *r)
    {
        if (!r->holdsSlot)
            return;
        r->holdsSlot = false;
        std::lock_guard lock(mutex);
        if (slotQueue.empty()) {
            ++freeSlots;
            return;
        }
        Request *next = slotQueue.front();
        slotQueue.pop_front();
        next->holdsSlot = true;
        next->body.reserve(std::size_t(next->expected));
        next->stage = Request::Stage::Reading;
        startBody(next);
        MHD_resume_connection(next->connection);
    }

    // --- The work, on a worker thread -----------------------------------------------------

    void work(Request *r)
    {
        try {
            switch (r->route) {
            case Route::Login: login(r); break;
            case Route::Call: call(r); break;
            case Route::Logout:
                if (!r->token.isEmpty())
                    server.logout(r->token, QString::fromStdString(r->peer->address));
                r->result = 0;
                answer(r, MHD_HTTP_OK, replyXml(0, {}));
                break;
            case Route::Health: checkHealth(r); break;
            case Route::Metrics: serveMetrics(r); break;
            case Route::Unknown: break;
            }
        } catch (const std::exception &e) {
            serverlog::error(r->httpMethod + " " + r->path + " failed: " + e.what());
            refuse(r, MHD_HTTP_INTERNAL_SERVER_ERROR, QStringLiteral("服务器内部错误"));
        } catch (...) {
            refuse(r, MHD_HTTP_INTERNAL_SERVER_ERROR, QStringLiteral("服务器内部错误"));
        }
        releaseText(r->body);
        holdReply(r);
        // What a large request's parse left free goes back to the system, not only to the heap.
        if (r->holdsSlot || r->replyFile >= 0)
            malloc_trim(0);
        r->stage = Request::Stage::Answered;
        MHD_resume_connection(r->connection);
        // From here the event thread owns the request again; stop() waits for this count.
        {
            std::lock_guard lock(mutex);
            --working;
        }
        drained.notify_all();
    }

    void checkHealth(Request *r)
    {
        const std::optional<bool> reachable = health.check(std::chrono::milliseconds(options.healthTimeoutMs));
        if (!reachable) {
            refuse(r, MHD_HTTP_SERVICE_UNAVAILABLE,
                   QStringLiteral("数据库在%1毫秒内没有应答").arg(options.healthTimeoutMs));
        } else if (!*reachable) {
            refuse(r, MHD_HTTP_SERVICE_UNAVAILABLE, QStringLiteral("数据库不可用"));
        } else {
            r->result = 0;
            // The directory's state is told, not judged: a directory that is down concerns every
            // server alike, and a balancer must not take them all out for it.
            std::string reply = replyXml(0, {});
            const int directoryUp = server.stats().directoryUp;
            if (directoryUp >= 0)
                reply.insert(reply.size() - 2, directoryUp ? " directory=\"ok\"" : " directory=\"unavailable\"");
            answer(r, MHD_HTTP_OK, reply);
        }
    }

    void serveMetrics(Request *r)
    {
        const ServerStats stats = server.stats();
        Gauges gauges;
        gauges.loginFailures = stats.loginFailures;
        gauges.loginsThrottled = stats.loginsThrottled;
        gauges.storeConnectionsInUse = stats.storeConnectionsInUse;
        gauges.directoryUp = stats.directoryUp;
        gauges.directoryUnavailable = stats.directoryUnavailable;
        try {
            gauges.sessions = server.liveSessions();
        } catch (const std::exception &e) {
            serverlog::warning(std::string("metrics: sessions not counted: ") + e.what());
        }
        {
            std::lock_guard lock(mutex);
            gauges.connections = int(connections.size());
            gauges.largeRequestsWaiting = int(slotQueue.size());
        }
        r->contentType = "text/plain; version=0.0.4; charset=utf-8";
        answer(r, MHD_HTTP_OK, metrics.text(gauges));
    }

    void login(Request *r)
    {
        const QUrlQuery form(QString::fromUtf8(r->body.data(), qsizetype(r->body.size())).replace(u'+', u' '));
        bool ok = false;
        const int user = operatorNumber(form.queryItemValue(QStringLiteral("user"), QUrl::FullyDecoded), &ok);
        const LoginResult result =
            ok ? server.login(user, form.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded),
                              QString::fromStdString(r->peer->address))
               : LoginResult{false, {}, 0, {}, QStringLiteral("用户名或密码错误")};
        if (!result.ok) {
            // The operator ID tried, for the log; nothing else of the form.
            r->userId = ok ? user : 0;
            r->serverFault = result.serverFault || result.unavailable;
            refuse(r,
                   result.serverFault   ? MHD_HTTP_INTERNAL_SERVER_ERROR
                   : result.unavailable ? MHD_HTTP_SERVICE_UNAVAILABLE
                                        : MHD_HTTP_UNAUTHORIZED,
                   result.error);
            return;
        }
        r->userId = result.userId;
        {
            std::lock_guard lock(mutex);
            authenticate(r->peer);
        }
        answer(r, MHD_HTTP_OK, sessionXml(result.token, result.userId, result.userName));
    }

    void call(Request *r)
    {
        const CallResult result =
            server.call(r->token, r->method, QByteArray::fromRawData(r->body.data(), qsizetype(r->body.size())));
        r->serverFault = result.serverFault;
        if (result.unauthorized) {
            refuse(r, MHD_HTTP_UNAUTHORIZED, result.error);
            return;
        }
        if (result.serverFault && !result.userId) {
            // The store failed before the session was known (the server logged it): as when
            // the session is checked before the body.
            refuse(r, MHD_HTTP_SERVICE_UNAVAILABLE, QStringLiteral("服务器内部错误"));
            return;
        }
        if (result.userId) {
            r->userId = result.userId;
            std::lock_guard lock(mutex);
            authenticate(r->peer);
        }
        r->result = result.result;
        answer(r, MHD_HTTP_OK, replyXml(result.result, result.error, result.rowset));
    }

    // --- libmicrohttpd's callbacks --------------------------------------------------------

    MHD_Result onRequest(MHD_Connection *c, const char *url, const char *method, const char *upload,
                         std::size_t *uploadSize, void **requestContext)
    {
        auto *r = static_cast<Request *>(*requestContext);
        if (!r) {
            r = new Request;
            *requestContext = r;
            r->connection = c;
            r->start = Clock::now();
            const MHD_ConnectionInfo *info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
            r->peer = static_cast<Connection *>(info->socket_context);
            {
                std::lock_guard lock(mutex);
                ++openRequests;
                r->peer->inRequest = true;
                r->closeAfter = ++r->peer->requests >= kKeepAliveMaxCount;
            }
            begin(r, url, method);
            if (r->stage == Request::Stage::Answered)
                return queue(r);
            return MHD_YES;
        }
        switch (r->stage) {
        case Request::Stage::WaitingForSlot:
        case Request::Stage::Working:
            return MHD_YES;
        case Request::Stage::Answered:
            return queue(r);
        case Request::Stage::Reading:
            break;
        }
        if (*uploadSize) {
            const std::size_t room = std::size_t(r->expected) - r->body.size();
            const std::size_t taken = std::min(room, *uploadSize);
            r->body.append(upload, taken);
            *uploadSize = 0;
            std::lock_guard lock(mutex);
            r->peer->bodyLeft -= std::int64_t(taken);
            r->peer->windowBytes += std::int64_t(taken);
            return MHD_YES;
        }
        if (std::int64_t(r->body.size()) < r->expected)
            return MHD_YES;   // called again after a resume, before the body has come
        {
            // Decided under the lock that stop() sets draining with: a request is either
            // counted as working before stop() waits, or refused.
            std::lock_guard lock(mutex);
            r->peer->bodyLeft = 0;
            if (!draining) {
                r->stage = Request::Stage::Working;
                ++working;
            }
        }
        if (r->stage != Request::Stage::Working) {
            refuseStopping(r);
            return queue(r);
        }
        MHD_suspend_connection(c);
        workers->post([this, r] { work(r); });
        return MHD_YES;
    }

    void onCompleted(MHD_Connection *c, void **requestContext)
    {
        auto *r = static_cast<Request *>(*requestContext);
        if (!r)
            return;
        *requestContext = nullptr;
        releaseSlot(r);
        if (r->replyFile >= 0)
            ::close(r->replyFile);   // answered, but never queued
        if (r->replyCounted)
            repliesInMemory.fetch_sub(r->reply.size());
        MHD_set_connection_option(c, MHD_CONNECTION_OPTION_TIMEOUT, unsigned(options.idleTimeoutSeconds));
        {
            std::lock_guard lock(mutex);
            if (r->stage == Request::Stage::WaitingForSlot)
                slotQueue.erase(std::remove(slotQueue.begin(), slotQueue.end(), r), slotQueue.end());
            r->peer->inRequest = false;
            r->peer->bodyLeft = 0;
            r->peer->since = Clock::now();
            --openRequests;
        }
        drained.notify_all();
        if (options.logRequests) {
            AccessRecord record;
            record.time = std::chrono::system_clock::now();
            record.address = r->peer->address;
            record.userId = r->userId;
            record.method = r->httpMethod;
            record.path = r->path;
            record.status = r->status;
            record.milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - r->start).count();
            record.bytes = r->replyBytes;
            record.result = r->result;
            record.outcome = r->outcome();
            accessLog.write(accessLine(record, options.logJson) + "\n");
        }
        delete r;
    }

    // Whether a new connection from `addr` is let in; it is counted from here on, as the
    // library closes at once the connections refused here.
    MHD_Result admit(const sockaddr *addr)
    {
        const std::string address = addressText(addr);
        std::lock_guard lock(mutex);
        if (admitted >= options.maxConnections)
            return MHD_NO;
        int &atAddress = anonymousAt[address];
        if (atAddress >= options.maxAnonymousConnectionsPerAddress) {
            if (atAddress == 0)
                anonymousAt.erase(address);
            return MHD_NO;
        }
        if (anonymous >= options.maxAnonymousConnections && !dropOldestAnonymous()) {
            if (atAddress == 0)
                anonymousAt.erase(address);
            return MHD_NO;
        }
        ++admitted;
        ++anonymous;
        ++atAddress;
        return MHD_YES;
    }

    // The oldest connection without a session that waits for nothing gives way to a new one,
    // so that many addresses opening connections cannot shut everyone else out. Under the lock.
    bool dropOldestAnonymous()
    {
        Connection *oldest = nullptr;
        for (Connection *peer : connections) {
            if (!peer->authenticated && !peer->inRequest && !peer->dropped && peer->fd != MHD_INVALID_SOCKET
                && (!oldest || peer->since < oldest->since))
                oldest = peer;
        }
        if (!oldest)
            return false;
        ::shutdown(oldest->fd, SHUT_RDWR);
        oldest->dropped = true;
        return true;
    }

    // A connection that has shown a live session or logged in counts as a client's. Under the lock.
    void authenticate(Connection *peer)
    {
        if (peer->authenticated)
            return;
        peer->authenticated = true;
        forgetAnonymous(peer->address);
    }

    void forgetAnonymous(const std::string &address)
    {
        --anonymous;
        const auto at = anonymousAt.find(address);
        if (at != anonymousAt.end() && --at->second <= 0)
            anonymousAt.erase(at);
    }

    void onConnection(MHD_Connection *c, void **socketContext, MHD_ConnectionNotificationCode code)
    {
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            auto *peer = new Connection;
            if (const MHD_ConnectionInfo *info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD))
                peer->fd = info->connect_fd;
            peer->address = clientAddress(c);
            peer->since = Clock::now();
            *socketContext = peer;
            std::lock_guard lock(mutex);
            connections.insert(peer);
            return;
        }
        auto *peer = static_cast<Connection *>(*socketContext);
        {
            // The library closes the socket only after this returns: while the sweeper holds
            // the lock and finds the connection, its descriptor is still this connection's.
            std::lock_guard lock(mutex);
            connections.erase(peer);
            --admitted;
            if (!peer->authenticated)
                forgetAnonymous(peer->address);
        }
        delete peer;
        *socketContext = nullptr;
    }

    // Drops connections whose header is late or whose body trickles, and answers large
    // requests that waited too long. A dropped socket is only shut down here; the event thread
    // notices and closes it.
    void sweep()
    {
        const auto window = std::chrono::seconds(std::max(1, options.bodyRateSeconds));
        const std::int64_t windowBytes = options.bodyMinBytesPerSecond * std::max(1, options.bodyRateSeconds);
        std::unique_lock lock(mutex);
        while (running) {
            stopped.wait_for(lock, std::chrono::milliseconds(250));
            const Clock::time_point now = Clock::now();
            for (Connection *peer : connections) {
                if (peer->dropped || peer->fd == MHD_INVALID_SOCKET)
                    continue;
                const auto allowed = std::chrono::seconds(peer->requests == 0 ? options.headerTimeoutSeconds
                                                                               : options.idleTimeoutSeconds);
                bool drop = !peer->inRequest && now - peer->since > allowed;
                if (peer->bodyLeft > 0 && now - peer->windowStart >= window) {
                    // Each window brings its share of the body, or the rest of it.
                    drop = drop || peer->windowBytes < std::min(windowBytes, peer->windowLeft);
                    peer->windowStart = now;
                    peer->windowBytes = 0;
                    peer->windowLeft = peer->bodyLeft;
                }
                if (drop) {
                    ::shutdown(peer->fd, SHUT_RDWR);
                    peer->dropped = true;
                }
            }
            while (!slotQueue.empty() && slotQueue.front()->slotDeadline < now)
                refuseWaiting();
        }
        while (!slotQueue.empty())
            refuseWaiting();
    }

    // The first large request of the queue gets 503 without its body read. Under the lock.
    void refuseWaiting()
    {
        Request *late = slotQueue.front();
        slotQueue.pop_front();
        late->closeAfter = true;
        refuse(late, MHD_HTTP_SERVICE_UNAVAILABLE, QStringLiteral("服务器正忙，请稍后再试"));
        MHD_resume_connection(late->connection);
    }

    static void logError(void *cls, const char *format, va_list args)
    {
        if (!static_cast<Private *>(cls)->options.logRequests)
            return;
        char text[1024];
        std::vsnprintf(text, sizeof text, format, args);
        serverlog::warning(std::string("http: ") + text);
    }
};

HttpFrontEnd::HttpFrontEnd(Server &server, HttpOptions options) : d(std::make_unique<Private>(server, std::move(options)))
{
}

HttpFrontEnd::~HttpFrontEnd()
{
    stop();
    // stop() has had every suspended connection given back, so the library may close them all;
    // the event threads end before the pool, as a request they read would be posted to it.
    if (d->daemon)
        MHD_stop_daemon(d->daemon);
    d->workers.reset();
    if (d->quiesced != MHD_INVALID_SOCKET)
        ::close(d->quiesced);
}

int HttpFrontEnd::bind(const std::string &host, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | AI_PASSIVE;
    addrinfo *found = nullptr;
    if (getaddrinfo(host.empty() ? nullptr : host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) {
        serverlog::error("cannot resolve " + host);
        return -1;
    }
    sockaddr_storage address{};
    std::memcpy(&address, found->ai_addr, found->ai_addrlen);
    freeaddrinfo(found);

    const HttpOptions &o = d->options;
    std::string logError;
    if (!o.accessLogPath.empty() && !d->accessLog.reopen(&logError)) {
        serverlog::error(logError);
        return -1;
    }
    const bool tls = !o.tlsCertificatePem.empty() && !o.tlsKeyPem.empty();
    unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
    if (address.ss_family == AF_INET6)
        flags |= MHD_USE_IPv6;
    if (tls)
        flags |= MHD_USE_TLS;

    std::vector<MHD_OptionItem> items = {
        {MHD_OPTION_SOCK_ADDR, 0, &address},
        {MHD_OPTION_THREAD_POOL_SIZE, kEventThreads, nullptr},
        // The front end's own count refuses connections beyond the limit at once; the library's
        // limit (divided among its event threads, which stop accepting when they reach it) is
        // only a backstop above it.
        {MHD_OPTION_CONNECTION_LIMIT, (o.maxConnections + 1) * kEventThreads, nullptr},
        {MHD_OPTION_PER_IP_CONNECTION_LIMIT, o.maxConnectionsPerAddress, nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, o.idleTimeoutSeconds, nullptr},
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, intptr_t(o.connectionMemoryBytes), nullptr},
        // A burst of clients connecting at once is not left to the kernel's retry of a dropped handshake.
        {MHD_OPTION_LISTEN_BACKLOG_SIZE, SOMAXCONN, nullptr},
        {MHD_OPTION_NOTIFY_COMPLETED,
         intptr_t(+[](void *cls, MHD_Connection *c, void **context, MHD_RequestTerminationCode) {
             static_cast<Private *>(cls)->onCompleted(c, context);
         }),
         d.get()},
        {MHD_OPTION_NOTIFY_CONNECTION,
         intptr_t(+[](void *cls, MHD_Connection *c, void **context, MHD_ConnectionNotificationCode code) {
             static_cast<Private *>(cls)->onConnection(c, context, code);
         }),
         d.get()},
    };
    if (tls) {
        items.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char *>(o.tlsCertificatePem.c_str())});
        items.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char *>(o.tlsKeyPem.c_str())});
        items.push_back({MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char *>(o.tlsPriorities.c_str())});
    }
    items.push_back({MHD_OPTION_END, 0, nullptr});

    d->daemon = MHD_start_daemon(
        flags, 0,
        +[](void *cls, const sockaddr *addr, socklen_t) { return static_cast<Private *>(cls)->admit(addr); }, d.get(),
        +[](void *cls, MHD_Connection *c, const char *url, const char *method, const char *, const char *upload,
            std::size_t *uploadSize, void **context) {
            return static_cast<Private *>(cls)->onRequest(c, url, method, upload, uploadSize, context);
        },
        d.get(), MHD_OPTION_EXTERNAL_LOGGER, &Private::logError, d.get(), MHD_OPTION_ARRAY, items.data(),
        MHD_OPTION_END);
    if (!d->daemon)
        return -1;
    {
        std::lock_guard lock(d->mutex);
        d->running = true;
    }
    d->sweeper = std::thread([this] { d->sweep(); });
    const MHD_DaemonInfo *info = MHD_get_daemon_info(d->daemon, MHD_DAEMON_INFO_BIND_PORT);
    return info ? int(info->port) : port;
}

bool HttpFrontEnd::serve()
{
    std::unique_lock lock(d->mutex);
    if (!d->daemon)
        return false;
    d->stopped.wait(lock, [this] { return d->finished; });
    return true;
}

// Stops accepting, refuses with 503 what has not started, and waits until the requests under
// way are answered. The connections still open are closed by MHD_stop_daemon in the destructor,
// and the listening socket after it.
void HttpFrontEnd::stop()
{
    {
        std::lock_guard lock(d->mutex);
        if (!d->running)
            return;
        d->running = false;
        d->draining = true;
    }
    d->stopped.notify_all();
    // The sweeper answers the large requests still waiting for a slot before it ends.
    if (d->sweeper.joinable())
        d->sweeper.join();
    d->quiesced = MHD_quiesce_daemon(d->daemon);
    std::unique_lock lock(d->mutex);
    // A client that sends its body slowly is not waited for beyond the drain time; a request a
    // worker runs is, as the library must not close a connection that is suspended.
    d->drained.wait_for(lock, kDrainTime, [this] { return d->openRequests == 0; });
    d->drained.wait(lock, [this] { return d->working == 0; });
    d->finished = true;
    d->stopped.notify_all();
}

bool HttpFrontEnd::reopenAccessLog(std::string *error)
{
    return d->options.accessLogPath.empty() || d->accessLog.reopen(error);
}

bool HttpFrontEnd::isRunning() const
{
    std::lock_guard lock(d->mutex);
    return d->running;
}

} // namespace divrin::server
