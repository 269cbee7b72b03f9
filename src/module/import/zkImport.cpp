// The list screen's import commands.
#include "import/zkImport.h"

#include <memory>

#include "import/importaction.h"
#include "import/zkGddmAddMemoForm.h"

void RunSettingsImport(QWidget *parent, bool verifyOn, const std::function<void()> &reload)
{
    zkimport::runSettingsImport(parent, verifyOn, reload);
}

void RunImportFileCheck(QWidget *parent, bool verifyOn)
{
    zkimport::runImportFileCheck(parent, verifyOn);
}

bool ShowImportMemo()
{
    // Created without a parent; on its first show the form centres itself on the main window.
    const auto form = std::make_unique<TzkGddmAddMemoForm>();
    // Any result other than mrOk gives false, the close button's mrCancel included.
    return form->ShowModal() == ui::mrOk;
}
