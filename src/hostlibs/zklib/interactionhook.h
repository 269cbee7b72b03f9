#pragma once

// Every message box, open or save dialog and modal window of the host and the module goes
// through here, so that a test can record what was shown and answer it. No hook: the real
// dialogs.

#include <QString>

class QDialog;
class QWidget;

namespace zk {

class InteractionHook
{
public:
    virtual ~InteractionHook() = default;
    // Returns the button pressed: 1 OK, 2 Cancel, 6 Yes, 7 No.
    virtual int messageBox(const QString &text, const QString &caption, int flags) = 0;
    // Returns the chosen path, empty for cancel.
    virtual QString openFileName(const QString &caption, const QString &dir, const QString &filter) = 0;
    virtual QString saveFileName(const QString &caption, const QString &dir, const QString &filter) = 0;
    // Runs (or answers) a modal window; returns its modal result (1 OK, 2 Cancel, ...).
    virtual int execModal(QDialog *dialog) = 0;
    // Opens a written document in its application; a hook only notes it by default.
    virtual bool openDocument(const QString &path) { (void)path; return true; }
};

// Not owned; null restores the real dialogs.
void setInteractionHook(InteractionHook *hook);
InteractionHook *interactionHook();

// The dialogs, through the hook when one is installed.
QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir = {},
                        const QString &filter = {});
// confirmOverwrite false: the caller asks itself before it replaces an existing file, so the
// dialog does not ask as well.
QString getSaveFileName(QWidget *parent, const QString &caption, const QString &dir = {},
                        const QString &filter = {}, bool confirmOverwrite = true);
int execModal(QDialog *dialog);
bool openDocument(const QString &path);

} // namespace zk
