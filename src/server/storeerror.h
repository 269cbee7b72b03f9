#pragma once

#include <stdexcept>
#include <string>

namespace divrin::server {

// A failure of the storage (I/O, a lock held too long, a broken file). The business methods
// turn it into a negative result with its text; it never reaches a client as a crash.
class StoreError : public std::runtime_error
{
public:
    explicit StoreError(const std::string &what, bool busy = false)
        : std::runtime_error(what), m_busy(busy) {}
    bool busy() const { return m_busy; }

private:
    bool m_busy;
};

} // namespace divrin::server
