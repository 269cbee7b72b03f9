#pragma once

// The checks a workbook row must pass, in their order, each with its message.

#include <QString>

namespace data { class Recordset; }

namespace zkimport {

class ServerChecks;
struct ImportRow;

// Runs the checks on the current record, filling row as it goes. Gives the message of the
// first check that fails ("第<row>行…"), empty when the row passes them all; failedColumn,
// when given, receives the column of that check (0 for A ... 5 for F).
QString checkImportRow(const data::Recordset &records, int rowNumber, ServerChecks &checks, ImportRow &row,
                       int *failedColumn = nullptr);

} // namespace zkimport
