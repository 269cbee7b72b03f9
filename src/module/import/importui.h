#pragma once

// What the import shows the operator, and the list reload it asks for: the core calls these,
// the host's message boxes, wait window and cursor answer them (hostimportui.h).

#include <QString>

#include "zklib/msgboxflags.h"

namespace zkimport {

class ImportUi
{
public:
    virtual ~ImportUi() = default;
    // A message box with the host's flags (zk::MsgBoxFlag); gives the button pressed.
    virtual int message(const QString &text, const QString &caption, int flags) = 0;
    // The hourglass and the wait window with its first text.
    virtual void beginWait(const QString &text) = 0;
    virtual void retitleWait(const QString &text) = 0;
    // The data row being checked out of the number of data rows.
    virtual void progress(qint64 row, qint64 rows) = 0;
    // A stage after the rows whose length is not known (the submission); empty when it ends.
    virtual void stage(const QString &text) = 0;
    // The cursor back to the default and the wait window closed.
    virtual void endWait() = 0;
    // Reloads the list screen's settings (its btnRefresh).
    virtual void reload() = 0;
};

} // namespace zkimport
