#pragma once

#include <functional>

class QWidget;

// Runs the whole import of settings from a workbook: file choice, row checks, duplicate rules,
// one submission, the report, and reload() on a normal end. verifyOn is the list screen's review
// state; dialogs are parented to parent.
void RunSettingsImport(QWidget *parent, bool verifyOn, const std::function<void()> &reload);

// 检查导入文件: checks a chosen workbook as the import would, every row, and lists the problems;
// nothing is imported.
void RunImportFileCheck(QWidget *parent, bool verifyOn);

// Shows the import instructions window modally; true when it closed with OK.
bool ShowImportMemo();
