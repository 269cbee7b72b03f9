#pragma once

#include <functional>
#include <vector>

#include "store.h"

namespace divrin::server {

class PgConnection;

// Whole tables of the PostgreSQL store, for the copy between databases (see Store::tables).
// Table and column names are checked against the database's own catalogue before use.
std::vector<TableShape> pgTables(PgConnection &db);
void pgReadTable(PgConnection &db, const TableShape &table, const std::function<void(const TableRow &)> &sink);
void pgWriteTable(PgConnection &db, const TableShape &table, const std::vector<TableRow> &rows);

} // namespace divrin::server
