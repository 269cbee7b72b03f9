#pragma once

// A transport that answers from a script, for the fault cases only (an error with or without
// a text, an empty answer, a transport that throws).

#include <functional>
#include <stdexcept>

#include <QStringList>

#include "zkfa/transport.h"

class ScriptedTransport final : public zkfa::Transport
{
public:
    using Answer = std::function<zkfa::CallReply(const QString &method, const QString &parameters)>;
    explicit ScriptedTransport(Answer answer, QStringList *log = nullptr) : m_answer(std::move(answer)), m_log(log) {}

    zkfa::CallReply call(const QString &method, const QString &parameters) override
    {
        if (m_log)
            m_log->append(method + QLatin1Char(' ') + parameters);
        return m_answer(method, parameters);
    }
    void logout() override {}

private:
    Answer m_answer;
    QStringList *m_log;
};
