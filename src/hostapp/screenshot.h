#pragma once

// --screenshot: opens a module in the host window, waits until its list has loaded, writes
// the main window as a PNG. Message boxes and modal windows are answered, not shown; any
// message shown while the module opens counts as a load failure.

#include <QString>

namespace fundhost {

class THostWindow;

// True once the PNG is written; false with the reason otherwise.
bool takeScreenshot(THostWindow &window, const QString &module, const QString &file, QString *error);

} // namespace fundhost
