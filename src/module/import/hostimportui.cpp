/*
 * Shows an import's messages, wait window and progress through the host's routines. m_waiting
 * records whether a wait is open, so that the cursor and window are put back once, at the latest
 * by the destructor.
 */
#include "import/hostimportui.h"

#include <QApplication>
#include <QCursor>

#include "zkfa/waitform.h"
#include "zklib/msgbox.h"

namespace zkimport {

HostImportUi::HostImportUi(std::function<void()> reload) : m_reload(std::move(reload)) {}

HostImportUi::~HostImportUi()
{
    // Never leave the hourglass behind, whatever ended the import.
    endWait();
}

int HostImportUi::message(const QString &text, const QString &caption, int flags)
{
    return zkMsgBox(text, caption, flags);
}

void HostImportUi::beginWait(const QString &text)
{
    // Qt stacks override cursors and endWait restores one, so a repeated beginWait must not push
    // another.
    if (!m_waiting)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    m_waiting = true;
    ShowWaitForm(text);
}

void HostImportUi::retitleWait(const QString &text)
{
    ShowWaitForm(text);
}

void HostImportUi::progress(qint64 row, qint64 rows)
{
    zkfa::waitFormProgress(row, rows);
}

void HostImportUi::stage(const QString &text)
{
    zkfa::waitFormStage(text);
}

void HostImportUi::endWait()
{
    // Lets the destructor follow an explicit endWait without restoring twice.
    if (!m_waiting)
        return;
    m_waiting = false;
    QApplication::restoreOverrideCursor();
    CloseWaitForm();
}

void HostImportUi::reload()
{
    if (m_reload)
        m_reload();
}

} // namespace zkimport
