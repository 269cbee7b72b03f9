#pragma once

// The real server's transport behind a decorator that notes every call before it goes on, and
// answers the faults a test names in the server's place.

#include <functional>
#include <memory>

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include "zkfa/transport.h"

namespace testsupport {

struct Call
{
    QString method;
    QString parameters;
};

class RecordingTransport final : public zkfa::Transport
{
public:
    explicit RecordingTransport(std::unique_ptr<zkfa::Transport> real);
    zkfa::CallReply call(const QString &method, const QString &parameters) override;
    void logout() override;

    QList<Call> calls;
    QList<Call> callsOf(const QString &method) const;

    // Methods answered here, on every call, instead of by the server.
    QHash<QString, zkfa::CallReply> faults;
    // Only the n-th call (1-based, counted from now) of the method gets this reply.
    void failCall(const QString &method, int n, const zkfa::CallReply &reply);
    // Runs after each call has been answered (a test acting while a batch is under way).
    std::function<void(const Call &)> afterCall;

private:
    std::unique_ptr<zkfa::Transport> m_real;
    QHash<QString, QPair<int, zkfa::CallReply>> m_nthFaults;
    QHash<QString, int> m_counts;
};

} // namespace testsupport
