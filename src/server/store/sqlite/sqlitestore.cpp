/*
 * Keeps the server's data in one SQLite file: it makes and upgrades the schema, and turns rows
 * into the store's records and back. Each store object owns one connection, and its methods run
 * cached statements with bound values inside whatever transaction the caller has open. Settings
 * live in two tables that share the record number, committed and pending, which the lists read
 * side by side and merge in record order. Audit rows are chained by digests, so a row and the head
 * of its chain have to be written in one transaction.
 */
#include "sqlitestore.h"

#include <map>
#include <string>

#include "auditchain.h"
#include "settingmerge.h"
#include "sqlitedb.h"
#include "storechecks.h"
#include "storeerror.h"
#include "storetext.h"

namespace divrin::server {

namespace {

// The tables of a new database, made without IF NOT EXISTS, so that running this over a database
// that has them fails. l_bh ties a committed row to its pending change and, as primary key, allows
// one of each for a record. setting_ids is AUTOINCREMENT, so that a number once given does not
// come again when its row is gone.
const char *const kSchema = R"SQL(
CREATE TABLE users(l_userid INTEGER PRIMARY KEY, vc_name TEXT NOT NULL, vc_pwhash TEXT NOT NULL DEFAULT '',
  l_enabled INTEGER NOT NULL DEFAULT 1, vc_directory TEXT NOT NULL DEFAULT '');
CREATE TABLE books(l_ztbh INTEGER PRIMARY KEY, vc_name TEXT NOT NULL);
CREATE TABLE book_grants(l_userid INTEGER NOT NULL, l_ztbh INTEGER NOT NULL, l_grant INTEGER NOT NULL,
  PRIMARY KEY(l_userid, l_ztbh));
CREATE TABLE form_grants(l_userid INTEGER NOT NULL, vc_form TEXT NOT NULL, l_grant INTEGER NOT NULL,
  PRIMARY KEY(l_userid, vc_form));
CREATE TABLE dictionaries(vc_name TEXT NOT NULL, l_order INTEGER NOT NULL, vc_value TEXT, vc_text TEXT,
  PRIMARY KEY(vc_name, l_order));
CREATE TABLE securities(l_zqnm INTEGER PRIMARY KEY, vc_zqdm TEXT NOT NULL, vc_zqjc TEXT NOT NULL,
  l_zqlb INTEGER NOT NULL, l_sclb INTEGER NOT NULL, l_hblx INTEGER NOT NULL DEFAULT 0);
CREATE TABLE setting_ids(l_bh INTEGER PRIMARY KEY AUTOINCREMENT);
CREATE TABLE divrin_set(l_bh INTEGER PRIMARY KEY, l_ztbh INTEGER NOT NULL, l_zqnm INTEGER NOT NULL,
  l_sfzt INTEGER NOT NULL, l_ztms INTEGER, d_date TEXT, vc_maker TEXT, vc_fhr TEXT, d_sjc TEXT);
CREATE INDEX divrin_set_book ON divrin_set(l_ztbh, l_zqnm);
CREATE TABLE divrin_pending(l_bh INTEGER PRIMARY KEY, l_xgbz INTEGER NOT NULL, l_ztbh INTEGER NOT NULL,
  l_zqnm INTEGER NOT NULL, l_sfzt INTEGER NOT NULL, l_ztms INTEGER, d_date TEXT, vc_maker TEXT, d_sjc TEXT,
  l_bbh INTEGER NOT NULL DEFAULT 0);
CREATE INDEX divrin_pending_book ON divrin_pending(l_ztbh, l_zqnm);
CREATE TABLE sys_params(l_fundid INTEGER NOT NULL, vc_csdm TEXT NOT NULL COLLATE NOCASE, vc_csz TEXT,
  PRIMARY KEY(l_fundid, vc_csdm));
CREATE TABLE param_encrypt(vc_csdm TEXT PRIMARY KEY COLLATE NOCASE, l_jmfs INTEGER NOT NULL);
CREATE TABLE audit_log(l_id INTEGER PRIMARY KEY AUTOINCREMENT, d_time TEXT NOT NULL, l_userid INTEGER NOT NULL,
  vc_method TEXT NOT NULL, l_bh INTEGER, vc_before TEXT, vc_after TEXT, vc_reason TEXT, l_notify INTEGER, vc_digest TEXT,
  vc_actor TEXT);
CREATE INDEX audit_log_notify ON audit_log(l_notify) WHERE l_notify IS NOT NULL;
)SQL";

// Tables that came after the first schema; also made on an upgrade of an older file.
const char *const kLaterTables = R"SQL(
CREATE TABLE IF NOT EXISTS sessions(vc_tokenhash BLOB PRIMARY KEY, l_userid INTEGER NOT NULL,
  l_expires INTEGER NOT NULL, l_created INTEGER NOT NULL DEFAULT 0, vc_address TEXT NOT NULL DEFAULT '');
CREATE INDEX IF NOT EXISTS sessions_user ON sessions(l_userid, l_created);
CREATE TABLE IF NOT EXISTS login_failures(vc_key TEXT PRIMARY KEY, l_count INTEGER NOT NULL, l_last INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS login_audit(l_id INTEGER PRIMARY KEY AUTOINCREMENT, l_time INTEGER NOT NULL,
  l_userid INTEGER NOT NULL, vc_address TEXT NOT NULL, vc_event TEXT NOT NULL, l_count INTEGER NOT NULL DEFAULT 1,
  vc_digest TEXT);
CREATE TABLE IF NOT EXISTS audit_chain(vc_table TEXT PRIMARY KEY, vc_digest TEXT NOT NULL, l_rows INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS counters(vc_name TEXT PRIMARY KEY, l_value INTEGER NOT NULL);
INSERT OR IGNORE INTO counters(vc_name, l_value) VALUES('pending_version', 0);
CREATE TABLE IF NOT EXISTS schema_version(l_version INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS audit_announced(l_userid INTEGER PRIMARY KEY, l_last INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS audit_log_bh ON audit_log(l_bh);
CREATE INDEX IF NOT EXISTS divrin_set_rule ON divrin_set(l_ztbh, l_zqnm, l_sfzt, l_ztms, d_date);
CREATE INDEX IF NOT EXISTS divrin_pending_rule ON divrin_pending(l_ztbh, l_zqnm, l_sfzt, l_ztms, d_date);
)SQL";

const char *const kUserSelect = "SELECT l_userid, vc_name, vc_pwhash, l_enabled, vc_directory FROM users ";

const char *const kAuditSelect =
    "SELECT l_id, d_time, l_userid, vc_method, l_bh, vc_before, vc_after, vc_reason, l_notify, vc_actor FROM audit_log ";

QDate dateColumn(const Statement &s, int column)
{
    int length = 0;
    const char *p = s.rawText(column, &length);
    return parseDate(p, length);
}

QDateTime dateTimeColumn(const Statement &s, int column)
{
    int length = 0;
    const char *p = s.rawText(column, &length);
    return parseDateTime(p, length);
}

// Placeholders for a list of books; the values themselves are bound.
std::string placeholders(std::size_t count)
{
    // A count of 3 gives ?,?,?. The count shapes the SQL text, so each length of list has its own
    // entry in the statement cache.
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += i ? ",?" : "?";
    return text;
}

QString cachedText(TextCache &cache, const Statement &s, int column)
{
    int length = 0;
    const char *p = s.rawText(column, &length);
    return cache.text(p, length);
}

// Columns of a version: l_bh, kind, l_ztbh, l_zqnm, l_sfzt, l_ztms, d_date, vc_maker, vc_fhr, d_sjc.
SettingVersion readVersion(const Statement &s, int first = 0, TextCache *cache = nullptr)
{
    // The column numbers count from `first`, so each SELECT read here must keep the ten columns in
    // that order, with 0 or NULL in place of a column its table lacks. The change number is not
    // among them: callers that need bbh set it themselves.
    SettingVersion v;
    v.bh = s.integer(first);
    v.kind = int(s.integer(first + 1));
    v.ztbh = int(s.integer(first + 2));
    v.zqnm = s.integer(first + 3);
    v.sfzt = int(s.integer(first + 4));
    v.ztms = s.isNull(first + 5) ? 0 : int(s.integer(first + 5));
    v.date = dateColumn(s, first + 6);
    v.maker = cache ? cachedText(*cache, s, first + 7) : s.text(first + 7);
    v.fhr = cache ? cachedText(*cache, s, first + 8) : s.text(first + 8);
    v.sjc = dateTimeColumn(s, first + 9);
    return v;
}

// Fills six parameters from `first` on, ending with the maker. Record number, kind, vc_fhr and
// time stay with the caller, as the two tables place them differently. With first = 2 the maker is
// at 7 and putCommitted goes on at 8; with first = 3 putPending goes on at 9.
void bindVersion(Statement &s, const SettingVersion &v, int first)
{
    s.bind(first, v.ztbh).bind(first + 1, v.zqnm).bind(first + 2, v.sfzt);
    if (v.ztms)
        s.bind(first + 3, v.ztms);
    else
        s.bindNull(first + 3);
    // An undated version must hold NULL, since uniquenessWitnesses finds dated ones by IS NOT
    // NULL.
    if (v.date.isValid())
        s.bind(first + 4, dateText(v.date));
    else
        s.bindNull(first + 4);
    s.bind(first + 5, v.maker);
}

// The committed rows of the books, in record order. The book filter is kept off the index
// ("+"), so that SQLite scans in record order instead of sorting what the index gives.
const char *const kCommittedRows = R"SQL(
SELECT s.l_bh, 0, s.l_ztbh, s.l_zqnm, s.l_sfzt, s.l_ztms, s.d_date, s.vc_maker, s.vc_fhr, s.d_sjc,
       z.vc_zqdm, z.vc_zqjc, z.l_zqlb, z.l_sclb, 0
  FROM divrin_set s LEFT JOIN securities z ON z.l_zqnm = s.l_zqnm
 WHERE +s.l_ztbh IN (%BOOKS%) %MARKET% ORDER BY s.l_bh
)SQL";

// The pending changes of the books and those of committed settings of the books, in record
// order: what SettingMerge needs of them for a list of those books.
const char *const kPendingRows = R"SQL(
SELECT p.l_bh, p.l_xgbz, p.l_ztbh, p.l_zqnm, p.l_sfzt, p.l_ztms, p.d_date, p.vc_maker, NULL, p.d_sjc,
       z.vc_zqdm, z.vc_zqjc, z.l_zqlb, z.l_sclb, p.l_bbh
  FROM divrin_pending p LEFT JOIN securities z ON z.l_zqnm = p.l_zqnm
 WHERE p.l_ztbh IN (%BOOKS%)
    OR EXISTS (SELECT 1 FROM divrin_set s WHERE s.l_bh = p.l_bh AND s.l_ztbh IN (%BOOKS%))
 ORDER BY p.l_bh
)SQL";

void replaceAll(std::string &text, const std::string &from, const std::string &to)
{
    // The search goes on behind the inserted text, so that a replacement containing the searched
    // text still ends: a quote doubled to two quotes is not doubled again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The Store over one SQLite connection. A reading method holds its statement as a local, which is
// reset on return. As the cache shares one cursor for each SQL text, a sink must not start the
// same query again on the same store while it is being fed.
class SqliteStore final : public Store
{
public:
    SqliteStore(const QString &path, int busyTimeoutMs, bool create) : m_db(path, busyTimeoutMs, create) {}

    // BEGIN IMMEDIATE takes the write lock at the start, so a busy database shows here, after the
    // wait of the busy timeout, and not halfway through, when a read would have to turn into a
    // write.
    void begin(bool write) override { m_db.exec(write ? "BEGIN IMMEDIATE" : "BEGIN"); }
    void commit() override { m_db.exec("COMMIT"); }
    void rollback() override { m_db.exec("ROLLBACK"); }

    void createSchema() override
    {
        // The order matters: kLaterTables puts indexes on tables of kSchema. No transaction is
        // opened here, so the steps are one unit only inside the caller's.
        m_db.exec(kSchema);
        m_db.exec(kLaterTables);
        recordVersion();
    }

    // Brings an older file up to date, with one commit after the last step. The steps test for
    // what they add, or use IF NOT EXISTS, so a second run over a finished file changes nothing.
    // It must not be called with a transaction open, as SQLite does not nest BEGIN.
    void upgradeSchema() override
    {
        Transaction tx(*this, true);
        if (m_db.hasTable("sessions") && !m_db.hasColumn("sessions", "l_created")) {
            // Sessions of the older form have no creation time: they end here, as their
            // absolute lifetime cannot be known.
            m_db.exec("DROP TABLE sessions");
        }
        // Runs after the old sessions table is gone: IF NOT EXISTS would keep that table, and the
        // index made here names l_created, which the older form lacks.
        m_db.exec(kLaterTables);
        if (!m_db.hasColumn("divrin_pending", "l_bbh")) {
            // Changes from before the numbering take their record number as change number, and the
            // counter moves to the highest of them. With pending records 12 and 40 the counter
            // becomes 40 and the next change gets 41; with none it becomes 0.
            m_db.exec("ALTER TABLE divrin_pending ADD COLUMN l_bbh INTEGER NOT NULL DEFAULT 0;"
                      "UPDATE divrin_pending SET l_bbh = l_bh;"
                      "UPDATE counters SET l_value = (SELECT COALESCE(MAX(l_bbh), 0) FROM divrin_pending)"
                      " WHERE vc_name = 'pending_version'");
        }
        if (!m_db.hasColumn("audit_log", "l_notify")) {
            m_db.exec("ALTER TABLE audit_log ADD COLUMN vc_reason TEXT;"
                      "ALTER TABLE audit_log ADD COLUMN l_notify INTEGER;");
        }
        m_db.exec("CREATE INDEX IF NOT EXISTS audit_log_notify ON audit_log(l_notify) WHERE l_notify IS NOT NULL");
        if (!m_db.hasColumn("login_audit", "l_count"))
            m_db.exec("ALTER TABLE login_audit ADD COLUMN l_count INTEGER NOT NULL DEFAULT 1");
        if (!m_db.hasColumn("users", "l_enabled")) {
            m_db.exec("ALTER TABLE users ADD COLUMN l_enabled INTEGER NOT NULL DEFAULT 1;"
                      "ALTER TABLE users ADD COLUMN vc_directory TEXT NOT NULL DEFAULT '';");
        }
        // Before a chain is made over the rows: it covers the system user of administration rows.
        if (!m_db.hasColumn("audit_log", "vc_actor"))
            m_db.exec("ALTER TABLE audit_log ADD COLUMN vc_actor TEXT");
        for (const ChainedTable &table : chainedTables()) {
            if (!m_db.hasColumn(table.name, "vc_digest"))
                chainExisting(table);
        }
        // kLaterTables has made the version table by now, so a file that had none reads as 0 here:
        // MAX over no rows gives NULL. A file with a higher number keeps it.
        if (schemaVersion() < kSchemaVersion)
            recordVersion();
        tx.commit();
    }

    // Files made before the version table have the first schema.
    int schemaVersion() override
    {
        if (!m_db.hasTable("schema_version"))
            return hasSchema() ? 1 : 0;
        auto s = m_db.prepare("SELECT MAX(l_version) FROM schema_version");
        return s.step() ? int(s.integer(0)) : 0;
    }

    bool hasSchema() override
    {
        auto s = m_db.prepare("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'divrin_set'");
        return s.step() && s.integer(0) > 0;
    }

    // First comes SQLite's own check of the file, then the rules across the tables. The rules run
    // only when the first check found nothing, as counts over damaged pages would tell little. A
    // StoreError from a rule's query goes to the caller.
    std::vector<QString> integrityProblems() override
    {
        std::vector<QString> problems;
        try {
            auto s = m_db.prepare("PRAGMA integrity_check");
            while (s.step()) {
                const QString line = s.text(0);
                if (line != QLatin1String("ok"))
                    problems.push_back(line);
            }
        } catch (const StoreError &e) {
            // A page too damaged to walk ends the check itself.
            problems.push_back(QString::fromStdString(e.what()));
        }
        if (!problems.empty())
            return problems;
        for (const ConsistencyRule &rule : consistencyRules()) {
            auto s = m_db.prepare(rule.countSql);
            const std::int64_t count = s.step() ? s.integer(0) : 0;
            if (count > 0)
                problems.push_back(consistencyProblem(rule, count));
        }
        return problems;
    }

    std::optional<User> user(int id) override
    {
        auto s = m_db.prepare(std::string(kUserSelect) + "WHERE l_userid = ?");
        s.bind(1, id);
        if (!s.step())
            return std::nullopt;
        return readUser(s);
    }

    std::vector<User> users() override
    {
        std::vector<User> result;
        auto s = m_db.prepare(std::string(kUserSelect) + "ORDER BY l_userid");
        while (s.step())
            result.push_back(readUser(s));
        return result;
    }

    void putUser(const User &user) override
    {
        m_db.prepare("INSERT OR REPLACE INTO users(l_userid, vc_name, vc_pwhash, l_enabled, vc_directory)"
                     " VALUES(?, ?, ?, ?, ?)")
            .bind(1, user.id).bind(2, user.name).bind(3, user.passwordHash).bind(4, user.enabled ? 1 : 0)
            .bind(5, user.directoryAccount).run();
    }

    void setPasswordHash(int id, const QString &hash) override
    {
        m_db.prepare("UPDATE users SET vc_pwhash = ? WHERE l_userid = ?").bind(1, hash).bind(2, id).run();
    }

    void addSession(const SessionRecord &r) override
    {
        m_db.prepare("INSERT INTO sessions(vc_tokenhash, l_userid, l_expires, l_created, vc_address) VALUES(?, ?, ?, ?, ?)")
            .bind(1, r.tokenHash).bind(2, r.userId).bind(3, r.expiresAt).bind(4, r.createdAt).bind(5, r.address).run();
    }

    // The expiry is part of the query, so a session is over at the very moment it names: with
    // l_expires 100 it is found at now = 99 and not at 100. removeExpiredSessions uses the
    // opposite test, so it deletes just what this no longer finds.
    std::optional<SessionRecord> session(const QByteArray &tokenHash, std::int64_t now) override
    {
        auto s = m_db.prepare("SELECT vc_tokenhash, l_userid, l_created, l_expires, vc_address FROM sessions"
                              " WHERE vc_tokenhash = ? AND l_expires > ?");
        s.bind(1, tokenHash).bind(2, now);
        if (!s.step())
            return std::nullopt;
        return readSession(s);
    }

    void extendSession(const QByteArray &tokenHash, std::int64_t expiresAt) override
    {
        m_db.prepare("UPDATE sessions SET l_expires = ? WHERE vc_tokenhash = ?").bind(1, expiresAt).bind(2, tokenHash).run();
    }

    void removeSession(const QByteArray &tokenHash) override
    {
        m_db.prepare("DELETE FROM sessions WHERE vc_tokenhash = ?").bind(1, tokenHash).run();
    }

    void removeExpiredSessions(std::int64_t now) override
    {
        m_db.prepare("DELETE FROM sessions WHERE l_expires <= ?").bind(1, now).run();
    }

    std::vector<SessionRecord> sessions(int userId, std::int64_t now) override
    {
        std::vector<SessionRecord> result;
        // userId 0 stands for all users, since ?2 = 0 then makes the second condition true for
        // each row. The rowid settles the order of sessions created at the same time.
        auto s = m_db.prepare("SELECT vc_tokenhash, l_userid, l_created, l_expires, vc_address FROM sessions"
                              " WHERE l_expires > ?1 AND (?2 = 0 OR l_userid = ?2) ORDER BY l_userid, l_created, rowid");
        s.bind(1, now).bind(2, userId);
        while (s.step())
            result.push_back(readSession(s));
        return result;
    }

    int removeSessionsOf(int userId) override
    {
        m_db.prepare("DELETE FROM sessions WHERE l_userid = ?").bind(1, userId).run();
        // Read right after the delete, since changes() tells of the last statement that changed
        // rows on this connection.
        return m_db.changes();
    }

    // Keeps the `keep` newest sessions of the user, expired ones counted too, and deletes the
    // rest. Of equal creation times the higher rowid stays. With creation times 10, 20, 30 and
    // keep = 2 the session of 10 goes; keep = 0 deletes them all.
    void trimSessions(int userId, int keep) override
    {
        m_db.prepare("DELETE FROM sessions WHERE l_userid = ?1 AND rowid NOT IN (SELECT rowid FROM sessions"
                     " WHERE l_userid = ?1 ORDER BY l_created DESC, rowid DESC LIMIT ?2)")
            .bind(1, userId).bind(2, keep).run();
    }

    LoginFailures loginFailures(const QString &key) override
    {
        auto s = m_db.prepare("SELECT l_count, l_last FROM login_failures WHERE vc_key = ?");
        s.bind(1, key);
        if (!s.step())
            return {};
        return LoginFailures{int(s.integer(0)), s.integer(1)};
    }

    LoginFailures addLoginFailure(const QString &key, std::int64_t now, std::int64_t forgetBefore) override
    {
        // One statement inserts or counts on, so two requests at once cannot both read the same
        // old count. The right-hand sides see the row as it was, so l_last in the CASE is the
        // previous failure. With a count of 4 and l_last 100, forgetBefore 50 gives 5, while
        // forgetBefore 150 starts again at 1.
        auto s = m_db.prepare("INSERT INTO login_failures(vc_key, l_count, l_last) VALUES(?1, 1, ?2)"
                              " ON CONFLICT(vc_key) DO UPDATE SET"
                              " l_count = CASE WHEN l_last < ?3 THEN 1 ELSE l_count + 1 END, l_last = ?2"
                              " RETURNING l_count, l_last");
        s.bind(1, key).bind(2, now).bind(3, forgetBefore);
        if (!s.step())
            throw StoreError("no row for a login failure");
        return LoginFailures{int(s.integer(0)), s.integer(1)};
    }

    void clearLoginFailures(const QString &key) override
    {
        m_db.prepare("DELETE FROM login_failures WHERE vc_key = ?").bind(1, key).run();
    }

    void addLoginEvent(const LoginEvent &e) override
    {
        // Without an open transaction the method opens one and calls itself; the inner call finds
        // autocommit off and goes on to the insert. With one open, row and chain belong to the
        // caller's transaction and are undone with it. addAudit works the same way.
        if (m_db.autocommit()) {
            // The row and the chain's head move together.
            Transaction tx(*this, true);
            addLoginEvent(e);
            tx.commit();
            return;
        }
        const QByteArray digest = chained("login_audit", chainValues(e));
        m_db.prepare("INSERT INTO login_audit(l_time, l_userid, vc_address, vc_event, l_count, vc_digest)"
                     " VALUES(?, ?, ?, ?, ?, ?)")
            .bind(1, e.time).bind(2, e.userId).bind(3, e.address).bind(4, e.event).bind(5, e.count)
            .bind(6, QString::fromLatin1(digest)).run();
    }

    std::vector<LoginEvent> loginEvents(int limit) override
    {
        std::vector<LoginEvent> result;
        auto s = m_db.prepare("SELECT l_time, l_userid, vc_address, vc_event, l_count FROM login_audit"
                              " ORDER BY l_id DESC LIMIT ?");
        s.bind(1, limit);
        while (s.step())
            result.push_back(LoginEvent{s.integer(0), int(s.integer(1)), s.text(2), s.text(3), int(s.integer(4))});
        return result;
    }

    std::map<int, std::int64_t> lastLogins() override
    {
        std::map<int, std::int64_t> result;
        auto s = m_db.prepare("SELECT l_userid, MAX(l_time) FROM login_audit WHERE vc_event = 'login' GROUP BY l_userid");
        while (s.step())
            result[int(s.integer(0))] = s.integer(1);
        return result;
    }

    std::vector<Book> books() override
    {
        std::vector<Book> result;
        auto s = m_db.prepare("SELECT l_ztbh, vc_name FROM books ORDER BY l_ztbh");
        while (s.step())
            result.push_back(Book{int(s.integer(0)), s.text(1)});
        return result;
    }

    void putBook(const Book &book) override
    {
        m_db.prepare("INSERT OR REPLACE INTO books(l_ztbh, vc_name) VALUES(?, ?)").bind(1, book.ztbh).bind(2, book.name).run();
    }

    std::map<int, int> grants(int userId) override
    {
        std::map<int, int> result;
        // The join leaves out grants on books that do not exist, so a grant set before its book
        // counts once putBook adds the book.
        auto s = m_db.prepare("SELECT g.l_ztbh, g.l_grant FROM book_grants g JOIN books b ON b.l_ztbh = g.l_ztbh"
                              " WHERE g.l_userid = ? ORDER BY g.l_ztbh");
        s.bind(1, userId);
        while (s.step())
            result[int(s.integer(0))] = int(s.integer(1));
        return result;
    }

    void setGrant(int userId, int ztbh, int grant) override
    {
        m_db.prepare("INSERT OR REPLACE INTO book_grants(l_userid, l_ztbh, l_grant) VALUES(?, ?, ?)")
            .bind(1, userId).bind(2, ztbh).bind(3, grant).run();
    }

    void removeGrant(int userId, int ztbh) override
    {
        m_db.prepare("DELETE FROM book_grants WHERE l_userid = ? AND l_ztbh = ?").bind(1, userId).bind(2, ztbh).run();
    }

    int formGrant(int userId, const QString &form) override
    {
        // Two names can match, and the one that sorts last decides alone; the grants are not
        // combined. Without a row the grant is 0.
        auto s = m_db.prepare("SELECT l_grant FROM form_grants WHERE l_userid = ? AND vc_form IN (?, '')"
                              " ORDER BY vc_form DESC LIMIT 1");
        s.bind(1, userId).bind(2, form);
        return s.step() ? int(s.integer(0)) : 0;
    }

    void setFormGrant(int userId, const QString &form, int grant) override
    {
        m_db.prepare("INSERT OR REPLACE INTO form_grants(l_userid, vc_form, l_grant) VALUES(?, ?, ?)")
            .bind(1, userId).bind(2, form).bind(3, grant).run();
    }

    void removeFormGrant(int userId, const QString &form) override
    {
        m_db.prepare("DELETE FROM form_grants WHERE l_userid = ? AND vc_form = ?").bind(1, userId).bind(2, form).run();
    }

    std::vector<DictEntry> dictionary(const QString &name) override
    {
        std::vector<DictEntry> result;
        auto s = m_db.prepare("SELECT vc_value, vc_text FROM dictionaries WHERE vc_name = ? ORDER BY l_order");
        s.bind(1, name);
        while (s.step())
            result.push_back(DictEntry{s.text(0), s.text(1)});
        return result;
    }

    void addDictEntry(const QString &name, const DictEntry &entry) override
    {
        // The new entry's l_order is the number of entries the name has so far: the first gets 0,
        // the fourth 3. This needs orders that run from 0 without gaps, or the number may be taken
        // and the primary key refuses the row.
        m_db.prepare("INSERT INTO dictionaries(vc_name, l_order, vc_value, vc_text)"
                     " VALUES(?1, (SELECT COUNT(*) FROM dictionaries WHERE vc_name = ?1), ?2, ?3)")
            .bind(1, name).bind(2, entry.value).bind(3, entry.text).run();
    }

    std::vector<Security> securities() override
    {
        std::vector<Security> result;
        auto s = m_db.prepare("SELECT l_zqnm, vc_zqdm, vc_zqjc, l_zqlb, l_sclb, l_hblx FROM securities ORDER BY vc_zqdm, l_zqnm");
        while (s.step())
            result.push_back(readSecurity(s));
        return result;
    }

    std::optional<Security> security(std::int64_t zqnm) override
    {
        auto s = m_db.prepare("SELECT l_zqnm, vc_zqdm, vc_zqjc, l_zqlb, l_sclb, l_hblx FROM securities WHERE l_zqnm = ?");
        s.bind(1, zqnm);
        if (!s.step())
            return std::nullopt;
        return readSecurity(s);
    }

    void putSecurity(const Security &z) override
    {
        m_db.prepare("INSERT OR REPLACE INTO securities(l_zqnm, vc_zqdm, vc_zqjc, l_zqlb, l_sclb, l_hblx)"
                     " VALUES(?, ?, ?, ?, ?, ?)")
            .bind(1, z.zqnm).bind(2, z.zqdm).bind(3, z.zqjc).bind(4, z.zqlb).bind(5, z.sclb).bind(6, z.hblx).run();
    }

    bool securityInUse(std::int64_t zqnm) override
    {
        // Pending changes of each kind count, deletions too, and a security may be used by a
        // pending addition alone, so both tables are asked.
        auto s = m_db.prepare("SELECT EXISTS(SELECT 1 FROM divrin_set WHERE l_zqnm = ?1)"
                              " OR EXISTS(SELECT 1 FROM divrin_pending WHERE l_zqnm = ?1)");
        s.bind(1, zqnm);
        return s.step() && s.integer(0) != 0;
    }

    // Reserves `count` numbers in a row and gives the first. One insert takes a number, and the
    // AUTOINCREMENT sequence is then moved past the others: with seq at 10 and count 5 the insert
    // gives 11, seq goes to 15, and the next call starts at 16. The two statements are one step
    // only inside the caller's write transaction. A count below 1 still takes one number.
    std::int64_t newSettingIds(int count) override
    {
        m_db.prepare("INSERT INTO setting_ids DEFAULT VALUES").run();
        const std::int64_t first = m_db.lastInsertId();
        if (count > 1)
            m_db.prepare("UPDATE sqlite_sequence SET seq = seq + ? WHERE name = 'setting_ids'").bind(1, count - 1).run();
        return first;
    }

    // Asks both tables by the same number, as a record may have a committed version, a pending one
    // or both. An unknown number is no error: it gives a record with neither.
    SettingRecord record(std::int64_t bh) override
    {
        SettingRecord r;
        auto c = m_db.prepare("SELECT l_bh, 0, l_ztbh, l_zqnm, l_sfzt, l_ztms, d_date, vc_maker, vc_fhr, d_sjc"
                              " FROM divrin_set WHERE l_bh = ?");
        c.bind(1, bh);
        if (c.step())
            r.committed = readVersion(c);
        auto p = m_db.prepare("SELECT l_bh, l_xgbz, l_ztbh, l_zqnm, l_sfzt, l_ztms, d_date, vc_maker, NULL, d_sjc, l_bbh"
                              " FROM divrin_pending WHERE l_bh = ?");
        p.bind(1, bh);
        if (p.step()) {
            r.pending = readVersion(p);
            r.pending->bbh = p.integer(10);
        }
        return r;
    }

    void listSettings(const ListScope &scope, const std::function<void(const SettingRow &)> &sink) override
    {
        list(SettingList::Shown, scope, sink);
    }

    void listVersions(const ListScope &scope, const std::function<void(const SettingRow &)> &sink) override
    {
        list(SettingList::Versions, scope, sink);
    }

    // Gives the committed versions first and then the pending ones that are versions of their own,
    // so a record with a pending modification can come twice, once with each set of values. The
    // rows come in no promised order, and the change number is not read.
    std::vector<SettingVersion> versionsOf(int ztbh, std::int64_t zqnm) override
    {
        std::vector<SettingVersion> result;
        auto c = m_db.prepare("SELECT l_bh, 0, l_ztbh, l_zqnm, l_sfzt, l_ztms, d_date, vc_maker, vc_fhr, d_sjc"
                              " FROM divrin_set WHERE l_ztbh = ?1 AND l_zqnm = ?2");
        c.bind(1, ztbh).bind(2, zqnm);
        while (c.step())
            result.push_back(readVersion(c));
        auto p = m_db.prepare("SELECT l_bh, l_xgbz, l_ztbh, l_zqnm, l_sfzt, l_ztms, d_date, vc_maker, NULL, d_sjc"
                              " FROM divrin_pending WHERE l_ztbh = ?1 AND l_zqnm = ?2");
        p.bind(1, ztbh).bind(2, zqnm);
        while (p.step()) {
            const SettingVersion v = readVersion(p);
            if (isOwnVersion(v))
                result.push_back(v);
        }
        return result;
    }

    std::vector<SettingVersion> uniquenessWitnesses(const UniquenessProbe &probe) override
    {
        // One seek in the rule's index a kind and table; pending deletions are no versions.
        static const std::string kOwnVersion = " AND l_xgbz IN (" + std::to_string(ChangeAdded) + ", "
                                               + std::to_string(ChangeModified) + ")";
        // A valid date looks for a version of that very date, an invalid one for any dated
        // version. Only the first form has a ?4.
        const char *const dated = probe.date.isValid() ? "l_sfzt = 1 AND l_ztms = 2 AND d_date = ?4"
                                                       : "l_sfzt = 1 AND l_ztms = 2 AND d_date IS NOT NULL";
        std::vector<SettingVersion> result;
        // Three kinds in two tables give six queries, each with LIMIT 1, so at most six versions
        // come back, however many settings the security has. The probe's own record is left out by
        // l_bh <> ?3, so that a record does not stand against itself.
        for (const char *kind : {"l_sfzt = 0", "l_sfzt = 1 AND l_ztms = 1", dated}) {
            for (const bool pending : {false, true}) {
                const std::string sql = std::string(pending ? "SELECT l_bh, l_xgbz, l_ztbh, l_zqnm, l_sfzt, l_ztms, d_date,"
                                                              " vc_maker, NULL, d_sjc FROM divrin_pending"
                                                            : "SELECT l_bh, 0, l_ztbh, l_zqnm, l_sfzt, l_ztms, d_date,"
                                                              " vc_maker, vc_fhr, d_sjc FROM divrin_set")
                                        + " WHERE l_ztbh = ?1 AND l_zqnm = ?2 AND l_bh <> ?3 AND " + kind
                                        + (pending ? kOwnVersion : "") + " LIMIT 1";
                auto s = m_db.prepare(sql);
                s.bind(1, probe.ztbh).bind(2, probe.zqnm).bind(3, probe.self);
                // The pointers are compared, not the texts, which works because the loop goes over
                // a copy of the pointer `dated`. Binding ?4 where the SQL lacks it would fail as
                // out of range.
                if (kind == dated && probe.date.isValid())
                    s.bind(4, dateText(probe.date));
                if (s.step())
                    result.push_back(readVersion(s));
            }
        }
        return result;
    }

    // Writes the committed table alone: a pending change of the same record stays until
    // removePending is called.
    void putCommitted(const SettingVersion &v) override
    {
        auto s = m_db.prepare("INSERT OR REPLACE INTO divrin_set(l_bh, l_ztbh, l_zqnm, l_sfzt, l_ztms, d_date,"
                              " vc_maker, vc_fhr, d_sjc) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)");
        s.bind(1, v.bh);
        bindVersion(s, v, 2);
        if (v.fhr.isEmpty())
            s.bindNull(8);
        else
            s.bind(8, v.fhr);
        s.bind(9, dateTimeText(v.sjc));
        s.run();
    }

    void removeCommitted(std::int64_t bh) override
    {
        m_db.prepare("DELETE FROM divrin_set WHERE l_bh = ?").bind(1, bh).run();
    }

    // Writes the record's one pending change, replacing an earlier one, and returns its change
    // number. bbh 0 asks for a new number: with the counter at 7 it goes to 8, and the change gets
    // 8. Another value is kept, so that a change can be written back under the number it had.
    std::int64_t putPending(const SettingVersion &v) override
    {
        std::int64_t bbh = v.bbh;
        if (bbh == 0) {
            // Counting up and reading in one statement keeps two writers from getting the same
            // number. Removing a change does not lower the counter, so its number does not pass to
            // a later change.
            auto next = m_db.prepare("UPDATE counters SET l_value = l_value + 1 WHERE vc_name = 'pending_version'"
                                     " RETURNING l_value");
            if (!next.step())
                throw StoreError("the pending-change counter is missing");
            bbh = next.integer(0);
        }
        auto s = m_db.prepare("INSERT OR REPLACE INTO divrin_pending(l_bh, l_xgbz, l_ztbh, l_zqnm, l_sfzt, l_ztms,"
                              " d_date, vc_maker, d_sjc, l_bbh) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        s.bind(1, v.bh).bind(2, v.kind);
        bindVersion(s, v, 3);
        s.bind(9, dateTimeText(v.sjc)).bind(10, bbh);
        s.run();
        return bbh;
    }

    void removePending(std::int64_t bh) override
    {
        m_db.prepare("DELETE FROM divrin_pending WHERE l_bh = ?").bind(1, bh).run();
    }

    std::optional<QString> param(int fundId, const QString &code) override
    {
        // Codes match without regard to ASCII case, as vc_csdm is declared NOCASE. nullopt means
        // that there is no row; a row with a NULL value gives an empty text.
        auto s = m_db.prepare("SELECT vc_csz FROM sys_params WHERE l_fundid = ? AND vc_csdm = ?");
        s.bind(1, fundId).bind(2, code);
        if (!s.step())
            return std::nullopt;
        return s.text(0);
    }

    void setParam(int fundId, const QString &code, const QString &value) override
    {
        m_db.prepare("INSERT OR REPLACE INTO sys_params(l_fundid, vc_csdm, vc_csz) VALUES(?, ?, ?)")
            .bind(1, fundId).bind(2, code).bind(3, value).run();
    }

    std::vector<std::pair<QString, int>> encryptModes() override
    {
        std::vector<std::pair<QString, int>> result;
        auto s = m_db.prepare("SELECT vc_csdm, l_jmfs FROM param_encrypt ORDER BY vc_csdm");
        while (s.step())
            result.emplace_back(s.text(0), int(s.integer(1)));
        return result;
    }

    void setEncryptMode(const QString &code, int mode) override
    {
        m_db.prepare("INSERT OR REPLACE INTO param_encrypt(vc_csdm, l_jmfs) VALUES(?, ?)").bind(1, code).bind(2, mode).run();
    }

    void addAudit(const AuditEntry &e) override
    {
        if (m_db.autocommit()) {
            Transaction tx(*this, true);
            addAudit(e);
            tx.commit();
            return;
        }
        const QByteArray digest = chained("audit_log", chainValues(e));
        auto s = m_db.prepare("INSERT INTO audit_log(d_time, l_userid, vc_method, l_bh, vc_before, vc_after,"
                              " vc_reason, l_notify, vc_digest, vc_actor) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        s.bind(9, QString::fromLatin1(digest));
        s.bind(1, dateTimeText(e.time)).bind(2, e.userId).bind(3, e.method).bind(4, e.bh);
        // Empty texts are stored as NULL, and readAudit gives NULL back as a null QString, so the
        // difference between null and empty is not kept.
        if (e.before.isEmpty())
            s.bindNull(5);
        else
            s.bind(5, e.before);
        if (e.after.isEmpty())
            s.bindNull(6);
        else
            s.bind(6, e.after);
        if (e.reason.isEmpty())
            s.bindNull(7);
        else
            s.bind(7, e.reason);
        // User 0 means nobody to notify. NULL also keeps the row out of the partial index
        // audit_log_notify.
        if (e.notifyUser == 0)
            s.bindNull(8);
        else
            s.bind(8, e.notifyUser);
        // adminAudit takes the rows whose vc_actor is not NULL, so an empty actor must not go in
        // as a text.
        if (e.actor.isEmpty())
            s.bindNull(10);
        else
            s.bind(10, e.actor);
        s.run();
    }

    std::int64_t auditCount() override
    {
        auto s = m_db.prepare("SELECT COUNT(*) FROM audit_log");
        return s.step() ? s.integer(0) : 0;
    }

    std::vector<AuditRecord> auditOf(std::int64_t bh) override
    {
        auto s = m_db.prepare(std::string(kAuditSelect) + "WHERE l_bh = ? ORDER BY l_id");
        s.bind(1, bh);
        return readAudit(s);
    }

    std::vector<AuditRecord> unannounced(int userId) override
    {
        // l_last is the highest row number the user has been told of; a user without a mark starts
        // from 0. Reading marks nothing: until markAnnounced is called, the same rows come again.
        auto s = m_db.prepare(std::string(kAuditSelect) + "WHERE l_notify = ? AND l_id >"
                              " COALESCE((SELECT l_last FROM audit_announced WHERE l_userid = ?), 0) ORDER BY l_id");
        s.bind(1, userId).bind(2, userId);
        return readAudit(s);
    }

    void markAnnounced(int userId, std::int64_t lastId) override
    {
        // MAX keeps the mark from moving back: with l_last at 20, a late call with 15 leaves 20,
        // so rows 16 to 20 are not announced twice.
        m_db.prepare("INSERT INTO audit_announced(l_userid, l_last) VALUES(?, ?) ON CONFLICT(l_userid)"
                     " DO UPDATE SET l_last = MAX(l_last, excluded.l_last)")
            .bind(1, userId).bind(2, lastId).run();
    }

    std::vector<AuditRecord> adminAudit(const QDateTime &since) override
    {
        auto s = m_db.prepare(std::string(kAuditSelect) + "WHERE vc_actor IS NOT NULL AND d_time >= ? ORDER BY l_id");
        // Times are compared as text, which needs a stored form that sorts as time does. An
        // invalid `since` binds an empty text, which sorts before each stored time, so all
        // administration rows come.
        s.bind(1, since.isValid() ? dateTimeText(since) : QString());
        return readAudit(s);
    }

    // The counters are left out: counters() gives them.
    std::vector<TableShape> tables() override
    {
        std::vector<TableShape> result;
        // The backslash makes the underscore a plain character, as LIKE would otherwise let it
        // stand for any one character.
        auto s = m_db.prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"
                              " AND name NOT IN ('schema_version', 'setting_ids', 'counters') ORDER BY rowid");
        while (s.step())
            result.push_back(TableShape{s.text(0), {}});
        // Columns come in the file's own order, which can differ between a new and an upgraded
        // database, as ALTER TABLE adds at the end: an upgrade can put vc_actor before vc_digest
        // in audit_log, a new file has them the other way round. Values must be matched by the
        // shape's names.
        for (TableShape &table : result) {
            for (const auto &column : columnsOf(table.name))
                table.columns.push_back(column.first);
        }
        return result;
    }

    void readTable(const TableShape &table, const std::function<void(const TableRow &)> &sink) override
    {
        // Names cannot be bound and are spliced into the SQL, so this throws first unless they are
        // the database's own.
        checkShape(table);
        std::string sql = "SELECT ";
        for (std::size_t i = 0; i < table.columns.size(); ++i)
            sql += (i ? ", " : "") + quoted(table.columns[i]);
        sql += " FROM " + quoted(table.name);
        auto s = m_db.prepare(sql);
        // One row object serves all calls, so the sink must copy what it wants to keep.
        TableRow row(table.columns.size());
        while (s.step()) {
            // NULL leaves the value unset, an integer becomes its decimal digits, and the rest the
            // stored bytes. So NULL and an empty text stay apart, and the number 42 travels as the
            // two characters 42.
            for (int i = 0; i < int(row.size()); ++i) {
                if (s.isNull(i))
                    row[i].reset();
                else if (s.isInteger(i))
                    row[i] = QByteArray::number(qlonglong(s.integer(i)));
                else
                    row[i] = s.blob(i);
            }
            sink(row);
        }
    }

    // Values are bound as the declared type of their column takes them.
    void writeTable(const TableShape &table, const std::vector<TableRow> &rows) override
    {
        // Throws for a foreign shape before the first row is written. Rows are added to what the
        // table holds, so a key that is already there makes the insert fail.
        const std::map<QString, QString> types = checkShape(table);
        std::string sql = "INSERT INTO " + quoted(table.name) + "(";
        for (std::size_t i = 0; i < table.columns.size(); ++i)
            sql += (i ? ", " : "") + quoted(table.columns[i]);
        sql += ") VALUES(" + placeholders(table.columns.size()) + ")";
        // Worked out once for all rows, in the order of the shape, so that kinds[i] belongs to
        // row[i]. Each row must have as many values as the shape has columns.
        std::vector<QString> kinds;
        for (const QString &column : table.columns)
            kinds.push_back(types.at(column).toUpper());
        for (const TableRow &row : rows) {
            auto s = m_db.prepare(sql);
            for (int i = 0; i < int(row.size()); ++i) {
                bool isNumber = false;
                // A value goes in as a number only where the column is declared INTEGER: there 42
                // is bound as an integer, while 007 in a TEXT column keeps its zeros. What does
                // not parse as a number in an INTEGER column is bound as text.
                const qlonglong number = row[i] ? row[i]->toLongLong(&isNumber) : 0;
                if (!row[i])
                    s.bindNull(i + 1);
                else if (kinds[i] == u"INTEGER" && isNumber)
                    s.bind(i + 1, std::int64_t(number));
                else if (kinds[i] == u"BLOB")
                    s.bind(i + 1, *row[i]);
                else
                    s.bind(i + 1, QString::fromUtf8(*row[i]));
            }
            s.run();
        }
    }

    std::map<QString, std::int64_t> counters() override
    {
        std::map<QString, std::int64_t> result;
        // This sequence is SQLite's own and has no row before the first insert, which reads as 0.
        // It stands beside the named counters so that setCounters can take the same map back.
        auto ids = m_db.prepare("SELECT seq FROM sqlite_sequence WHERE name = 'setting_ids'");
        result[QStringLiteral("setting_ids")] = ids.step() ? ids.integer(0) : 0;
        auto s = m_db.prepare("SELECT vc_name, l_value FROM counters");
        while (s.step())
            result[s.text(0)] = s.integer(1);
        return result;
    }

    void setCounters(const std::map<QString, std::int64_t> &values) override
    {
        for (const auto &[name, value] : values) {
            if (name == u"setting_ids") {
                // sqlite_sequence has no unique key that OR REPLACE could use, so the old row is
                // deleted first. A value of 15 makes 16 the next setting number, unless
                // setting_ids already holds a higher one.
                m_db.prepare("DELETE FROM sqlite_sequence WHERE name = 'setting_ids'").run();
                m_db.prepare("INSERT INTO sqlite_sequence(name, seq) VALUES('setting_ids', ?)").bind(1, value).run();
            } else {
                m_db.prepare("INSERT OR REPLACE INTO counters(vc_name, l_value) VALUES(?, ?)").bind(1, name).bind(2, value).run();
            }
        }
    }

private:
    void recordVersion()
    {
        m_db.exec("DELETE FROM schema_version");
        m_db.prepare("INSERT INTO schema_version(l_version) VALUES(?)").bind(1, kSchemaVersion).run();
    }

    // Column names and declared types, in their order.
    std::vector<std::pair<QString, QString>> columnsOf(const QString &table)
    {
        std::vector<std::pair<QString, QString>> result;
        auto s = m_db.prepare("SELECT name, type FROM pragma_table_info(?) ORDER BY cid");
        s.bind(1, table);
        while (s.step())
            result.emplace_back(s.text(0), s.text(1));
        return result;
    }

    // The table and its columns must be this database's own; gives the declared types.
    std::map<QString, QString> checkShape(const TableShape &table)
    {
        std::map<QString, QString> types;
        for (const auto &column : columnsOf(table.name))
            types.insert(column);
        // `known` becomes true with the table and false again with the first foreign column. What
        // tables() leaves out, such as schema_version, is refused here as well, and so is an empty
        // column list, which would give SQL that does not parse.
        bool known = false;
        for (const TableShape &own : tables())
            known = known || own.name == table.name;
        for (const QString &column : table.columns)
            known = known && types.count(column);
        if (!known || table.columns.empty())
            throw StoreError("the database has no table " + table.name.toStdString() + " of these columns");
        return types;
    }

    // The one place where audit rows join their chain: the digest for a new row of `table`
    // with these values, the chain's head moved on to it. In the writer's transaction.
    QByteArray chained(const char *table, const ChainValues &values)
    {
        // A table without a head begins its chain with an empty digest and a row count of 0. The
        // head's row stays open until its count is read below, which works as the insert is a
        // different statement of the cache.
        auto head = m_db.prepare("SELECT vc_digest, l_rows FROM audit_chain WHERE vc_table = ?");
        head.bind(1, QString::fromLatin1(table));
        const bool found = head.step();
        const QByteArray digest = nextDigest(found ? head.text(0).toLatin1() : QByteArray(), valuesDigest(values));
        // Moves the head to the new digest and counts the row: a head of 7 rows becomes one of 8.
        // The caller has to store the returned digest in that row, in the same transaction, or the
        // head stands for a row that is not there.
        m_db.prepare("INSERT OR REPLACE INTO audit_chain(vc_table, vc_digest, l_rows) VALUES(?, ?, ?)")
            .bind(1, QString::fromLatin1(table))
            .bind(2, QString::fromLatin1(digest))
            .bind(3, (found ? head.integer(1) : 0) + 1)
            .run();
        return digest;
    }

    // A table written before the chain: its rows are chained as they stand, in their order.
    void chainExisting(const ChainedTable &table)
    {
        m_db.exec((std::string("ALTER TABLE ") + table.name + " ADD COLUMN vc_digest TEXT").c_str());
        std::string columns;
        for (const char *column : table.columns)
            columns += std::string(columns.empty() ? "" : ", ") + column;
        // All rows are read before the first is updated, so that the SELECT does not walk a table
        // that is being changed beneath it.
        std::vector<std::pair<std::int64_t, ChainValues>> rows;
        auto s = m_db.prepare("SELECT l_id, " + columns + " FROM " + table.name + " ORDER BY l_id");
        while (s.step()) {
            ChainValues values;
            // Column 0 is l_id, which finds the row again for the update but is not handed to the
            // chain, so the values start at 1.
            for (int i = 1; i <= int(table.columns.size()); ++i) {
                if (s.isNull(i))
                    values.emplace_back();
                else
                    values.emplace_back(s.isInteger(i) ? QByteArray::number(qlonglong(s.integer(i))) : s.blob(i));
            }
            rows.emplace_back(s.integer(0), std::move(values));
        }
        for (const auto &[id, values] : rows) {
            m_db.prepare(std::string("UPDATE ") + table.name + " SET vc_digest = ? WHERE l_id = ?")
                .bind(1, QString::fromLatin1(chained(table.name, values)))
                .bind(2, id)
                .run();
        }
    }

    // Puts the name in double quotes and doubles those inside it, so that it stays one identifier:
    // a"b becomes "a""b".
    static std::string quoted(const QString &name)
    {
        std::string text = name.toStdString();
        replaceAll(text, "\"", "\"\"");
        return '"' + text + '"';
    }

    static SessionRecord readSession(const Statement &s)
    {
        // Relies on the column order of the SELECTs in session and sessions, where l_created comes
        // before l_expires; the insert in addSession has them the other way round.
        return SessionRecord{s.blob(0), int(s.integer(1)), s.integer(2), s.integer(3), s.text(4)};
    }

    static std::vector<AuditRecord> readAudit(Statement &s)
    {
        // The numbers follow the columns of kAuditSelect, so a column added there belongs at the
        // end. A NULL l_bh reads as 0.
        std::vector<AuditRecord> rows;
        while (s.step()) {
            AuditRecord r;
            r.id = s.integer(0);
            r.entry.time = QDateTime::fromString(s.text(1), Qt::ISODate);
            r.entry.userId = int(s.integer(2));
            r.entry.method = s.text(3);
            r.entry.bh = s.integer(4);
            r.entry.before = s.isNull(5) ? QString() : s.text(5);
            r.entry.after = s.isNull(6) ? QString() : s.text(6);
            r.entry.reason = s.isNull(7) ? QString() : s.text(7);
            r.entry.notifyUser = s.isNull(8) ? 0 : int(s.integer(8));
            r.entry.actor = s.isNull(9) ? QString() : s.text(9);
            rows.push_back(std::move(r));
        }
        return rows;
    }

    static User readUser(const Statement &s)
    {
        return User{int(s.integer(0)), s.text(1), s.text(2), s.integer(3) != 0, s.text(4)};
    }

    static Security readSecurity(const Statement &s)
    {
        return Security{s.integer(0), s.text(1), s.text(2), int(s.integer(3)), int(s.integer(4)), int(s.integer(5))};
    }

    // Streams the merged list to the sink from two queries in record order: the loop walks the
    // committed one, and the merge pulls the pending one as it needs the next change. Neither
    // result is collected here. The merge keeps references to `scope` and `sink`, and its source
    // uses the pending cursor and the cache, so all of them must live until finish() returns.
    void list(SettingList list, const ListScope &scope, const SettingRowSink &sink)
    {
        if (scope.books.empty())
            return;
        std::string committedSql = kCommittedRows;
        replaceAll(committedSql, "%BOOKS%", placeholders(scope.books.size()));
        replaceAll(committedSql, "%MARKET%", scope.sclb ? "AND z.l_sclb = ?" : "");
        auto committed = m_db.prepare(committedSql);
        // Books {3, 7} and market 2 bind 3, 7, 2 to the parameters 1 to 3. Market 0 means no
        // market test; with one, settings without a security drop out, as their l_sclb is NULL.
        int index = 1;
        for (int book : scope.books)
            committed.bind(index++, book);
        if (scope.sclb)
            committed.bind(index, scope.sclb);
        std::string pendingSql = kPendingRows;
        replaceAll(pendingSql, "%BOOKS%", placeholders(scope.books.size()));
        auto pending = m_db.prepare(pendingSql);
        index = 1;
        // kPendingRows has the book list twice, so the books are bound twice: {3, 7} fills the
        // parameters 1 to 4 with 3, 7, 3, 7. The market is not tested in this query; the merge has
        // the whole scope and decides.
        for (int round = 0; round < 2; ++round) {
            for (int book : scope.books)
                pending.bind(index++, book);
        }

        TextCache cache;
        SettingMerge merge(list, scope, [&](SettingRow &row) {
            if (!pending.step())
                return false;
            readRow(pending, &row, cache);
            return true;
        }, sink);
        SettingRow row;
        while (committed.step()) {
            readRow(committed, &row, cache);
            merge.committed(row);
        }
        // Without this, pending rows numbered above the last committed one, such as fresh
        // additions, would be missing from the list.
        merge.finish();
    }

    static void readRow(const Statement &s, SettingRow *row, TextCache &cache)
    {
        // Replaces the whole version, so bbh has to be set after it. The security's columns are
        // NULL where the join found none, and read as empty texts and 0. Committed rows give 0 as
        // their change number.
        row->v = readVersion(s, 0, &cache);
        row->zqdm = cachedText(cache, s, 10);
        row->zqjc = cachedText(cache, s, 11);
        row->zqlb = int(s.integer(12));
        row->sclb = int(s.integer(13));
        row->v.bbh = s.integer(14);
    }

    SqliteDb m_db;
};

} // namespace

SqliteStoreFactory::SqliteStoreFactory(QString path, int busyTimeoutMs, bool create)
    : m_path(std::move(path)), m_busyTimeoutMs(busyTimeoutMs), m_create(create)
{
}

// Each call opens a connection of its own, so transactions and cached statements are not shared
// between stores. The connection is opened without SQLite's mutex, so two threads must not use one
// store at once.
std::unique_ptr<Store> SqliteStoreFactory::open()
{
    return std::make_unique<SqliteStore>(m_path, m_busyTimeoutMs, m_create);
}

} // namespace divrin::server
