/*
 * Runs two operator actions on a chosen workbook: the import, and the check without import. Both
 * ask for the file through the same dialog, stop quietly when it is cancelled, and pass an
 * absolute path and a HostImportUi on; the check then shows its findings in a message or a modal
 * window.
 */
#include "import/importaction.h"

#include <QApplication>
#include <QFileInfo>

#include "import/dialogfilter.h"
#include "import/hostimportui.h"
#include "import/zkImportCheckFrm.h"
#include "zklib/msgbox.h"
#include "zklib/interactionhook.h"

namespace zkimport {

ImportOutcome runSettingsImport(QWidget *parent, bool verifyOn, const std::function<void()> &reload)
{
    const QString fileName = zk::getOpenFileName(parent, QString::fromUtf8(kImportDialogTitle), {},
                                                 qtDialogFilter(QString::fromUtf8(kImportFileFilter)));
    if (fileName.isEmpty())
        return ImportOutcome{ImportEnd::Cancelled};
    // The hourglass from the moment the file is chosen: the settings and a large workbook are
    // read before the wait window opens, and the closed dialog's area is painted again first.
    struct BusyFromChoice
    {
        // The cursor is set before events run, so the repaint already happens under the hourglass.
        // User input is held back, so no click can start another action here.
        BusyFromChoice()
        {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        ~BusyFromChoice() { QApplication::restoreOverrideCursor(); }
    } busy;
    // Declared after busy and so destroyed first: its own wait cursor, if still set, comes off
    // before the outer one.
    HostImportUi ui(reload);
    return importSettingsFromFile(QFileInfo(fileName).absoluteFilePath(), verifyOn, ui);
}

void runImportFileCheck(QWidget *parent, bool verifyOn)
{
    const QString fileName = zk::getOpenFileName(parent, QString::fromUtf8(kImportDialogTitle), {},
                                                 qtDialogFilter(QString::fromUtf8(kImportFileFilter)));
    if (fileName.isEmpty())
        return;
    const QString path = QFileInfo(fileName).absoluteFilePath();
    HostImportUi ui([] {});
    const ImportCheckResult result = checkImportFile(path, verifyOn, ui);
    // Only a normal end with at least one record gets a verdict here.
    if (result.outcome.end != ImportEnd::Normal || result.outcome.records == 0)
        return;
    if (result.problems.empty()) {
        zkMsgBox(parent, QStringLiteral("文件中共有%1条记录，检查未发现问题，可以导入").arg(result.outcome.records),
                 QStringLiteral("检查导入文件"), zk::MbIconInformation);
        return;
    }
    TzkImportCheckFrm form(parent, path, result);
    form.CentreOnMainForm(true);
    form.ShowModal();
}

} // namespace zkimport
