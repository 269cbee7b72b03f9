#pragma once

// The host tests' world: configuration and data folders in one temporary folder for the whole
// program, so nothing touches the real home; a recording interaction hook.

#include <functional>

#include <QDialog>
#include <QString>

#include "support/recordinghook.h"
#include "support/testfolders.h"

namespace hosttest {

inline QString testHome()
{
    return testsupport::testHome();
}

using Shown = testsupport::ShownBox;

// Notes every message box (answered OK); modal windows are cancelled unless a test answers.
class RecordingHook final : public testsupport::RecordingHook<>
{
public:
    std::function<int(QDialog *)> modal;

private:
    int answerModal(QDialog &dialog) override { return modal ? modal(&dialog) : 2; }
};

} // namespace hosttest
