#pragma once

#include <stdexcept>
#include <string>

namespace divrin::server {

// A failure of the storage (I/O, a lock held too long, a broken file or connection). The
// business methods turn it into a negative result with its text; it never reaches a client as
// a crash. A conflict is a transaction the database undid because another one ran at the same
// time (a serialization failure or a deadlock): it may simply be run again.
class StoreError : public std::runtime_error
{
public:
    explicit StoreError(const std::string &what, bool busy = false, bool conflict = false)
        : std::runtime_error(what), m_busy(busy), m_conflict(conflict) {}
    bool busy() const { return m_busy || m_conflict; }
    bool conflict() const { return m_conflict; }

private:
    bool m_busy;
    bool m_conflict;
};

} // namespace divrin::server
