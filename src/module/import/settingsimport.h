#pragma once

// The import of settings from a chosen workbook, without widgets: the date format, the
// existing settings, the reading, the row checks, the duplicate rules, one submission, the
// report and the ends of the import. The file dialog is the caller's (importaction.h).

#include <QString>

namespace zkimport {

class ImportUi;
class ServerChecks;

enum class ImportEnd {
    Cancelled,      // no file was chosen; nothing changed
    BeforeReading,  // the existing settings or the workbook could not be read; no wait window
    Failed,         // a row, the submission or an unexpected error ended it; nothing reloaded
    Normal,         // submitted and reported, or nothing to submit; the list was reloaded
};

struct ImportOutcome
{
    ImportEnd end = ImportEnd::BeforeReading;
    int records = 0;    // data rows of the workbook, rows with an empty column A included
    int accepted = 0;
};

// The import query: columns A to IU, rows 1 to 65535, the first sheet.
inline constexpr const char *kImportQuery = "select * from [$A1:IU65535]";

// Runs the import of fileName. verifyOn is the list screen's review switch; checks answers
// the three server checks (null: the business methods). Every outcome is shown through ui.
ImportOutcome importSettingsFromFile(const QString &fileName, bool verifyOn, ImportUi &ui,
                                     ServerChecks *checks = nullptr);

} // namespace zkimport
