#pragma once

// The test program's own home: one temporary folder for the whole program holding the host's
// configuration file and the XDG configuration and data folders, made and exported on first
// use, so that nothing a test does reaches the real home.

#include <QString>

namespace testsupport {

QString testHome();
QString testHomeFile(const QString &name);
// Forgets every operator setting stored so far (the XDG configuration folder).
void clearStoredSettings();

// Where tests save the pictures they take: $ZK_SCREENSHOT_DIR when set (scripts/screenshots.sh
// points it at docs/), else a folder in the build tree. Made when missing.
QString screenshotDir();

} // namespace testsupport
