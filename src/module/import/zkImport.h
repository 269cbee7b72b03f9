#pragma once

class TShowDivrinForm;

// Runs the whole import of settings from a workbook for the list screen: file choice, row
// checks, duplicate rules, one submission, the report, and the reload on a normal end.
void RunSettingsImport(TShowDivrinForm &screen);

// Shows the import instructions window modally; true when it closed with OK.
bool ShowImportMemo();
