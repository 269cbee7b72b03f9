#pragma once

// The import of settings from a chosen workbook, without widgets: the date format, the
// existing settings, the reading, the row checks, the duplicate rules, one submission, the
// report and the ends of the import. The file dialog is the caller's (importaction.h).

#include <memory>
#include <vector>

#include <QString>

namespace data { class Recordset; }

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
// The rows of a sheet the import takes, the title row included (an Excel 97-2003 sheet's
// rows but its last); a longer sheet is refused as a whole.
inline constexpr int kImportRowLimit = 65535;
// Column A of every row of the sheet, to count the rows beyond the import's range.
inline constexpr const char *kRowCountQuery = "select * from [$A1:A1048576]";

// Runs the import of fileName. verifyOn is the list screen's review switch; checks answers
// the three server checks (null: the business methods, each distinct question asked once).
// Every outcome is shown through ui.
ImportOutcome importSettingsFromFile(const QString &fileName, bool verifyOn, ImportUi &ui,
                                     ServerChecks *checks = nullptr);

// A problem the check found: the row number as the import counts it, the column (0 for A ...
// 5 for F; -1 for a duplicate, which concerns the row) and the import's own message.
struct ImportProblem
{
    int row = 0;
    int column = -1;
    QString message;
};

struct ImportCheckResult
{
    ImportOutcome outcome;                  // end Normal when every row was checked
    std::vector<ImportProblem> problems;    // in row order
    std::shared_ptr<data::Recordset> rows;  // the workbook as read, title row first
};

// Checks fileName as the import would, without stopping at a problem and without submitting
// anything: every row check and duplicate rule on every row; a row with a problem is not
// counted among the settings later rows are tested against. The server is asked once for the
// whole workbook ("Divrin_CheckImport"). Nothing is reloaded.
ImportCheckResult checkImportFile(const QString &fileName, bool verifyOn, ImportUi &ui);

} // namespace zkimport
