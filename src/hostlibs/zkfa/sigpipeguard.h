#pragma once

// A write to a connection the peer has closed raises SIGPIPE, which ends the process unless
// something ignores it. The HTTP library's sends cannot ask not to (MSG_NOSIGNAL), nor can
// OpenSSL's, so the transport blocks the signal on its own thread for the length of a call and
// takes back one that the call raised: the write fails with EPIPE instead, whoever the host is.
// Private to the HTTP transport.

#include <csignal>

namespace zkfa {

class SigpipeGuard
{
public:
    SigpipeGuard();
    ~SigpipeGuard();
    SigpipeGuard(const SigpipeGuard &) = delete;
    SigpipeGuard &operator=(const SigpipeGuard &) = delete;

private:
    sigset_t m_saved;
    bool m_pendingBefore = false;   // one that was already pending is not ours to take
};

} // namespace zkfa
