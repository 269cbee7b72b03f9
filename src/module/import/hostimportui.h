#pragma once

// The import's messages, wait window and cursor through the host's libraries: zkMsgBox (and
// so the controls library's interaction hook), ShowWaitForm/CloseWaitForm with the progress
// bar, and the application's override cursor.

#include <functional>

#include "import/importui.h"

namespace zkimport {

class HostImportUi final : public ImportUi
{
public:
    explicit HostImportUi(std::function<void()> reload);
    ~HostImportUi() override;

    int message(const QString &text, const QString &caption, int flags) override;
    void beginWait(const QString &text) override;
    void retitleWait(const QString &text) override;
    void progress(qint64 row, qint64 rows) override;
    void stage(const QString &text) override;
    void endWait() override;
    void reload() override;

private:
    std::function<void()> m_reload;
    bool m_waiting = false;
};

} // namespace zkimport
