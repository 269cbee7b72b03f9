#pragma once

// The annotated copy of a checked import workbook: the rows as read, a 错误信息 column with the
// check's message, problem rows highlighted. Written beside the workbook, never over it.

#include <vector>

#include <QString>

#include "import/settingsimport.h"

namespace data { class Recordset; }

namespace zkimport {

// "<folder>/<name>_检查结果.xlsx", with " (2)", " (3)" ... before the suffix while that file
// exists; never the workbook itself.
QString annotatedCopyPath(const QString &workbook);

// rows: the workbook as read, title row first (ImportCheckResult::rows). False with *error
// when the file cannot be written.
bool writeAnnotatedCopy(const QString &path, data::Recordset &rows, const std::vector<ImportProblem> &problems,
                        QString *error);

} // namespace zkimport
