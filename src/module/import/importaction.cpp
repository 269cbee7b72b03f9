#include "import/importaction.h"

#include <QFileInfo>

#include "import/dialogfilter.h"
#include "import/hostimportui.h"
#include "zklib/interactionhook.h"

namespace zkimport {

ImportOutcome runSettingsImport(QWidget *parent, bool verifyOn, const std::function<void()> &reload)
{
    const QString fileName = zk::getOpenFileName(parent, QString::fromUtf8(kImportDialogTitle), {},
                                                 qtDialogFilter(QString::fromUtf8(kImportFileFilter)));
    if (fileName.isEmpty())
        return ImportOutcome{ImportEnd::Cancelled};
    HostImportUi ui(reload);
    return importSettingsFromFile(QFileInfo(fileName).absoluteFilePath(), verifyOn, ui);
}

} // namespace zkimport
