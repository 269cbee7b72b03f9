#pragma once

// The host's common library (libzkCommon.so; the module looks it up by name at run time).

#include <memory>

#include <QString>
#include <QStringList>

#include "data/recordset.h"
#include "zkcommon_global.h"

namespace zkcommon {

// Reads "select * from [SHEET$RANGE]" (no sheet: the first; no range: the whole sheet) from an
// .xls or .xlsx file into a recordset: fields F1..Fn by position, one record a row from the
// range's first row to the last row that holds a value, every cell with its own type.
// header: the first row names the fields instead of being a record. The file is only read.
// nullptr with *error set (Chinese, for the operator) when it cannot be read; never throws.
ZKCOMMON_EXPORT std::unique_ptr<data::Recordset> readWorkbook(const QString &query, const QString &path,
                                                              bool header, QString *error);

} // namespace zkcommon

extern "C" {

// Fills the two lists (either may be null) with the values and texts of the host dictionary
// dictName (UTF-8), in order; returns the number of entries, 0 when the server gives none.
ZKCOMMON_EXPORT int FillDictionaryToItems(const char *dictName, QStringList *values, QStringList *texts);

// readWorkbook() for the module: query and fileName UTF-8, flag nonzero for a title row that
// names the fields. 1 with *recordset set, or 0 with *error set.
ZKCOMMON_EXPORT unsigned char ReadExcelFile(const char *query, const char *fileName, unsigned char flag,
                                            std::shared_ptr<data::Recordset> *recordset, QString *error);
}
