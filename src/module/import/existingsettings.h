#pragma once

// The settings the server already holds, loaded into KnownSettings before the workbook is read.

#include <QString>

namespace zkimport {

class KnownSettings;

// Calls "Divrin_List_Excel" for every account book and appends one entry a row in the server's
// order. False when the call failed, with the server's text in error (possibly empty); no rows
// or no recordset leave known empty. A "d_date" that is no date in the short date format
// throws data::DataError.
bool loadKnownSettings(const QString &verify, KnownSettings &known, QString &error);

} // namespace zkimport
