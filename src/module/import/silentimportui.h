#pragma once

// The import without a person at the screen: no window, no cursor, nothing reloaded; the last
// message is kept for the caller (benchmarks and other headless runs).

#include "import/importui.h"

namespace zkimport {

class SilentImportUi final : public ImportUi
{
public:
    int message(const QString &text, const QString &, int) override
    {
        last = text;
        return 1;
    }
    void beginWait(const QString &) override {}
    void retitleWait(const QString &) override {}
    void progress(qint64, qint64) override {}
    void stage(const QString &) override {}
    void endWait() override {}
    void reload() override {}

    QString last;
};

} // namespace zkimport
