/*
 * Wraps libpq: values go in as text through PgParams and PgArray, and rows come out through PgRow,
 * which only points into a result owned elsewhere. exec and run pass through reconnecting, which
 * reopens a broken connection, but never inside a transaction. stream and fetch hand rows to a
 * sink; fetch needs an open transaction for its cursor. Failed commands end in fail, which frees
 * the result and throws a StoreError marked by its SQLSTATE. Prepared statements belong to one
 * session, so m_statements is emptied before a reset.
 */
#include "pgconnection.h"

#include <cstdlib>
#include <cstring>

#include <libpq-fe.h>

#include <QUrl>
#include <QUrlQuery>

#include "storeerror.h"

namespace divrin::server {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// SQLSTATE classes the callers treat apart.
bool isConflict(const char *state)
{
    // 40001 is a serialization failure, 40P01 a deadlock. state is null when there is no result or
    // no code, which counts as neither.
    return state && (std::strcmp(state, "40001") == 0 || std::strcmp(state, "40P01") == 0);
}

bool isBusy(const char *state)
{
    // 55P03 is a lock that was not available, 57014 a cancelled statement.
    return state && (std::strcmp(state, "55P03") == 0 || std::strcmp(state, "57014") == 0);
}

} // namespace

PgParams &PgParams::add(std::int64_t value)
{
    m_values.emplace_back(std::to_string(value));
    return *this;
}

PgParams &PgParams::add(const QString &value)
{
    m_values.emplace_back(value.toStdString());
    return *this;
}

PgParams &PgParams::add(std::string value)
{
    m_values.emplace_back(std::move(value));
    return *this;
}

PgParams &PgParams::addBytes(const QByteArray &bytes)
{
    m_values.emplace_back("\\x" + bytes.toHex().toStdString());
    return *this;
}

PgParams &PgParams::addNull()
{
    m_values.emplace_back(std::nullopt);
    return *this;
}

PgParams &PgParams::addOptional(const QString &value)
{
    return value.isEmpty() ? addNull() : add(value);
}

std::vector<const char *> PgParams::pointers() const
{
    // The pointers lead into m_values: the PgParams must outlive their use and stay unchanged
    // meanwhile. libpq takes a null pointer as SQL NULL.
    std::vector<const char *> result;
    result.reserve(m_values.size());
    for (const auto &value : m_values)
        result.push_back(value ? value->c_str() : nullptr);
    return result;
}

void PgArray::separate()
{
    if (m_size++)
        m_text += ',';
}

PgArray &PgArray::add(std::int64_t value)
{
    separate();
    m_text += std::to_string(value);
    return *this;
}

PgArray &PgArray::add(std::string_view value)
{
    // The quotes keep commas, braces and an empty text literal, and tell the text NULL from the
    // null element. A quote or backslash inside gets a backslash: a"b becomes "a\"b".
    separate();
    m_text += '"';
    for (char c : value) {
        if (c == '"' || c == '\\')
            m_text += '\\';
        m_text += c;
    }
    m_text += '"';
    return *this;
}

PgArray &PgArray::add(const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    return add(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

PgArray &PgArray::addBytes(const QByteArray &bytes)
{
    // add doubles the backslash of the hex form: the byte 0a stands in the literal as "\\x0a",
    // which the array parser turns back into \x0a.
    return add(std::string_view("\\x" + bytes.toHex().toStdString()));
}

PgArray &PgArray::addNull()
{
    separate();
    m_text += "NULL";
    return *this;
}

PgArray &PgArray::addOptional(const QString &value)
{
    return value.isEmpty() ? addNull() : add(value);
}

void PgArray::clear()
{
    m_text = "{";
    m_size = 0;
}

bool PgRow::isNull(int column) const
{
    return PQgetisnull(m_result, m_row, column) != 0;
}

std::int64_t PgRow::integer(int column) const
{
    // libpq gives NULL as an empty text, which ends here as 0; isNull tells the two apart. Digits
    // are read up to the first other character.
    const char *p = PQgetvalue(m_result, m_row, column);
    bool negative = *p == '-';
    if (negative)
        ++p;
    std::int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = value * 10 + (*p - '0');
    return negative ? -value : value;
}

QString PgRow::text(int column) const
{
    return QString::fromUtf8(PQgetvalue(m_result, m_row, column), PQgetlength(m_result, m_row, column));
}

std::string_view PgRow::raw(int column) const
{
    // The view points into the result and is valid only until that is cleared.
    return std::string_view(PQgetvalue(m_result, m_row, column), std::size_t(PQgetlength(m_result, m_row, column)));
}

QByteArray PgRow::bytes(int column) const
{
    const std::string_view hex = raw(column);
    QByteArray result;
    // A value not in the hex form, NULL included, gives an empty array.
    if (hex.size() < 2 || hex[0] != '\\' || hex[1] != 'x')
        return result;
    result.reserve(int(hex.size() / 2));
    for (std::size_t i = 2; i + 1 < hex.size(); i += 2)
        result.append(char(hexValue(hex[i]) * 16 + hexValue(hex[i + 1])));
    return result;
}

PgResult &PgResult::operator=(PgResult &&other) noexcept
{
    // Without this test a self-assignment would free the result it goes on using.
    if (this != &other) {
        PQclear(m_result);
        m_result = other.m_result;
        other.m_result = nullptr;
    }
    return *this;
}

PgResult::~PgResult()
{
    PQclear(m_result);
}

int PgResult::affected() const
{
    // PQcmdTuples gives an empty text for commands that count no rows, which atoi turns into 0.
    return m_result ? std::atoi(PQcmdTuples(m_result)) : 0;
}

int PgResult::rows() const
{
    return m_result ? PQntuples(m_result) : 0;
}

PgConnection::PgConnection(const QString &url, int lockTimeoutMs)
{
    const std::string dbname = url.toStdString();
    // A lock_timeout without a unit is in milliseconds. DateStyle fixes the order year, month, day
    // whatever the server's default is.
    const std::string options = "-c lock_timeout=" + std::to_string(lockTimeoutMs) + " -c DateStyle=ISO,YMD";
    // Earlier keywords are defaults that the URL may override; the later ones hold.
    const char *keywords[] = {"application_name", "connect_timeout", "dbname", "client_encoding", "options", nullptr};
    const char *values[] = {"divrin-server", "10", dbname.c_str(), "UTF8", options.c_str(), nullptr};
    // The last argument lets libpq expand dbname as a URL or connection string.
    m_conn = PQconnectdbParams(keywords, values, 1);
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
        const std::string text = m_conn ? PQerrorMessage(m_conn) : "out of memory";
        // A failed attempt still leaves an object to free, but only after its message was copied.
        PQfinish(m_conn);
        m_conn = nullptr;
        throw StoreError("cannot connect to " + redactedUrl(url).toStdString() + ": " + text);
    }
}

PgConnection::~PgConnection()
{
    PQfinish(m_conn);
}

void PgConnection::ensureOpen()
{
    if (PQstatus(m_conn) == CONNECTION_OK)
        return;
    // The new session knows none of the old statements; a name kept here would fail in
    // PQexecPrepared.
    m_statements.clear();
    PQreset(m_conn);
    // Not a busy database but one that is not there: the server's fault, logged for its operator.
    if (PQstatus(m_conn) != CONNECTION_OK)
        throw StoreError(std::string("the database connection is lost: ") + PQerrorMessage(m_conn));
}

// A broken connection is in no transaction: it is opened again before the next one.
bool PgConnection::inTransaction() const
{
    const PGTransactionStatusType status = PQtransactionStatus(m_conn);
    // A failed transaction (INERROR) counts too: it stays open until it is rolled back.
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

void PgConnection::fail(const char *what, pg_result *result) const
{
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    std::string text = result ? PQresultErrorMessage(result) : PQerrorMessage(m_conn);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    const bool conflict = isConflict(state);
    const bool busy = isBusy(state);
    // The SQLSTATE and the message lie inside the result, so both are used before it is freed.
    PQclear(result);
    throw StoreError(std::string(what) + ": " + text, busy, conflict);
}

void PgConnection::check(pg_result *result, const char *what) const
{
    // A null result counts as a fatal error. On failure fail frees the result; on success it still
    // belongs to the caller.
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(what, result);
}

template<typename Body>
auto PgConnection::reconnecting(Body body) -> decltype(body())
{
    // A new session would have lost the transaction's earlier work, so inside one the error goes
    // straight to the caller.
    if (inTransaction())
        return body();
    ensureOpen();
    try {
        return body();
    } catch (const StoreError &) {
        // A connection that the database closed while it lay idle in the pool: once more.
        if (PQstatus(m_conn) == CONNECTION_OK)
            throw;
        // Only a lost connection gets here; an error on a live one was thrown on above. A second
        // failure is not caught.
        ensureOpen();
        return body();
    }
}

std::string PgConnection::exec(const char *sql)
{
    return reconnecting([&] {
        pg_result *result = PQexec(m_conn, sql);
        check(result, "query");
        std::string status = PQcmdStatus(result);
        PQclear(result);
        return status;
    });
}

const std::string &PgConnection::prepared(const std::string &sql, int parameterCount)
{
    auto it = m_statements.find(sql);
    if (it != m_statements.end())
        return it->second;
    // Names count up from s1 and start again after a reset, when the map is empty. References to
    // the map's values stay valid as it grows.
    const std::string name = "s" + std::to_string(m_statements.size() + 1);
    pg_result *result = PQprepare(m_conn, name.c_str(), sql.c_str(), parameterCount, nullptr);
    check(result, "prepare");
    PQclear(result);
    return m_statements.emplace(sql, name).first->second;
}

PgResult PgConnection::run(const std::string &sql, const PgParams &params)
{
    return reconnecting([&] {
        // Looked up inside the body, so that a second attempt prepares the statement again in the
        // new session.
        const std::string &name = prepared(sql, params.count());
        const std::vector<const char *> values = params.pointers();
        pg_result *result = PQexecPrepared(m_conn, name.c_str(), params.count(), values.data(), nullptr, nullptr, 0);
        check(result, "query");
        return PgResult(result);
    });
}

void PgConnection::stream(const std::string &sql, const PgParams &params, const std::function<void(const PgRow &)> &sink)
{
    // This does not pass through reconnecting: a repeat would hand the sink its first rows again.
    const std::string &name = prepared(sql, params.count());
    const std::vector<const char *> values = params.pointers();
    if (!PQsendQueryPrepared(m_conn, name.c_str(), params.count(), values.data(), nullptr, nullptr, 0))
        fail("query", nullptr);
    PQsetSingleRowMode(m_conn);
    // Every result is read, even after a failure, so that the connection is ready again.
    pg_result *failed = nullptr;
    std::exception_ptr sinkError;
    while (pg_result *result = PQgetResult(m_conn)) {
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_SINGLE_TUPLE && !failed && !sinkError) {
            try {
                sink(PgRow(result));
            } catch (...) {
                sinkError = std::current_exception();
            }
        } else if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK && !failed) {
            // Kept for its message until the loop has ended; fail then frees it. Only the first
            // failure is kept, and it goes before an error of the sink.
            failed = result;
            continue;
        }
        PQclear(result);
    }
    if (failed)
        fail("query", failed);
    if (sinkError)
        std::rethrow_exception(sinkError);
}

void PgConnection::fetch(const std::string &sql, const PgParams &params, const std::function<void(const PgRow &)> &sink)
{
    constexpr int kBatch = 5000;
    // The cursor's name is fixed, so a sink must not call fetch again on this connection. Other
    // statements may run between rows, since each batch has been read completely.
    run("DECLARE divrin_rows NO SCROLL CURSOR FOR " + sql, params);
    try {
        for (;;) {
            const PgResult batch = run("FETCH " + std::to_string(kBatch) + " FROM divrin_rows");
            for (int i = 0; i < batch.rows(); ++i)
                sink(batch.row(i));
            // A short batch is the last: 12000 rows come as 5000, 5000 and 2000, while 10000 rows
            // take a third, empty FETCH.
            if (batch.rows() < kBatch)
                break;
        }
    } catch (...) {
        // A sink that gave up leaves no cursor behind for the next list of the transaction.
        PQclear(PQexec(m_conn, "CLOSE divrin_rows"));
        // In a transaction already in error the CLOSE fails as well; its result is dropped and the
        // first error goes on.
        throw;
    }
    run("CLOSE divrin_rows");
}

QString redactedUrl(const QString &url)
{
    QUrl parsed(url);
    // A connection string of the form key=value has no scheme; as it may hold a password, none of
    // it is shown.
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        return QStringLiteral("the PostgreSQL database");
    parsed.setPassword(QString());
    QUrlQuery query(parsed);
    // libpq also takes the password as a parameter of the URL.
    query.removeAllQueryItems(QStringLiteral("password"));
    parsed.setQuery(query);
    return parsed.toString();
}

} // namespace divrin::server
