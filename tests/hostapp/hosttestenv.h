#pragma once

// The host tests' world: configuration and data folders in one temporary folder for the whole
// program, so nothing touches the real home; a recording interaction hook.

#include <QDialog>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include "zklib/interactionhook.h"

namespace hosttest {

inline QString testHome()
{
    static QTemporaryDir *dir = [] {
        auto *d = new QTemporaryDir;
        qputenv("FUNDHOST_CONFIG", d->filePath(QStringLiteral("fundhost.conf")).toUtf8());
        qputenv("XDG_CONFIG_HOME", d->filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", d->filePath(QStringLiteral("data")).toUtf8());
        return d;
    }();
    return dir->path();
}

struct Shown
{
    QString text;
    QString caption;
    int flags;
};

// Notes every message box (answered OK); modal windows are cancelled unless a test answers.
class RecordingHook final : public zk::InteractionHook
{
public:
    RecordingHook() { zk::setInteractionHook(this); }
    ~RecordingHook() override { zk::setInteractionHook(nullptr); }

    int messageBox(const QString &text, const QString &caption, int flags) override
    {
        boxes.append({text, caption, flags});
        return 1;
    }
    QString openFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(const QString &, const QString &, const QString &) override { return {}; }
    int execModal(QDialog *dialog) override { return modal ? modal(dialog) : 2; }

    QList<Shown> boxes;
    std::function<int(QDialog *)> modal;
};

} // namespace hosttest
