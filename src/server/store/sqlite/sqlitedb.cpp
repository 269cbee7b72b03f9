#include "sqlitedb.h"

#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

#include "storeerror.h"

namespace divrin::server {

namespace {

// SQLite keeps memory statistics by default, behind one process-wide mutex that every
// allocation of every connection takes: under concurrent requests the request path waits on it.
// Nothing reads the statistics, so they are off; this must happen before SQLite initialises.
void configureSqliteOnce()
{
    // A local static is initialised once, with other threads waiting, so that two first
    // connections cannot both set the option.
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)configured;
}

void check(SqliteDb &db, int rc, const char *what)
{
    if (rc != SQLITE_OK)
        db.fail(rc, what);
}

} // namespace

// A moved-from statement holds null and leaves the reset to the one that took it over.
Statement::~Statement()
{
    if (m_stmt)
        sqlite3_reset(m_stmt);
}

Statement &Statement::bind(int index, std::int64_t value)
{
    check(m_db, sqlite3_bind_int64(m_stmt, index, value), "bind");
    return *this;
}

Statement &Statement::bind(int index, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    // The UTF-8 bytes die with this call, so SQLITE_TRANSIENT makes SQLite take its own copy.
    check(m_db, sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT), "bind");
    return *this;
}

Statement &Statement::bind(int index, const QByteArray &blob)
{
    check(m_db, sqlite3_bind_blob(m_stmt, index, blob.constData(), int(blob.size()), SQLITE_TRANSIENT), "bind");
    return *this;
}

Statement &Statement::bindNull(int index)
{
    check(m_db, sqlite3_bind_null(m_stmt, index), "bind");
    return *this;
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    m_db.fail(rc, "step");
}

void Statement::run()
{
    while (step()) {
    }
}

std::int64_t Statement::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

bool Statement::isInteger(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_INTEGER;
}

QString Statement::text(int column) const
{
    int length = 0;
    const char *p = rawText(column, &length);
    return QString::fromUtf8(p, length);
}

QByteArray Statement::blob(int column) const
{
    const void *p = sqlite3_column_blob(m_stmt, column);
    return QByteArray(static_cast<const char *>(p), sqlite3_column_bytes(m_stmt, column));
}

const char *Statement::rawText(int column, int *length) const
{
    // The text is asked for before its length: the call may convert the value to UTF-8, and the
    // length must be that of the converted bytes. NULL gives a valid pointer and length 0.
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    *length = sqlite3_column_bytes(m_stmt, column);
    return p ? p : "";
}

void SqliteDb::Close::operator()(sqlite3 *db) const
{
    sqlite3_close(db);
}

namespace {

// A file of ours that others may read is narrowed to its owner: a database copied in with
// 0644 would otherwise stay so, and SQLite gives its journal files the database's mode.
void keepToOwner(const QByteArray &file)
{
    struct stat st {};
    // Only the group and other bits are dropped: 0644 has 044 set there and becomes 0600. A
    // missing file, or one of another owner, is left alone.
    if (::stat(file.constData(), &st) == 0 && (st.st_mode & 077) && st.st_uid == ::geteuid())
        ::chmod(file.constData(), st.st_mode & 0700);
}

} // namespace

SqliteDb::SqliteDb(const QString &path, int busyTimeoutMs, bool create)
{
    configureSqliteOnce();
    const QByteArray file = path.toUtf8();
    sqlite3 *db = nullptr;
    // The file holds password and token hashes and the audit: readable by its owner only from
    // its creation on (SQLite gives its journal files the mode of the database).
    const mode_t previous = create ? ::umask(077) : 0;
    const int rc = sqlite3_open_v2(file.constData(), &db,
                                   SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX, nullptr);
    if (create)
        ::umask(previous);
    // Owned before the check, because a failed open can give a handle too, and it has to be
    // closed.
    m_db.reset(db);
    if (rc != SQLITE_OK) {
        const std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        throw StoreError("cannot open database " + file.toStdString() + ": " + text);
    }
    for (const char *suffix : {"", "-wal", "-shm"})
        keepToOwner(file + suffix);
    sqlite3_busy_timeout(db, busyTimeoutMs);
    sqlite3_extended_result_codes(db, 1);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    exec("PRAGMA foreign_keys=ON");
}

// Statements go first: sqlite3_close refuses a connection that still has some, and m_db closes
// after this body.
SqliteDb::~SqliteDb()
{
    for (auto &entry : m_cache)
        sqlite3_finalize(entry.second);
}

Statement SqliteDb::prepare(const char *sql)
{
    return prepare(std::string(sql));
}

// There is one entry for each SQL text, so two live Statements of the same text would share one
// cursor, and preparing the second resets the first. Bindings survive a reset and are cleared, so
// a parameter left unbound reads as NULL.
Statement SqliteDb::prepare(const std::string &sql)
{
    auto it = m_cache.find(sql);
    if (it == m_cache.end()) {
        sqlite3_stmt *stmt = nullptr;
        const int rc = sqlite3_prepare_v3(m_db.get(), sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
        if (rc != SQLITE_OK)
            fail(rc, "prepare");
        it = m_cache.emplace(sql, stmt).first;
    } else {
        sqlite3_reset(it->second);
        sqlite3_clear_bindings(it->second);
    }
    return Statement(*this, it->second);
}

bool SqliteDb::autocommit() const
{
    return sqlite3_get_autocommit(m_db.get()) != 0;
}

void SqliteDb::exec(const char *sql)
{
    char *message = nullptr;
    const int rc = sqlite3_exec(m_db.get(), sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        // Copied before sqlite3_free releases the message.
        const std::string text = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        throw StoreError(text, (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED);
    }
}

std::int64_t SqliteDb::lastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db.get());
}

int SqliteDb::changes() const
{
    return sqlite3_changes(m_db.get());
}

bool SqliteDb::hasTable(const char *table)
{
    auto s = prepare("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?");
    s.bind(1, QString::fromLatin1(table));
    return s.step() && s.integer(0) > 0;
}

bool SqliteDb::hasColumn(const char *table, const char *column)
{
    auto s = prepare("SELECT COUNT(*) FROM pragma_table_info(?) WHERE name = ?");
    s.bind(1, QString::fromLatin1(table)).bind(2, QString::fromLatin1(column));
    return s.step() && s.integer(0) > 0;
}

void SqliteDb::fail(int code, const char *what) const
{
    // Extended codes carry the primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 517, and 517
    // & 0xff = 5 is SQLITE_BUSY, so it counts as a lock conflict.
    const int primary = code & 0xff;
    throw StoreError(std::string(what) + ": " + sqlite3_errmsg(m_db.get()),
                     primary == SQLITE_BUSY || primary == SQLITE_LOCKED);
}

} // namespace divrin::server
