#pragma once

// The import as the list screen's import action runs it: the open-file dialog, then the
// import with the host's message boxes, wait window and cursor.

#include <functional>

#include "import/settingsimport.h"

class QWidget;

namespace zkimport {

// The dialog's filter and title.
inline constexpr const char *kImportFileFilter = "Excel 工作簿(*.xls,*.xlsx)|*.xls;*.xlsx";
inline constexpr const char *kImportDialogTitle = "选择数据文件";

// Cancelling the dialog changes nothing, the date format included (end Cancelled). reload runs
// on the normal end, while "数据导入完成!" shows.
ImportOutcome runSettingsImport(QWidget *parent, bool verifyOn, const std::function<void()> &reload);

// 检查导入文件: the same dialog, then the check of the workbook; no problem is said in a message,
// problems in the check window (which offers the annotated copy). Nothing is imported.
void runImportFileCheck(QWidget *parent, bool verifyOn);

} // namespace zkimport
