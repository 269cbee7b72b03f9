/*
 * Routes file dialogs, modal windows and document opening either to one installed hook or to the
 * real desktop. The file and document routines test the shared g_hook pointer on each call,
 * whereas modal windows reach the hook through the runner that setInteractionHook registers with
 * the UI platform.
 */
#include "zklib/interactionhook.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QUrl>

#include "ui/form.h"

namespace zk {

namespace {
InteractionHook *g_hook = nullptr;
}

void setInteractionHook(InteractionHook *hook)
{
    // The runner below captures the pointer too, so pass null here before the hook is destroyed.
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

QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    if (g_hook)
        return g_hook->openFileName(caption, dir, filter);
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString getSaveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                        bool confirmOverwrite)
{
    // The hook is not told about confirmOverwrite.
    if (g_hook)
        return g_hook->saveFileName(caption, dir, filter);
    const QFileDialog::Options options = confirmOverwrite ? QFileDialog::Options() : QFileDialog::DontConfirmOverwrite;
    return QFileDialog::getSaveFileName(parent, caption, dir, filter, nullptr, options);
}

int execModal(QDialog *dialog)
{
    return ui::runModal(dialog);
}

} // namespace zk

namespace zk {

bool openDocument(const QString &path)
{
    if (g_hook)
        return g_hook->openDocument(path);
    // fromLocalFile keeps characters such as # in a file name from being read as URL syntax.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace zk
