#pragma once

#include <functional>
#include <utility>

#include "ui/faultbarrier.h"

namespace ui {

// One notification slot in the manner of a published event: at most one handler, and a tag
// saying who installed it, so that an owner can clear it only while it is still its own.
// The handler runs behind the fault barrier: a fault ends the notification, and of faults in
// a row (painting asks again and again) only the first is reported.
template<typename Signature>
class GridHandler
{
public:
    using Function = std::function<Signature>;

    void set(Function function, const void *owner = nullptr)
    {
        m_function = std::move(function);
        m_owner = m_function ? owner : nullptr;
    }
    void clear() { set(nullptr); }
    const void *owner() const { return m_owner; }
    explicit operator bool() const { return bool(m_function); }

    template<typename... Args>
    void operator()(Args &&...args) const
    {
        if (m_function)
            m_faults.run(QString(), [&] { m_function(std::forward<Args>(args)...); });
    }

private:
    mutable FaultLatch m_faults;
    Function m_function;
    const void *m_owner = nullptr;
};

} // namespace ui
