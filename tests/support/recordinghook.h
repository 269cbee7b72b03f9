#pragma once

// An interaction hook for tests, installed while it lives: it records every message box, file
// dialog and modal window, and answers them as the test's own hook decides (by default: boxes
// OK, file dialogs cancelled, modal windows Cancel). The box record is a parameter, so that a
// test can note more about the moment a box appeared.

#include <functional>

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>

#include "zklib/interactionhook.h"

namespace testsupport {

struct ShownBox
{
    QString text;
    QString caption;
    int flags = 0;
};

struct FileDialog
{
    QString caption;
    QString dir;
    QString filter;
};

// Shows a modal window as running it would, and runs the script while it is up; a window the
// script leaves open gives `leftOpen` (how a test cancels it), a closed one its result.
inline int runModal(QDialog &dialog, const std::function<void(QDialog &)> &script, int leftOpen)
{
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog))
        qWarning("modal window not exposed");
    if (script)
        script(dialog);
    const int result = dialog.isVisible() ? leftOpen : dialog.result();
    dialog.hide();
    return result;
}

template <typename Box = ShownBox>
class RecordingHook : public zk::InteractionHook
{
public:
    RecordingHook() { zk::setInteractionHook(this); }
    ~RecordingHook() override { zk::setInteractionHook(nullptr); }
    RecordingHook(const RecordingHook &) = delete;
    RecordingHook &operator=(const RecordingHook &) = delete;

    int messageBox(const QString &text, const QString &caption, int flags) final
    {
        Box shown{text, caption, flags};
        noteBox(shown);
        boxes.append(shown);
        return answerBox(shown);
    }
    QString openFileName(const QString &caption, const QString &dir, const QString &filter) final
    {
        dialogs.append({caption, dir, filter});
        return answerOpen(dialogs.last());
    }
    QString saveFileName(const QString &caption, const QString &dir, const QString &filter) final
    {
        dialogs.append({caption, dir, filter});
        return answerSave(dialogs.last());
    }
    int execModal(QDialog *dialog) final
    {
        modalClasses << QString::fromLatin1(dialog->metaObject()->className());
        return answerModal(*dialog);
    }

    QList<Box> boxes;
    QList<FileDialog> dialogs;
    QStringList modalClasses;   // class names of the modal windows shown

protected:
    virtual void noteBox(Box &) {}
    virtual int answerBox(const Box &) { return 1; }
    virtual QString answerOpen(const FileDialog &) { return {}; }
    virtual QString answerSave(const FileDialog &) { return {}; }
    virtual int answerModal(QDialog &) { return 2; }
};

} // namespace testsupport
