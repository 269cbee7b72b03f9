/*
 * Each call is noted, then answered by the reply set for its n-th occurrence, else by a standing
 * fault, else by the wrapped transport; only this last path runs afterCall. logout goes straight
 * through, unrecorded.
 */
#include "recordingtransport.h"

namespace testsupport {

RecordingTransport::RecordingTransport(std::unique_ptr<zkfa::Transport> real) : m_real(std::move(real)) {}

zkfa::CallReply RecordingTransport::call(const QString &method, const QString &parameters)
{
    calls.append({method, parameters});
    const int n = ++m_counts[method];
    if (const auto nth = m_nthFaults.constFind(method); nth != m_nthFaults.constEnd() && nth->first == n)
        return nth->second;
    if (const auto fault = faults.constFind(method); fault != faults.constEnd())
        return *fault;
    zkfa::CallReply reply = m_real->call(method, parameters);
    if (afterCall)
        afterCall(calls.last());
    return reply;
}

void RecordingTransport::logout()
{
    m_real->logout();
}

QList<Call> RecordingTransport::callsOf(const QString &method) const
{
    QList<Call> result;
    for (const Call &c : calls)
        if (c.method == method)
            result.append(c);
    return result;
}

void RecordingTransport::failCall(const QString &method, int n, const zkfa::CallReply &reply)
{
    // Restarting the count makes n relative to now: after three calls, n = 1 hits the fourth. A
    // pending entry for the method is replaced.
    m_counts[method] = 0;
    m_nthFaults.insert(method, {n, reply});
}

} // namespace testsupport
