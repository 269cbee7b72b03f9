#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <QByteArray>
#include <QString>

struct pg_conn;
struct pg_result;

namespace divrin::server {

// The values of one statement, all sent as text parameters ($1, $2, ...): nothing from outside
// is ever spliced into the SQL text. A nullopt is SQL NULL.
class PgParams
{
public:
    PgParams &add(std::int64_t value);
    PgParams &add(int value) { return add(std::int64_t(value)); }
    PgParams &add(const QString &value);
    PgParams &add(std::string value);
    PgParams &addBytes(const QByteArray &bytes);          // bytea, sent in its hex form
    PgParams &addNull();
    PgParams &addOptional(const QString &value);          // an empty text as NULL

    int count() const { return int(m_values.size()); }
    std::vector<const char *> pointers() const;

private:
    std::vector<std::optional<std::string>> m_values;
};

// An array parameter in PostgreSQL's literal form, for many rows in one statement
// (INSERT ... SELECT * FROM unnest($1::bigint[], $2::text[], ...)). Every element is quoted.
class PgArray
{
public:
    PgArray &add(std::int64_t value);
    PgArray &add(int value) { return add(std::int64_t(value)); }
    PgArray &add(std::string_view value);
    PgArray &add(const QString &value);
    PgArray &addBytes(const QByteArray &bytes);
    PgArray &addNull();
    PgArray &addOptional(const QString &value);   // an empty text as NULL
    int size() const { return m_size; }
    std::string text() const { return m_text + '}'; }
    void clear();

private:
    void separate();
    std::string m_text = "{";
    int m_size = 0;
};

// A result that was read to the end, or one row of a streamed one.
class PgRow
{
public:
    explicit PgRow(pg_result *result, int row = 0) : m_result(result), m_row(row) {}
    bool isNull(int column) const;
    std::int64_t integer(int column) const;
    int int32(int column) const { return int(integer(column)); }
    QString text(int column) const;
    std::string_view raw(int column) const;
    QByteArray bytes(int column) const;                   // a bytea column, decoded

private:
    pg_result *m_result;
    int m_row;
};

class PgResult
{
public:
    explicit PgResult(pg_result *result = nullptr) : m_result(result) {}
    PgResult(PgResult &&other) noexcept : m_result(other.m_result) { other.m_result = nullptr; }
    PgResult &operator=(PgResult &&other) noexcept;
    PgResult(const PgResult &) = delete;
    PgResult &operator=(const PgResult &) = delete;
    ~PgResult();

    int rows() const;
    int affected() const;                                 // rows a change touched
    PgRow row(int index) const { return PgRow(m_result, index); }
    pg_result *get() const { return m_result; }

private:
    pg_result *m_result;
};

// One libpq connection with its own prepared statements. Errors become StoreError: busy for a
// lock wait that timed out, retry for a serialization failure or a deadlock (the transaction
// is then rolled back and may be run again). A connection that broke is opened again before
// its next transaction.
class PgConnection
{
public:
    // url: a postgresql:// URL or a libpq connection string. lockTimeoutMs bounds lock waits.
    PgConnection(const QString &url, int lockTimeoutMs);
    ~PgConnection();
    PgConnection(const PgConnection &) = delete;
    PgConnection &operator=(const PgConnection &) = delete;

    // Plain SQL without parameters (transaction control, the schema); gives the command's status.
    std::string exec(const char *sql);
    // A prepared statement, prepared on its first use on this connection.
    PgResult run(const std::string &sql, const PgParams &params = {});
    // Streams the rows one at a time, for long lists.
    void stream(const std::string &sql, const PgParams &params, const std::function<void(const PgRow &)> &sink);
    // The same through a cursor, fetched in batches, inside a transaction: the planner then
    // prefers a plan that gives the first rows soon (an index in the order asked for to a sort).
    void fetch(const std::string &sql, const PgParams &params, const std::function<void(const PgRow &)> &sink);

    // Reopens a broken connection; only outside a transaction.
    void ensureOpen();
    bool inTransaction() const;

private:
    const std::string &prepared(const std::string &sql, int parameterCount);
    template<typename Body>
    auto reconnecting(Body body) -> decltype(body());
    [[noreturn]] void fail(const char *what, pg_result *result) const;
    void check(pg_result *result, const char *what) const;

    pg_conn *m_conn = nullptr;
    std::unordered_map<std::string, std::string> m_statements;   // SQL text -> statement name
};

// The URL with its password left out, for messages.
QString redactedUrl(const QString &url);

} // namespace divrin::server
