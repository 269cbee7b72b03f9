#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include <QByteArray>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

namespace divrin::server {

class SqliteDb;

// One use of a cached prepared statement. It is reset when the use ends, so that no finished
// read keeps its snapshot (which would make a later write on the connection fail as busy).
// Values are bound by position; nothing from outside is ever spliced into the SQL text.
class Statement
{
public:
    Statement(SqliteDb &db, sqlite3_stmt *stmt) : m_db(db), m_stmt(stmt) {}
    Statement(Statement &&other) noexcept : m_db(other.m_db), m_stmt(other.m_stmt) { other.m_stmt = nullptr; }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    Statement &operator=(Statement &&) = delete;
    ~Statement();

    Statement &bind(int index, std::int64_t value);
    Statement &bind(int index, int value) { return bind(index, std::int64_t(value)); }
    Statement &bind(int index, const QString &value);
    Statement &bind(int index, const QByteArray &blob);
    Statement &bindNull(int index);

    bool step();          // true while there is a row
    void run();           // steps to the end

    std::int64_t integer(int column) const;
    bool isNull(int column) const;
    bool isInteger(int column) const;
    QString text(int column) const;
    QByteArray blob(int column) const;
    // The raw UTF-8 bytes of a text column, valid until the next step.
    const char *rawText(int column, int *length) const;

private:
    SqliteDb &m_db;
    sqlite3_stmt *m_stmt;
};

// One SQLite connection in WAL mode with a busy timeout, and its cache of prepared statements.
class SqliteDb
{
public:
    SqliteDb(const QString &path, int busyTimeoutMs, bool create);
    ~SqliteDb();
    SqliteDb(const SqliteDb &) = delete;
    SqliteDb &operator=(const SqliteDb &) = delete;

    Statement prepare(const char *sql);
    Statement prepare(const std::string &sql);
    void exec(const char *sql);
    bool autocommit() const;   // no transaction is open
    std::int64_t lastInsertId() const;
    int changes() const;                    // rows changed by the last statement
    bool hasTable(const char *table);
    bool hasColumn(const char *table, const char *column);
    [[noreturn]] void fail(int code, const char *what) const;

private:
    struct Close
    {
        void operator()(sqlite3 *db) const;
    };
    // Owned from the moment it is opened, so that a failing set-up step closes it again.
    std::unique_ptr<sqlite3, Close> m_db;
    std::unordered_map<std::string, sqlite3_stmt *> m_cache;
};

} // namespace divrin::server
