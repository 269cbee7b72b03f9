// The import commands: the import engineer's routines run the import and its instructions.
#include "listscreen/zkShowDivrinForm.h"

#include <QToolButton>

#include "import/zkImport.h"

void TShowDivrinForm::btnImportClick(QObject *)
{
    // The list reloads through the screen's refresh button on the normal end.
    RunSettingsImport(this, FVerifyOn, [this] { btnRefresh->click(); });
}

void TShowDivrinForm::actCheckImportClick(QObject *)
{
    RunImportFileCheck(this, FVerifyOn);
}

void TShowDivrinForm::mni2Click(QObject *)
{
    ShowImportMemo();
}
