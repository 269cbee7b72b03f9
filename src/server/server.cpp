#include "server.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <QDateTime>

#include "callcontext.h"
#include "credentials.h"
#include "database.h"
#include "paramdoc.h"
#include "sqlitestore.h"
#include "storeerror.h"

namespace divrin::server {

namespace {

// Every method a client may call, by its name.
const std::map<QString, MethodHandler> &methodTable()
{
    static const std::map<QString, MethodHandler> table = {
        {QStringLiteral("Divrin_List"), divrinList},
        {QStringLiteral("Divrin_List_Excel"), divrinListExcel},
        {QStringLiteral("Divrin_Item"), divrinItem},
        {QStringLiteral("Divrin_Add"), divrinAdd},
        {QStringLiteral("Divrin_Edit"), divrinEdit},
        {QStringLiteral("Divrin_Del"), divrinDel},
        {QStringLiteral("Divrin_Undo"), divrinUndo},
        {QStringLiteral("Divrin_Verify"), divrinVerify},
        {QStringLiteral("Divrin_Import"), divrinImport},
        {QStringLiteral("Divrin_Return"), divrinReturn},
        {QStringLiteral("Divrin_Returned"), divrinReturned},
        {QStringLiteral("Divrin_History"), divrinHistory},
        {QStringLiteral("Divrin_CheckImport"), divrinCheckImport},
        {QStringLiteral("Divrin_FillZqdm"), divrinFillZqdm},
        {QStringLiteral("Divrin_FillZqxx"), divrinFillZqxx},
        {QStringLiteral("Divrin_CheckZqdm"), divrinCheckZqdm},
        {QStringLiteral("ZtbhIsNull"), ztbhIsNull},
        {QStringLiteral("ZtbhIsRight"), ztbhIsRight},
        {QStringLiteral("Get_Account_SysParam"), getAccountSysParam},
        {QStringLiteral("Get_SysParam_Encrypt"), getSysParamEncrypt},
        {QStringLiteral("Host_Context"), hostContext},
        {QStringLiteral("Host_Dictionary"), hostDictionary},
        {QStringLiteral("Host_BookGrants"), hostBookGrants},
        {QStringLiteral("Host_FormGrant"), hostFormGrant},
    };
    return table;
}

std::int64_t nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

const QString kNoSession = QStringLiteral("会话无效或已过期，请重新登录");

// A call undone by the database for a concurrent one is run again after a short random pause;
// past this many attempts the operator is told that the database is busy.
constexpr int kAttempts = 8;

void pauseBeforeAttempt(int attempt)
{
    thread_local std::minstd_rand random(std::random_device{}());
    const int ceilingMs = std::min(2 << attempt, 50);
    std::this_thread::sleep_for(std::chrono::milliseconds(1 + int(random() % unsigned(ceilingMs))));
}

} // namespace

struct Server::Private
{
    std::unique_ptr<StoreFactory> factory;
    ServerOptions options;
    std::mutex mutex;
    std::condition_variable released;
    std::vector<std::unique_ptr<Store>> idle;
    int open = 0;                                  // connections made and not closed

    // A connection for one call, given back afterwards. With a bounded pool a call waits for
    // one when all are in use.
    class Lease
    {
    public:
        explicit Lease(Private &p) : m_p(p)
        {
            std::unique_lock lock(p.mutex);
            p.released.wait(lock, [&] { return !p.idle.empty() || p.options.poolSize <= 0 || p.open < p.options.poolSize; });
            if (!p.idle.empty()) {
                m_store = std::move(p.idle.back());
                p.idle.pop_back();
                return;
            }
            ++p.open;
            lock.unlock();
            try {
                m_store = p.factory->open();
            } catch (...) {
                lock.lock();
                --p.open;
                p.released.notify_one();
                throw;
            }
        }
        ~Lease()
        {
            std::lock_guard lock(m_p.mutex);
            m_p.idle.push_back(std::move(m_store));
            m_p.released.notify_one();
        }
        Store &operator*() { return *m_store; }
        Store *operator->() { return m_store.get(); }

    private:
        Private &m_p;
        std::unique_ptr<Store> m_store;
    };

    std::int64_t lifetimeSeconds() const { return std::int64_t(options.sessionLifetimeMinutes) * 60; }

    LoginResult openSession(Store &store, const User &user)
    {
        LoginResult r;
        r.token = newSessionToken();
        store.removeExpiredSessions(nowSeconds());
        const std::int64_t now = nowSeconds();
        store.addSession(SessionRecord{tokenHash(r.token), user.id, now, now + lifetimeSeconds(), {}});
        r.ok = true;
        r.userId = user.id;
        r.userName = user.name;
        return r;
    }

    template<typename Body>
    static auto storeGuard(Body body) -> decltype(body())
    {
        try {
            return body();
        } catch (const StoreError &e) {
            using R = decltype(body());
            R r{};
            r.error = e.busy() ? QStringLiteral("数据库忙，请稍后再试")
                               : QStringLiteral("数据库错误：%1").arg(QString::fromStdString(e.what()));
            return r;
        } catch (const std::exception &e) {
            using R = decltype(body());
            R r{};
            r.error = QStringLiteral("服务器内部错误：%1").arg(QString::fromStdString(e.what()));
            return r;
        }
    }
};

Server::Server(std::unique_ptr<StoreFactory> factory, ServerOptions options) : d(std::make_unique<Private>())
{
    d->factory = std::move(factory);
    d->options = std::move(options);
}

Server::~Server() = default;

std::unique_ptr<Server> Server::open(const QString &database, ServerOptions options)
{
    std::unique_ptr<StoreFactory> factory = storeFactory(database, options.busyTimeoutMs);
    prepareSchema(*factory->open(), database);
    return std::make_unique<Server>(std::move(factory), std::move(options));
}

std::unique_ptr<Server> Server::openSqlite(const QString &dbPath, ServerOptions options)
{
    auto factory = std::make_unique<SqliteStoreFactory>(dbPath, options.busyTimeoutMs);
    prepareSchema(*factory->open(), dbPath);
    return std::make_unique<Server>(std::move(factory), std::move(options));
}

LoginResult Server::login(int userId, const QString &password, const QString &address)
{
    Q_UNUSED(address);
    return Private::storeGuard([&] {
        Private::Lease store(*d);
        const std::optional<User> user = store->user(userId);
        // One text for an unknown operator and a wrong password, so that neither is revealed.
        if (!user || !verifyPassword(user->passwordHash, password)) {
            LoginResult r;
            r.error = QStringLiteral("用户名或密码错误");
            return r;
        }
        return d->openSession(*store, *user);
    });
}

LoginResult Server::loginTrusted(int userId)
{
    return Private::storeGuard([&] {
        Private::Lease store(*d);
        const std::optional<User> user = store->user(userId);
        if (!user) {
            LoginResult r;
            r.error = QStringLiteral("操作员%1不存在").arg(userId);
            return r;
        }
        return d->openSession(*store, *user);
    });
}

void Server::logout(const QString &token)
{
    Private::storeGuard([&] {
        Private::Lease store(*d);
        store->removeSession(tokenHash(token));
        return CallResult::ok();
    });
}

std::optional<int> Server::sessionUser(const QString &token)
{
    if (token.isEmpty())
        return std::nullopt;
    Private::Lease store(*d);
    const auto session = store->session(tokenHash(token), nowSeconds());
    if (!session)
        return std::nullopt;
    return session->userId;
}

bool Server::storeReachable()
{
    try {
        Private::Lease store(*d);
        return store->hasSchema();
    } catch (const std::exception &) {
        return false;
    }
}

CallResult Server::call(const QString &token, const QString &method, const QString &parameters)
{
    return call(token, method, parameters.toUtf8());
}

CallResult Server::call(const QString &token, const QString &method, const QByteArray &parameterUtf8)
{
    return Private::storeGuard([&]() -> CallResult {
        Private::Lease store(*d);
        const QByteArray hash = tokenHash(token);
        const std::int64_t now = nowSeconds();
        const auto session = token.isEmpty() ? std::nullopt : store->session(hash, now);
        if (!session) {
            CallResult r = CallResult::fail(kNoSession);
            r.unauthorized = true;
            return r;
        }
        // Sliding expiry, written only once half of the lifetime has gone by.
        if (session->expiresAt - now < d->lifetimeSeconds() / 2)
            store->extendSession(hash, now + d->lifetimeSeconds());

        const auto handler = methodTable().find(method);
        if (handler == methodTable().end())
            return CallResult::fail(QStringLiteral("未知的业务方法“%1”").arg(shownValue(method)));
        QString error;
        const std::optional<ParamDoc> doc = ParamDoc::parse(parameterUtf8, &error);
        if (!doc)
            return CallResult::fail(error);

        const std::optional<User> user = store->user(session->userId);
        if (!user) {
            CallResult r = CallResult::fail(kNoSession);
            r.unauthorized = true;
            return r;
        }
        CallContext ctx{*store, d->options, user->id, user->name, store->grants(user->id), method,
                        QDateTime::currentDateTime()};
        for (int attempt = 1;; ++attempt) {
            try {
                return handler->second(ctx, *doc);
            } catch (const StoreError &e) {
                if (!e.conflict() || attempt == kAttempts)
                    throw;
            }
            pauseBeforeAttempt(attempt);
        }
    });
}

} // namespace divrin::server
