/*
 * Constructing the hook registers it with zk, and destroying it sets the hook to null, so only one
 * should be alive at a time. Message boxes and modal dialogs draw on one answer queue in call
 * order, while the file dialogs return a preset path.
 */
#pragma once

// An interaction hook that records what was shown and answers from a script, for tests.

#include <deque>
#include <functional>

#include <QDialog>
#include <QList>
#include <QString>

#include "zklib/interactionhook.h"

struct ShownBox
{
    QString text;
    QString caption;
    int flags = 0;
};

class RecordingHook final : public zk::InteractionHook
{
public:
    RecordingHook() { zk::setInteractionHook(this); }
    ~RecordingHook() override { zk::setInteractionHook(nullptr); }

    int messageBox(const QString &text, const QString &caption, int flags) override
    {
        boxes.append({text, caption, flags});
        return takeAnswer(1);
    }
    QString openFileName(const QString &caption, const QString &, const QString &filter) override
    {
        fileCaptions.append(caption);
        filters.append(filter);
        return openPath;
    }
    QString saveFileName(const QString &caption, const QString &, const QString &filter) override
    {
        fileCaptions.append(caption);
        filters.append(filter);
        return savePath;
    }
    int execModal(QDialog *dialog) override
    {
        // Noted before onModal runs, so a dialog opened from inside the callback is listed after
        // its parent.
        modals.append(dialog->objectName().isEmpty() ? QString::fromLatin1(dialog->metaObject()->className())
                                                      : dialog->objectName());
        // A set onModal alone decides the result and leaves the queue untouched for later boxes.
        if (onModal)
            return onModal(dialog);
        return takeAnswer(2);
    }

    QList<ShownBox> boxes;
    QStringList fileCaptions;
    QStringList filters;
    QStringList modals;
    std::deque<int> answers;
    QString openPath;
    QString savePath;
    std::function<int(QDialog *)> onModal;

private:
    int takeAnswer(int fallback)
    {
        // Running out of answers is no error: with answers {6}, a first message box gets 6 and a
        // second gets 1.
        if (answers.empty())
            return fallback;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
};
