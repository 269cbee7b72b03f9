#pragma once

// Starting the spreadsheet application, as CreateOleObject('Excel.Application') does, and the
// process-wide settings of the stand-in that answers it.

#include <memory>

#include <QString>
#include <QStringList>

#include "office_global.h"

namespace office {

class ExcelApplication;

struct AutomationSettings {
    QString version = QStringLiteral("16.0"); // Application.Version; below 12 SaveAs(path) writes .xls
    int sheetsInNewWorkbook = 3;              // Application.SheetsInNewWorkbook
    // The sheets of a start-up workbook template (a Book template in XLSTART), which a new
    // workbook copies instead of "Sheet1" to "SheetN"; a name Excel could not give a sheet
    // (empty, invalid or taken) becomes the next free "SheetN". Empty: no start-up template.
    QStringList startupSheetNames;
};

// Throws OfficeError when automation is switched off (setAutomationAvailable(false), or the
// environment variable ZK_OFFICE_AUTOMATION=0) or the program id is not Excel's.
ZKOFFICE_EXPORT std::unique_ptr<ExcelApplication> createApplication(const QString &progId);

ZKOFFICE_EXPORT void setAutomationAvailable(bool available);
ZKOFFICE_EXPORT bool automationAvailable();
ZKOFFICE_EXPORT void setAutomationSettings(const AutomationSettings &settings);
ZKOFFICE_EXPORT AutomationSettings automationSettings();

} // namespace office
