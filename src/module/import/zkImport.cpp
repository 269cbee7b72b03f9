// The list screen's import commands.
#include "import/zkImport.h"

#include <memory>

#include <QToolButton>

#include "import/importaction.h"
#include "import/zkGddmAddMemoForm.h"
#include "listscreen/zkShowDivrinForm.h"

void RunSettingsImport(TShowDivrinForm &screen)
{
    // The list reloads through the screen's refresh button on the normal end.
    zkimport::runSettingsImport(&screen, screen.FVerifyOn, [&screen] { screen.btnRefresh->click(); });
}

bool ShowImportMemo()
{
    const auto form = std::make_unique<TzkGddmAddMemoForm>();
    return form->ShowModal() == ui::mrOk;
}
