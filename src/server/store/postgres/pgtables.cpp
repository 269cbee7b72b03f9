/*
 * Reads and writes whole tables by names found in the catalogue of the current schema. pgTables
 * lists the tables with their columns; checkShape holds a caller's shape against them and throws a
 * StoreError before a name of it is put into SQL text, where quoted writes it as an identifier.
 * Values travel as optional byte arrays: no value for NULL, plain bytes for bytea, and text for
 * the rest. pgWriteTable sets the identity sequences last, since it takes their values from the
 * rows inserted.
 */
#include "pgtables.h"

#include <map>

#include "pgconnection.h"
#include "storeerror.h"

namespace divrin::server {

namespace {

struct Column
{
    QString type;        // as format_type gives it
    bool identity = false;
};

// The columns of a table in their order.
std::vector<std::pair<QString, Column>> columnsOf(PgConnection &db, const QString &table)
{
    std::vector<std::pair<QString, Column>> result;
    // Numbers above 0 leave out the system columns, and dropped columns keep an entry that must be
    // passed over. An unknown table gives an empty list.
    const PgResult r = db.run("SELECT a.attname, format_type(a.atttypid, a.atttypmod), a.attidentity <> ''"
                              "  FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid"
                              " WHERE c.relnamespace = current_schema()::regnamespace AND c.relname = $1"
                              "   AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
                              PgParams().add(table));
    for (int i = 0; i < r.rows(); ++i)
        result.emplace_back(r.row(i).text(0), Column{r.row(i).text(1), r.row(i).text(2) == u"t"});
    return result;
}

// The columns of a table that exists here with every one of the columns named.
std::map<QString, Column> checkShape(PgConnection &db, const TableShape &table)
{
    bool known = false;
    for (const TableShape &own : pgTables(db))
        known = known || own.name == table.name;
    std::map<QString, Column> columns;
    if (known) {
        for (auto &column : columnsOf(db, table.name))
            columns.insert(std::move(column));
    }
    // The shape may name fewer columns than the table has, in an order of its own, but each must
    // exist.
    for (const QString &column : table.columns)
        known = known && columns.count(column);
    if (!known || table.columns.empty())
        throw StoreError("the database has no table " + table.name.toStdString() + " of these columns");
    return columns;
}

std::string quoted(const QString &name)
{
    // A quote inside the name is doubled: a"b becomes "a""b".
    std::string text = "\"";
    for (char c : name.toStdString())
        text += c == '"' ? std::string("\"\"") : std::string(1, c);
    return text + '"';
}

bool isTime(const QString &type)
{
    // Matches the types both with and without time zone.
    return type.startsWith(u"timestamp");
}

} // namespace

std::vector<TableShape> pgTables(PgConnection &db)
{
    std::vector<TableShape> result;
    // Only ordinary tables count, and schema_version is left out, so its row is not among the data
    // to copy.
    const PgResult r = db.run("SELECT relname FROM pg_class WHERE relnamespace = current_schema()::regnamespace"
                              " AND relkind = 'r' AND relname <> 'schema_version' ORDER BY oid");
    for (int i = 0; i < r.rows(); ++i)
        result.push_back(TableShape{r.row(i).text(0), {}});
    for (TableShape &table : result) {
        for (const auto &column : columnsOf(db, table.name))
            table.columns.push_back(column.first);
    }
    return result;
}

void pgReadTable(PgConnection &db, const TableShape &table, const std::function<void(const TableRow &)> &sink)
{
    const std::map<QString, Column> columns = checkShape(db, table);
    std::string sql = "SELECT ";
    std::vector<bool> bytes;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const Column &column = columns.at(table.columns[i]);
        const std::string name = quoted(table.columns[i]);
        sql += i ? ", " : "";
        // Timestamps are written to the second with a T between date and time, independent of the
        // session's DateStyle.
        sql += isTime(column.type) ? "to_char(" + name + ", 'YYYY-MM-DD\"T\"HH24:MI:SS')" : name;
        bytes.push_back(column.type == u"bytea");
    }
    sql += " FROM " + quoted(table.name);
    // One row is filled again for each result row, so a sink must copy what it wants to keep.
    TableRow row(table.columns.size());
    db.stream(sql, {}, [&](const PgRow &r) {
        for (int i = 0; i < int(row.size()); ++i) {
            if (r.isNull(i)) {
                // Without the reset, a NULL would show the value of the row before.
                row[i].reset();
            } else if (bytes[i]) {
                row[i] = r.bytes(i);
            } else {
                const std::string_view raw = r.raw(i);
                // A deep copy, because the view ends with the result that stream clears after the
                // sink.
                row[i] = QByteArray(raw.data(), qsizetype(raw.size()));
            }
        }
        sink(row);
    });
}

void pgWriteTable(PgConnection &db, const TableShape &table, const std::vector<TableRow> &rows)
{
    const std::map<QString, Column> columns = checkShape(db, table);
    std::string names, arrays;
    std::vector<bool> bytes;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        const Column &column = columns.at(table.columns[i]);
        names += (i ? ", " : "") + quoted(table.columns[i]);
        // Each column is one array parameter, such as $1::bigint[], and unnest puts the arrays
        // side by side as rows. The number of parameters thus depends on the columns and not on
        // the rows.
        arrays += (i ? ", $" : "$") + std::to_string(i + 1) + "::" + column.type.toStdString() + "[]";
        bytes.push_back(column.type == u"bytea");
    }
    const std::string sql = "INSERT INTO " + quoted(table.name) + "(" + names + ") SELECT * FROM unnest(" + arrays + ")";
    constexpr std::size_t kChunk = 5000;
    // 12000 rows go in as 5000, 5000 and 2000. The SQL text stays the same, so run prepares it
    // once per session. Without rows nothing is inserted.
    for (std::size_t first = 0; first < rows.size(); first += kChunk) {
        std::vector<PgArray> values(table.columns.size());
        for (std::size_t r = first; r < std::min(rows.size(), first + kChunk); ++r) {
            for (std::size_t i = 0; i < values.size(); ++i) {
                // at throws when a row has fewer values than the shape has columns.
                const std::optional<QByteArray> &value = rows[r].at(i);
                if (!value)
                    values[i].addNull();
                else if (bytes[i])
                    values[i].addBytes(*value);
                else
                    values[i].add(std::string_view(value->constData(), std::size_t(value->size())));
            }
        }
        PgParams params;
        for (const PgArray &array : values)
            params.add(array.text());
        db.run(sql, params);
    }
    // Identity columns go on from the highest value copied.
    for (const QString &name : table.columns) {
        if (!columns.at(name).identity)
            continue;
        // After a highest value of 42 the sequence gives 43. An empty table yields no row through
        // HAVING, and its sequence stays as it is. pg_get_serial_sequence parses the table as an
        // identifier, hence the quotes, but takes the column name literally.
        db.run("SELECT setval(pg_get_serial_sequence($1, $2), MAX(" + quoted(name) + ")) FROM " + quoted(table.name)
                   + " HAVING MAX(" + quoted(name) + ") IS NOT NULL",
               PgParams().add(QString::fromStdString(quoted(table.name))).add(name));
    }
}

} // namespace divrin::server
