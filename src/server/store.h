#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

namespace divrin::server {

struct User
{
    int id = 0;
    QString name;
    QString passwordHash;   // argon2id string from libsodium, empty when no password is set
};

struct Book
{
    int ztbh = 0;
    QString name;
};

struct Security
{
    std::int64_t zqnm = 0;
    QString zqdm;
    QString zqjc;
    int zqlb = 0;           // category: 4 fund, 11 wealth-management product, ...
    int sclb = 0;           // market: 3 interbank, ...
    int hblx = 0;           // money-market type: 0 none, 1 compounding, 2 other
};

struct DictEntry
{
    QString value;
    QString text;
};

// One version of a setting: the committed one (kind 0) or the pending change (1 added,
// 2 modified, 3 deleted). ztms 0 and a null date stand for the empty values.
struct SettingVersion
{
    std::int64_t bh = 0;
    int kind = 0;
    int ztbh = 0;
    std::int64_t zqnm = 0;
    int sfzt = 0;
    int ztms = 0;
    QDate date;
    QString maker;
    QString fhr;
    QDateTime sjc;
};

// A row as the lists give it: a version with the security's attributes.
struct SettingRow
{
    SettingVersion v;
    QString zqdm;
    QString zqjc;
    int zqlb = 0;
    int sclb = 0;
};

struct SettingRecord
{
    std::optional<SettingVersion> committed;
    std::optional<SettingVersion> pending;
    bool exists() const { return committed || pending; }
};

struct AuditEntry
{
    int userId = 0;
    QString method;
    std::int64_t bh = 0;
    QString before;   // JSON of the record before the change, empty when there was none
    QString after;    // JSON after the change, empty when it is gone
    QDateTime time;
};

// Which books a list covers; sclb 0 means every market.
struct ListScope
{
    std::vector<int> books;
    int sclb = 0;
};

// The storage behind the business methods. One Store is one connection and is used by one
// thread at a time; a StoreFactory opens them. Everything the methods need is expressed in
// the terms of the domain, so that another database can stand in for SQLite.
class Store
{
public:
    virtual ~Store() = default;

    // A write transaction takes the write lock at once, so that two writers never deadlock
    // on the upgrade.
    virtual void begin(bool write) = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;

    virtual void createSchema() = 0;
    virtual bool hasSchema() = 0;

    // Operators and sessions. Sessions are kept by the hash of their token.
    virtual std::optional<User> user(int id) = 0;
    virtual std::vector<User> users() = 0;
    virtual void putUser(const User &user) = 0;
    virtual void setPasswordHash(int id, const QString &hash) = 0;
    virtual void addSession(const QByteArray &tokenHash, int userId, std::int64_t expiresAt) = 0;
    // The user of a session that has not expired at `now`, and its expiry.
    virtual std::optional<std::pair<int, std::int64_t>> session(const QByteArray &tokenHash,
                                                                std::int64_t now) = 0;
    virtual void extendSession(const QByteArray &tokenHash, std::int64_t expiresAt) = 0;
    virtual void removeSession(const QByteArray &tokenHash) = 0;
    virtual void removeExpiredSessions(std::int64_t now) = 0;

    // Books and rights.
    virtual std::vector<Book> books() = 0;
    virtual void putBook(const Book &book) = 0;
    virtual std::map<int, int> grants(int userId) = 0;
    virtual void setGrant(int userId, int ztbh, int grant) = 0;
    // The grant for the form, or the user's default form grant (form "") when the form has none.
    virtual int formGrant(int userId, const QString &form) = 0;
    virtual void setFormGrant(int userId, const QString &form, int grant) = 0;

    // Dictionaries kept as tables ("证券类别", "交易市场").
    virtual std::vector<DictEntry> dictionary(const QString &name) = 0;
    virtual void addDictEntry(const QString &name, const DictEntry &entry) = 0;

    // Securities.
    virtual std::vector<Security> securities() = 0;
    virtual std::optional<Security> security(std::int64_t zqnm) = 0;
    virtual void putSecurity(const Security &security) = 0;

    // Settings.
    // The first of `count` new record numbers, reserved together (numbers are never reused).
    virtual std::int64_t newSettingIds(int count) = 0;
    std::int64_t newSettingId() { return newSettingIds(1); }
    virtual SettingRecord record(std::int64_t bh) = 0;
    // One row a setting: the pending values for an addition or a modification, the committed
    // values (kind 3) for a pending deletion, the committed values (kind 0) otherwise.
    virtual void listSettings(const ListScope &scope, const std::function<void(const SettingRow &)> &sink) = 0;
    // Every committed version and every pending addition or modification of the books.
    virtual void listVersions(const ListScope &scope, const std::function<void(const SettingRow &)> &sink) = 0;
    // The versions that count for the uniqueness rule of one book and security.
    virtual std::vector<SettingVersion> versionsOf(int ztbh, std::int64_t zqnm) = 0;
    virtual void putCommitted(const SettingVersion &version) = 0;   // insert or replace
    virtual void removeCommitted(std::int64_t bh) = 0;
    virtual void putPending(const SettingVersion &version) = 0;     // insert or replace
    virtual void removePending(std::int64_t bh) = 0;

    // System parameters, stored as given (enciphered ones at rest in their cipher text).
    virtual std::optional<QString> param(int fundId, const QString &code) = 0;
    virtual void setParam(int fundId, const QString &code, const QString &value) = 0;
    virtual std::vector<std::pair<QString, int>> encryptModes() = 0;
    virtual void setEncryptMode(const QString &code, int mode) = 0;

    virtual void addAudit(const AuditEntry &entry) = 0;
    virtual std::int64_t auditCount() = 0;
};

class StoreFactory
{
public:
    virtual ~StoreFactory() = default;
    virtual std::unique_ptr<Store> open() = 0;
};

// Commits on commit(), rolls back when left without it (an exception included).
class Transaction
{
public:
    Transaction(Store &store, bool write) : m_store(store) { m_store.begin(write); }
    ~Transaction()
    {
        if (!m_done) {
            try { m_store.rollback(); } catch (...) {}
        }
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit() { m_store.commit(); m_done = true; }

private:
    Store &m_store;
    bool m_done = false;
};

} // namespace divrin::server
