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

#include "contract/codes.h"

namespace divrin::server {

struct User
{
    int id = 0;
    QString name;
    QString passwordHash;   // argon2id string from libsodium, empty when no password is set
    bool enabled = true;    // a disabled operator cannot log in and has no session
    // The company directory's account this operator logs in with; such an operator has no
    // local password.
    QString directoryAccount;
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

// One version of a setting: the committed one (kind ChangeNone) or the pending change (added,
// modified, deleted). ztms 0 and a null date stand for the empty values.
struct SettingVersion
{
    std::int64_t bh = 0;
    int kind = ChangeNone;      // a ChangeKind, the stored l_xgbz
    int ztbh = 0;
    std::int64_t zqnm = 0;
    int sfzt = 0;
    int ztms = 0;
    QDate date;
    QString maker;
    QString fhr;
    QDateTime sjc;
    // The change number of a pending change (l_bbh), new for every pending change (never
    // reused, also not after a verify or an undo): the reviewer sends the one shown ("bbh"), so
    // that a change made meanwhile is not approved unseen. 0 for a committed version.
    std::int64_t bbh = 0;
};

// A candidate for the uniqueness rule of its book and security: its date (null unless it is
// reinvested on a date) and the record it replaces (0 for a new one).
struct UniquenessProbe
{
    int ztbh = 0;
    std::int64_t zqnm = 0;
    QDate date;
    std::int64_t self = 0;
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
    QString reason;   // the checker's reason of a return, empty otherwise
    int notifyUser = 0;   // the operator to be told of the change (the maker of a returned one), 0 none
    // The system user who ran an administration command (userId 0 then); empty for an
    // operator's call.
    QString actor;
};

// An audit row as it was stored, with its number (ascending in the order of writing).
struct AuditRecord
{
    std::int64_t id = 0;
    AuditEntry entry;
};

// A session as the store keeps it: the hash of its token, never the token.
struct SessionRecord
{
    QByteArray tokenHash;
    int userId = 0;
    std::int64_t createdAt = 0;     // seconds since the epoch; the absolute lifetime counts from here
    std::int64_t expiresAt = 0;     // the sliding expiry
    QString address;                // the client's address at login, empty in process
};

// What a call needs to know of its caller: the session, its operator (none when gone) and the
// operator's grants per book.
struct SessionOperator
{
    SessionRecord session;
    std::optional<User> user;
    std::map<int, int> grants;
};

// Failed logins under one throttling key ("user:1", "addr:127.0.0.1"): how many since the
// count began again, and when the last one was.
struct LoginFailures
{
    int count = 0;
    std::int64_t lastAt = 0;
};

// One line of the login audit.
struct LoginEvent
{
    std::int64_t time = 0;          // seconds since the epoch
    int userId = 0;                 // as the client gave it, also for an unknown operator
    QString address;
    QString event;                  // "login", "failed", "throttled", "logout", "revoked", "password",
                                    // "disabled"
    // Refused logins ("failed", "throttled") are counted per operator, address and window: the
    // row's time is the window's first refusal, and this how many there were in it.
    int count = 1;
};

// One row of a whole table, for copying a deployment between databases: every value in its
// text form (integers in decimal, dates yyyy-MM-dd, times yyyy-MM-ddTHH:mm:ss, blobs as their
// bytes), nullopt for NULL.
using TableRow = std::vector<std::optional<QByteArray>>;

struct TableShape
{
    QString name;
    std::vector<QString> columns;
};

// The schema this program writes and understands. A database of a newer one is refused, so
// that an older server never changes data whose rules it does not know.
// Version 1 is the first schema (files made before the version table); 2 added the sessions'
// creation time and address, login throttling and audit, the change numbers (bbh) of pending
// changes and the announcement of returned changes; 3 the chain of digests over the audit
// (audit_chain, vc_digest of audit_log and login_audit); 4 disabled
// operators, directory accounts and the system user of administration changes in the audit.
inline constexpr int kSchemaVersion = 4;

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

    // What a write transaction read for its checks holds until it ends, also against other
    // servers on the same database: SQLite takes the write lock of the file at once (so that
    // two writers never deadlock on the upgrade); PostgreSQL holds the record that record()
    // read, the book and security of versionsOf() and the books of listVersions().
    virtual void begin(bool write) = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;

    // The whole schema with its version row, inside the caller's write transaction.
    virtual void createSchema() = 0;
    virtual bool hasSchema() = 0;
    // Brings a schema made by an earlier version up to date; does nothing on a current one.
    virtual void upgradeSchema() = 0;
    // The version the database records, 0 without a schema.
    virtual int schemaVersion() = 0;
    // The storage's own consistency check of the whole database: the problems found, none
    // when it is sound. Runs beside a serving server.
    virtual std::vector<QString> integrityProblems() = 0;

    // Operators and sessions. Sessions are kept by the hash of their token.
    virtual std::optional<User> user(int id) = 0;
    virtual std::vector<User> users() = 0;
    // Insert or replace, every field.
    virtual void putUser(const User &user) = 0;
    virtual void setPasswordHash(int id, const QString &hash) = 0;
    virtual void addSession(const SessionRecord &session) = 0;
    // A session that has not expired at `now`.
    virtual std::optional<SessionRecord> session(const QByteArray &tokenHash, std::int64_t now) = 0;
    // The same with its operator and grants; a store whose reads cost a round trip each gives
    // them in one.
    virtual std::optional<SessionOperator> sessionOperator(const QByteArray &tokenHash, std::int64_t now)
    {
        std::optional<SessionRecord> found = session(tokenHash, now);
        if (!found)
            return std::nullopt;
        SessionOperator result{std::move(*found), user(found->userId), {}};
        if (result.user)
            result.grants = grants(result.user->id);
        return result;
    }
    virtual void extendSession(const QByteArray &tokenHash, std::int64_t expiresAt) = 0;
    virtual void removeSession(const QByteArray &tokenHash) = 0;
    virtual void removeExpiredSessions(std::int64_t now) = 0;
    // The sessions not expired at `now`, of one operator or (userId 0) of all, by operator and
    // then oldest first.
    virtual std::vector<SessionRecord> sessions(int userId, std::int64_t now) = 0;
    // Ends every session of the operator; gives how many there were.
    virtual int removeSessionsOf(int userId) = 0;
    // Keeps the operator's `keep` newest sessions and ends the others.
    virtual void trimSessions(int userId, int keep) = 0;

    // Login throttling, shared by every server on the database. The count is changed in one
    // statement, so that concurrent failures on several servers all count.
    virtual LoginFailures loginFailures(const QString &key) = 0;
    // One more failure at `now`; a count whose last failure lies before `forgetBefore` starts
    // again at 1. Gives the count after it.
    virtual LoginFailures addLoginFailure(const QString &key, std::int64_t now, std::int64_t forgetBefore) = 0;
    virtual void clearLoginFailures(const QString &key) = 0;
    virtual void addLoginEvent(const LoginEvent &event) = 0;
    // The newest `limit` events, newest first.
    virtual std::vector<LoginEvent> loginEvents(int limit) = 0;
    // The time of each operator's last successful login, for those who ever logged in.
    virtual std::map<int, std::int64_t> lastLogins() = 0;

    // Books and rights.
    virtual std::vector<Book> books() = 0;
    virtual void putBook(const Book &book) = 0;
    virtual std::map<int, int> grants(int userId) = 0;
    virtual void setGrant(int userId, int ztbh, int grant) = 0;
    virtual void removeGrant(int userId, int ztbh) = 0;
    // The grant for the form, or the user's default form grant (form "") when the form has none.
    virtual int formGrant(int userId, const QString &form) = 0;
    virtual void setFormGrant(int userId, const QString &form, int grant) = 0;
    virtual void removeFormGrant(int userId, const QString &form) = 0;

    // Dictionaries kept as tables ("证券类别", "交易市场").
    virtual std::vector<DictEntry> dictionary(const QString &name) = 0;
    virtual void addDictEntry(const QString &name, const DictEntry &entry) = 0;

    // Securities.
    virtual std::vector<Security> securities() = 0;
    virtual std::optional<Security> security(std::int64_t zqnm) = 0;
    virtual void putSecurity(const Security &security) = 0;   // insert or replace
    // Whether a committed or pending setting names the security.
    virtual bool securityInUse(std::int64_t zqnm) = 0;

    // Settings.
    // The first of `count` new record numbers, reserved together (numbers are never reused).
    virtual std::int64_t newSettingIds(int count) = 0;
    std::int64_t newSettingId() { return newSettingIds(1); }
    virtual SettingRecord record(std::int64_t bh) = 0;
    // One row a setting, as shownSetting (settingmerge.h) shows it.
    virtual void listSettings(const ListScope &scope, const std::function<void(const SettingRow &)> &sink) = 0;
    // Every committed version and every pending addition or modification of the books.
    // Both lists come in record order, merged by mergeSettingRows.
    virtual void listVersions(const ListScope &scope, const std::function<void(const SettingRow &)> &sink) = 0;
    // The versions that count for the uniqueness rule of one book and security.
    virtual std::vector<SettingVersion> versionsOf(int ztbh, std::int64_t zqnm) = 0;
    // Of the versions that count for the rule of the probe's book and security, leaving out
    // those of record `self`: at most one without reinvestment, one daily, one on the probe's
    // date and one on any date, found through an index of the pair, the kind and the date, so
    // that a write costs the same beside thousands of dated settings. The rule gives the same
    // answer over them as over every version of the pair.
    virtual std::vector<SettingVersion> uniquenessWitnesses(const UniquenessProbe &probe) = 0;
    virtual void putCommitted(const SettingVersion &version) = 0;   // insert or replace
    virtual void removeCommitted(std::int64_t bh) = 0;
    // Insert or replace. A bbh of 0 is given the next change number from a counter of the
    // database; gives the number stored.
    virtual std::int64_t putPending(const SettingVersion &version) = 0;
    virtual void removePending(std::int64_t bh) = 0;

    // System parameters, stored as given (enciphered ones at rest in their cipher text).
    virtual std::optional<QString> param(int fundId, const QString &code) = 0;
    virtual void setParam(int fundId, const QString &code, const QString &value) = 0;
    virtual std::vector<std::pair<QString, int>> encryptModes() = 0;
    virtual void setEncryptMode(const QString &code, int mode) = 0;

    virtual void addAudit(const AuditEntry &entry) = 0;
    virtual std::int64_t auditCount() = 0;
    // Every audit row of one record, oldest first.
    virtual std::vector<AuditRecord> auditOf(std::int64_t bh) = 0;
    // The audit rows that name the operator to be told and that were not yet announced to them,
    // oldest first; markAnnounced records that those up to `lastId` were.
    virtual std::vector<AuditRecord> unannounced(int userId) = 0;
    virtual void markAnnounced(int userId, std::int64_t lastId) = 0;
    // The audit rows of administration commands (those with an actor) from `since` on (every
    // one when it is not valid), oldest first.
    virtual std::vector<AuditRecord> adminAudit(const QDateTime &since) = 0;

    // Whole tables, for the copy between databases. tables() gives every table of the
    // deployment in the order of its creation, the store's own counters left out;
    // writeTable appends rows to a table the store made itself (names are checked against it).
    virtual std::vector<TableShape> tables() = 0;
    virtual void readTable(const TableShape &table, const std::function<void(const TableRow &)> &sink) = 0;
    virtual void writeTable(const TableShape &table, const std::vector<TableRow> &rows) = 0;
    // The database's counters by name, for the copy: "setting_ids" the last record number
    // given out, "pending_version" the last change number (bbh).
    virtual std::map<QString, std::int64_t> counters() = 0;
    virtual void setCounters(const std::map<QString, std::int64_t> &values) = 0;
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
