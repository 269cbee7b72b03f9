/*
 * Blocks SIGPIPE on the calling thread while the guard lives, then restores the mask it found.
 */
#include "zkfa/sigpipeguard.h"

#include <ctime>

#include <pthread.h>

namespace zkfa {

namespace {

sigset_t pipeOnly()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}

bool pipePending()
{
    sigset_t pending;
    sigpending(&pending);
    return sigismember(&pending, SIGPIPE) == 1;
}

} // namespace

SigpipeGuard::SigpipeGuard()
{
    const sigset_t pipe = pipeOnly();
    pthread_sigmask(SIG_BLOCK, &pipe, &m_saved);
    m_pendingBefore = pipePending();
}

SigpipeGuard::~SigpipeGuard()
{
    if (!m_pendingBefore && pipePending()) {
        const sigset_t pipe = pipeOnly();
        // A zero time-out polls without waiting. The signal must be consumed before the mask is
        // restored, or it would be delivered then.
        const timespec now{};
        sigtimedwait(&pipe, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &m_saved, nullptr);
}

} // namespace zkfa
