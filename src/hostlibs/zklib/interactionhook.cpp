/*
 * File dialogs, modal windows and the opening of documents go to one global hook when it is set,
 * else to the real user interface. Both file name functions pass their result to
 * rememberDialogFolder, so a hook's answer also moves the next start folder.
 */
#include "zklib/interactionhook.h"

#include <memory>

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QUrl>

#include "ui/form.h"
#include "zklib/filedialog.h"

namespace zk {

namespace {
InteractionHook *g_hook = nullptr;
}

// The runner keeps its own copy of the pointer, so the hook must live until another hook or null
// is set here.
void setInteractionHook(InteractionHook *hook)
{
    g_hook = hook;
    // Modal forms of the UI platform go through the same hook.
    if (hook)
        ui::setModalRunner([hook](QDialog *dialog) { return hook->execModal(dialog); });
    else
        ui::setModalRunner({});
}

InteractionHook *interactionHook()
{
    return g_hook;
}

namespace {

QString runFileDialog(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                      QFileDialog::AcceptMode mode, bool confirmOverwrite)
{
    // The unique_ptr deletes the dialog on return, so closed dialogs do not pile up under the
    // parent.
    const std::unique_ptr<QFileDialog> dialog(makeFileDialog(parent, caption, dir, filter, mode));
    dialog->setOption(QFileDialog::DontConfirmOverwrite, !confirmOverwrite);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return {};
    return dialog->selectedFiles().first();
}

} // namespace

// The hook sees where the dialog would start, and a chosen file sets the next start.
QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    // The hook gets the resolved start path, while runFileDialog gets dir as it is because
    // makeFileDialog resolves it.
    const QString chosen = g_hook ? g_hook->openFileName(caption, dialogStartPath(dir), filter)
                                  : runFileDialog(parent, caption, dir, filter, QFileDialog::AcceptOpen, true);
    rememberDialogFolder(chosen);
    return chosen;
}

QString getSaveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                        bool confirmOverwrite)
{
    const QString chosen = g_hook ? g_hook->saveFileName(caption, dialogStartPath(dir), filter)
                                  : runFileDialog(parent, caption, dir, filter, QFileDialog::AcceptSave, confirmOverwrite);
    rememberDialogFolder(chosen);
    return chosen;
}

int execModal(QDialog *dialog)
{
    // No hook check is needed here, since setInteractionHook has already handed the hook to the
    // platform's modal runner.
    return ui::runModal(dialog);
}

} // namespace zk

namespace zk {

bool openDocument(const QString &path)
{
    if (g_hook)
        return g_hook->openDocument(path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace zk
