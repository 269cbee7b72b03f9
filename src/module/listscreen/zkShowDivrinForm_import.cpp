// The import commands: the import engineer's routines run the import and its instructions.
#include "listscreen/zkShowDivrinForm.h"

#include "import/zkImport.h"

void TShowDivrinForm::btnImportClick(QObject *)
{
    RunSettingsImport(*this);
}

void TShowDivrinForm::mni2Click(QObject *)
{
    ShowImportMemo();
}
