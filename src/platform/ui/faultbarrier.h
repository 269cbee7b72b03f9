#pragma once

// The fault barrier. Wherever the platform calls code of the module or the host (action
// handlers, the idle updater, grid notifications and painting, dialog slots, timers), it
// calls it through here: an exception ends that one action with a message to the operator
// and never reaches Qt's event loop, which is not built to be unwound.

#include <exception>
#include <functional>
#include <utility>

#include <QString>

namespace ui {

// Shows a fault: the caption names the action that ended, the text its cause. The controls
// library installs its message box (flags 48); without a reporter the fault is only logged.
using FaultReporter = std::function<void(const QString &caption, const QString &text)>;
void setFaultReporter(FaultReporter reporter);
void reportFault(const QString &caption, const QString &text);

// The operator's text for an exception: its own text when that is written for the operator
// (Chinese), else a Chinese text that says what kind of fault it was.
QString faultText(const std::exception_ptr &error);

// Runs work now; a fault is reported at once under caption. True when work finished.
template <typename Work>
bool guarded(const QString &caption, Work &&work) noexcept
{
    try {
        std::forward<Work>(work)();
        return true;
    } catch (...) {
        reportFault(caption, faultText(std::current_exception()));
        return false;
    }
}

// A call site that runs again and again by itself (an update handler on every idle run, a
// painting hook on every paint): of a run of faults only the first is reported, and later,
// when the current event is done, since no window may open in the middle of painting. While
// one such report is waiting or shown, faults of other sites are not reported either.
class FaultLatch
{
public:
    template <typename Work>
    bool run(const QString &caption, Work &&work) noexcept
    {
        try {
            std::forward<Work>(work)();
            m_tripped = false;
            return true;
        } catch (...) {
            trip(caption, std::current_exception());
            return false;
        }
    }

private:
    void trip(const QString &caption, const std::exception_ptr &error) noexcept;
    bool m_tripped = false;
};

// A slot behind the barrier, for connecting code of the module to a widget's signal:
// connect(button, &QPushButton::clicked, this, ui::guardedSlot(caption, [this] { ... })).
template <typename Work>
auto guardedSlot(QString caption, Work work)
{
    return [caption = std::move(caption), work = std::move(work)]() mutable { guarded(caption, work); };
}

} // namespace ui
