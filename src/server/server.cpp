#include "server.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <type_traits>
#include <vector>

#include <QDateTime>

#include "credentials.h"
#include "database.h"
#include "directoryclient.h"
#include "loginthrottle.h"
#include "refusaltally.h"
#include "methods.h"
#include "paramdoc.h"
#include "serverlog.h"
#include "sqlitestore.h"
#include "storeerror.h"

namespace divrin::server {

namespace {

// Seconds since the epoch in UTC, so expiry arithmetic is not disturbed by time zones or daylight
// saving.
std::int64_t nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

// Also the answer when the session is live but its operator no longer exists.
const QString kNoSession = QStringLiteral("会话无效或已过期，请重新登录");

// A call undone by the database for a concurrent one is run again after a short random pause;
// past this many attempts the operator is told that the database is busy.
constexpr int kAttempts = 8;

void pauseBeforeAttempt(int attempt)
{
    // One generator per thread needs no lock, and the separate seeds keep colliding threads from
    // pausing in step.
    thread_local std::minstd_rand random(std::random_device{}());
    // The pause is 1 to 4 ms after the first attempt, then up to 8, 16 and 32, and up to 50 from
    // the fifth on.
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
    std::atomic<std::uint64_t> loginFailures{0};
    std::atomic<std::uint64_t> loginsThrottled{0};
    std::unique_ptr<RefusalTally> refusals;
    std::unique_ptr<DirectoryClient> directory;     // none when no directory is configured
    std::atomic<std::uint64_t> directoryUnavailable{0};

    // A connection for one call, given back afterwards. With a bounded pool a call waits for
    // one when all are in use.
    class Lease
    {
    public:
        explicit Lease(Private &p) : m_p(p)
        {
            std::unique_lock lock(p.mutex);
            // A poolSize of zero or less means no limit, so nothing waits. With poolSize 2 and
            // both connections in use, a third caller blocks here, without a timeout, until one is
            // given back.
            p.released.wait(lock, [&] { return !p.idle.empty() || p.options.poolSize <= 0 || p.open < p.options.poolSize; });
            if (!p.idle.empty()) {
                m_store = std::move(p.idle.back());
                p.idle.pop_back();
                return;
            }
            // The place is taken before the lock is released; otherwise several callers could each
            // see room and together exceed poolSize.
            ++p.open;
            // Connecting can be slow, so others may use the pool meanwhile. The factory must
            // therefore stand concurrent open calls.
            lock.unlock();
            try {
                m_store = p.factory->open();
            } catch (...) {
                // Without giving the place back, each failed connection would shrink a bounded
                // pool for good. The destructor does not run after a throwing constructor, so no
                // null store reaches the idle list.
                lock.lock();
                --p.open;
                p.released.notify_one();
                throw;
            }
        }
        // Runs on exceptions too. A Transaction declared after the lease is destroyed before it,
        // so it has ended by the time another thread can take the connection.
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
    std::int64_t maxLifetimeSeconds() const { return std::int64_t(options.sessionMaxLifetimeHours) * 3600; }
    // The factor multiplies the free failures but not the lockout: 5 free failures for an operator
    // would be 20 at factor 4, which login uses for addresses.
    ThrottleRule throttle(int factor = 1) const
    {
        return ThrottleRule{options.loginFreeFailures * factor, options.loginLockoutSeconds};
    }

    // A session that has neither expired nor outlived its absolute lifetime.
    std::optional<SessionRecord> liveSession(Store &store, const QString &token, std::int64_t now) const
    {
        if (token.isEmpty())
            return std::nullopt;
        auto session = store.session(tokenHash(token), now);
        // The absolute lifetime counts from the login, however often the session was extended, and
        // the second in which it is reached is already too late.
        if (!session || session->createdAt + maxLifetimeSeconds() <= now)
            return std::nullopt;
        return session;
    }

    std::optional<SessionOperator> liveCaller(Store &store, const QString &token, std::int64_t now) const
    {
        if (token.isEmpty())
            return std::nullopt;
        auto caller = store.sessionOperator(tokenHash(token), now);
        if (!caller || caller->session.createdAt + maxLifetimeSeconds() <= now)
            return std::nullopt;
        return caller;
    }

    void writeRefusals(Store &store, const std::vector<LoginEvent> &events)
    {
        if (events.empty())
            return;
        Transaction tx(store, true);
        for (const LoginEvent &e : events)
            store.addLoginEvent(e);
        tx.commit();
    }

    LoginResult openSession(Store &store, const User &user, const QString &address)
    {
        LoginResult r;
        // The plain token goes only into the result. The store receives its hash, so the token
        // cannot be looked up again later.
        r.token = newSessionToken();
        const std::int64_t now = nowSeconds();
        Transaction tx(store, true);
        store.removeExpiredSessions(now);
        store.addSession(SessionRecord{tokenHash(r.token), user.id, now, now + lifetimeSeconds(), address});
        // Trimming comes after the insert so that the new session counts towards the limit. A
        // setting below 1 is taken as 1.
        store.trimSessions(user.id, std::max(1, options.sessionsPerOperator));
        store.addLoginEvent(LoginEvent{now, user.id, address, QStringLiteral("login")});
        tx.commit();
        // Reached only after the commit; if a step above throws, storeGuard answers with a failure
        // and the token is never handed out.
        r.ok = true;
        r.userId = user.id;
        r.userName = user.name;
        return r;
    }

    // The same work for an unknown operator (or one without a password) as for a wrong
    // password: the answer's time tells nothing.
    static const QString &dummyHash()
    {
        // The hash of a random token that is then thrown away, computed once and shared.
        static const QString hash = hashPassword(newSessionToken());
        return hash;
    }

    enum class PasswordCheck { Accepted, Refused, DirectoryUnavailable, DirectoryUntrusted };

    // A local operator's password against its hash; a directory operator's against the
    // directory, and only there, whatever hash the table may hold.
    PasswordCheck checkPassword(const std::optional<User> &user, const QString &password) const
    {
        if (!user || user->directoryAccount.isEmpty()) {
            const bool hasPassword = user && !user->passwordHash.isEmpty();
            const bool matches = verifyPassword(hasPassword ? user->passwordHash : dummyHash(), password);
            return hasPassword && matches ? PasswordCheck::Accepted : PasswordCheck::Refused;
        }
        // The same hashing as for a local operator, so that the answer's time does not tell
        // which operators log in with the directory.
        verifyPassword(dummyHash(), password);
        if (!directory) {
            serverlog::warning("login: operator " + std::to_string(user->id)
                               + " logs in with the directory, but the configuration has no [Directory]");
            return PasswordCheck::Refused;
        }
        const DirectoryVerdict verdict = directory->authenticate(user->directoryAccount, password);
        switch (verdict.kind) {
        case DirectoryVerdict::Accepted:
            return PasswordCheck::Accepted;
        case DirectoryVerdict::Rejected:
            return PasswordCheck::Refused;
        case DirectoryVerdict::Unavailable:
            serverlog::warning("login: the directory is unavailable: " + verdict.detail.toStdString());
            return PasswordCheck::DirectoryUnavailable;
        case DirectoryVerdict::Untrusted:
            serverlog::error("login: the directory's certificate is not trusted: " + verdict.detail.toStdString());
            return PasswordCheck::DirectoryUntrusted;
        }
        return PasswordCheck::Refused;
    }

    // Logs a store failure for the operator of the server and gives the client a plain text.
    template<typename R>
    static R storeFailure(const std::exception &e, bool busy)
    {
        R r{};
        if (busy) {
            r.error = QStringLiteral("数据库忙，请稍后再试");
        } else {
            serverlog::error(std::string("store error: ") + e.what());
            r.error = QStringLiteral("服务器内部错误");
        }
        r.serverFault = true;
        return r;
    }

    // Runs body and turns an exception into a result of the type body returns, which must
    // therefore have an error text.
    template<typename Body>
    static auto storeGuard(Body body) -> decltype(body())
    {
        using R = decltype(body());
        // StoreError is caught ahead of the general case because only it can say whether the
        // database was merely busy.
        try {
            return body();
        } catch (const StoreError &e) {
            return storeFailure<R>(e, e.busy());
        } catch (const std::exception &e) {
            return storeFailure<R>(e, false);
        }
    }
};

Server::Server(std::unique_ptr<StoreFactory> factory, ServerOptions options) : d(std::make_unique<Private>())
{
    d->factory = std::move(factory);
    d->options = std::move(options);
    d->refusals = std::make_unique<RefusalTally>(std::max(1, d->options.loginAuditWindowSeconds));
    if (d->options.directory.configured())
        d->directory = std::make_unique<DirectoryClient>(d->options.directory);
}

Server::~Server()
{
    try {
        writeRefusedLogins();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "divrin-server: refused logins not audited: %s\n", e.what());
    }
}

void Server::writeRefusedLogins()
{
    if (d->refusals->empty())
        return;
    Private::Lease store(*d);
    d->writeRefusals(*store, d->refusals->take(nowSeconds(), true));
}

std::unique_ptr<Server> Server::open(const QString &database, ServerOptions options)
{
    std::unique_ptr<StoreFactory> factory = storeFactory(database, options.busyTimeoutMs);
    // The connection used to prepare the schema is temporary and closes at the end of this
    // statement; it does not enter the pool. An exception here goes to the caller and no server is
    // made.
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
    return Private::storeGuard([&] {
        const QString userKey = operatorKey(userId);
        const QString fromKey = addressKey(address);
        LoginResult r;
        std::optional<User> user;
        {
            Private::Lease store(*d);
            const std::int64_t now = nowSeconds();
            d->writeRefusals(*store, d->refusals->take(now));
            int wait = d->throttle().waitSeconds(store->loginFailures(userKey), now);
            if (!address.isEmpty())
                wait = std::max(wait, d->throttle(4).waitSeconds(store->loginFailures(fromKey), now));
            if (wait > 0) {
                ++d->loginsThrottled;
                d->refusals->count(userId, address, QStringLiteral("throttled"), now);
                r.error = QStringLiteral("登录失败次数过多，请%1秒后再试").arg(wait);
                return r;
            }
            user = store->user(userId);
        }
        // No database connection is held while the password is checked: hashing takes its time,
        // a directory up to its time-out.
        const Private::PasswordCheck check = d->checkPassword(user, password);
        Private::Lease store(*d);
        if (check == Private::PasswordCheck::DirectoryUnavailable || check == Private::PasswordCheck::DirectoryUntrusted) {
            // Not the operator's failure: nothing counts towards the throttle.
            ++d->directoryUnavailable;
            d->refusals->count(userId, address, QStringLiteral("directory unavailable"), nowSeconds());
            r.unavailable = true;
            r.error = check == Private::PasswordCheck::DirectoryUnavailable
                ? QStringLiteral("目录服务不可用，请稍后再试")
                : QStringLiteral("目录服务的证书未通过验证，请联系管理员");
            return r;
        }
        if (check != Private::PasswordCheck::Accepted) {
            // The wait runs from the answer, not from the request: hashing takes its time.
            const std::int64_t failedAt = nowSeconds();
            Transaction tx(*store, true);
            store->addLoginFailure(userKey, failedAt, d->throttle().forgetBefore(failedAt));
            if (!address.isEmpty())
                store->addLoginFailure(fromKey, failedAt, d->throttle(4).forgetBefore(failedAt));
            tx.commit();
            ++d->loginFailures;
            d->refusals->count(userId, address, QStringLiteral("failed"), failedAt);
            // One text for an unknown operator and a wrong password, so that neither is revealed.
            r.error = QStringLiteral("用户名或密码错误");
            return r;
        }
        store->clearLoginFailures(userKey);
        // Read again: the operator may have been disabled while the password was checked.
        user = store->user(userId);
        if (!user || !user->enabled) {
            // Told only to whoever knows the password: it reveals nothing to a guesser.
            store->addLoginEvent(LoginEvent{nowSeconds(), userId, address, QStringLiteral("disabled")});
            r.error = QStringLiteral("操作员%1已停用").arg(userId);
            return r;
        }
        return d->openSession(*store, *user, address);
    });
}

LoginResult Server::loginTrusted(int userId)
{
    return Private::storeGuard([&] {
        Private::Lease store(*d);
        const std::optional<User> user = store->user(userId);
        if (!user || !user->enabled) {
            LoginResult r;
            r.error = user ? QStringLiteral("操作员%1已停用").arg(userId) : QStringLiteral("操作员%1不存在").arg(userId);
            return r;
        }
        return d->openSession(*store, *user, {});
    });
}

void Server::logout(const QString &token, const QString &address)
{
    Private::storeGuard([&] {
        Private::Lease store(*d);
        const std::int64_t now = nowSeconds();
        // A token that is unknown or expired is ignored without an error or an event.
        if (const auto session = d->liveSession(*store, token, now)) {
            Transaction tx(*store, true);
            store->removeSession(session->tokenHash);
            store->addLoginEvent(LoginEvent{now, session->userId, address, QStringLiteral("logout")});
            tx.commit();
        }
        // Gives storeGuard a result type to work with; the value is dropped, so a store failure
        // does not reach the caller.
        return CallResult::ok();
    });
}

// Does not extend the session. An empty result means that no live session was found, while a store
// failure arrives as an exception.
std::optional<int> Server::sessionUser(const QString &token)
{
    Private::Lease store(*d);
    const auto session = d->liveSession(*store, token, nowSeconds());
    if (!session)
        return std::nullopt;
    return session->userId;
}

bool Server::storeReachable()
{
    try {
        Private::Lease store(*d);
        // A read of a table, not of the catalogue only: a table the database cannot give is a
        // store that does not answer.
        return store->schemaVersion() > 0;
    } catch (const std::exception &) {
        return false;
    }
}

int Server::liveSessions()
{
    Private::Lease store(*d);
    const std::int64_t now = nowSeconds();
    int live = 0;
    for (const SessionRecord &session : store->sessions(0, now))
        live += session.createdAt + d->maxLifetimeSeconds() > now;
    return live;
}

ServerStats Server::stats() const
{
    ServerStats stats;
    stats.loginFailures = d->loginFailures;
    stats.loginsThrottled = d->loginsThrottled;
    if (d->directory)
        stats.directoryUp = d->directory->lastReachable() ? 1 : 0;
    stats.directoryUnavailable = d->directoryUnavailable;
    std::lock_guard lock(d->mutex);
    stats.storeConnectionsInUse = d->open - int(d->idle.size());
    return stats;
}

QString Server::probeDirectory()
{
    if (!d->directory)
        return {};
    const DirectoryVerdict verdict = d->directory->probe();
    return verdict.kind == DirectoryVerdict::Accepted ? QString() : verdict.detail;
}

bool Server::hasMethod(const QString &method)
{
    return methodTable().count(method) > 0;
}

CallResult Server::call(const QString &token, const QString &method, const QString &parameters)
{
    return call(token, method, parameters.toUtf8());
}

CallResult Server::call(const QString &token, const QString &method, const QByteArray &parameterUtf8)
{
    int callerId = 0;   // known once the session is found, also when the work then fails
    CallResult result = Private::storeGuard([&]() -> CallResult {
        Private::Lease store(*d);
        const std::int64_t now = nowSeconds();
        // The session, its operator and the operator's grants in one read.
        const auto caller = d->liveCaller(*store, token, now);
        if (!caller) {
            CallResult r = CallResult::fail(kNoSession);
            r.unauthorized = true;
            return r;
        }
        const SessionRecord *session = &caller->session;
        // Sliding expiry, written only once half of the lifetime has gone by, and never past
        // the absolute lifetime.
        const std::int64_t renewed = std::min(now + d->lifetimeSeconds(), session->createdAt + d->maxLifetimeSeconds());
        if (session->expiresAt - now < d->lifetimeSeconds() / 2 && renewed > session->expiresAt)
            store->extendSession(session->tokenHash, renewed);

        const auto handler = methodTable().find(method);
        if (handler == methodTable().end())
            return CallResult::fail(QStringLiteral("未知的业务方法“%1”").arg(shownValue(method)));
        QString error;
        const std::optional<ParamDoc> doc = ParamDoc::parse(parameterUtf8, &error);
        if (!doc)
            return CallResult::fail(error);

        // Disabling an operator ends their sessions; a session met meanwhile ends here.
        const std::optional<User> &user = caller->user;
        if (!user || !user->enabled) {
            CallResult r = CallResult::fail(kNoSession);
            r.unauthorized = true;
            return r;
        }
        callerId = user->id;
        const MethodOptions methodOptions{d->options.paramCipherKey};
        CallContext ctx{*store, methodOptions, user->id, user->name, caller->grants, method,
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
    result.userId = callerId;
    return result;
}

} // namespace divrin::server
