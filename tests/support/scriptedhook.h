#pragma once

// An interaction hook that records what was shown and answers from a script, for the tests of
// the host libraries.

#include <deque>
#include <functional>

#include <QDialog>
#include <QString>
#include <QStringList>

#include "support/recordinghook.h"

using ShownBox = testsupport::ShownBox;

class RecordingHook final : public testsupport::RecordingHook<>
{
public:
    QStringList fileCaptions;
    QStringList filters;
    QStringList modals;         // object names, or class names where a window has none
    std::deque<int> answers;    // the next boxes' and modal windows' answers, in order
    QString openPath;
    QString savePath;
    std::function<int(QDialog *)> onModal;

private:
    int answerBox(const ShownBox &) override { return takeAnswer(1); }
    QString answerOpen(const testsupport::FileDialog &shown) override { return noteFile(shown, openPath); }
    QString answerSave(const testsupport::FileDialog &shown) override { return noteFile(shown, savePath); }
    int answerModal(QDialog &dialog) override
    {
        modals.append(dialog.objectName().isEmpty() ? QString::fromLatin1(dialog.metaObject()->className())
                                                    : dialog.objectName());
        if (onModal)
            return onModal(&dialog);
        return takeAnswer(2);
    }

    QString noteFile(const testsupport::FileDialog &shown, const QString &answer)
    {
        fileCaptions.append(shown.caption);
        filters.append(shown.filter);
        return answer;
    }
    int takeAnswer(int fallback)
    {
        if (answers.empty())
            return fallback;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
};
