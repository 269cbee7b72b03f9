#pragma once

// What the zkPubUtils tests share: a hook that records message boxes, a transport that
// records the calls going through it (forwarding to the real server, or answering from a
// script for the fault cases), a host configuration file of the test's own.

#include <map>
#include <memory>
#include <ostream>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "data/adoxml.h"
#include "data/recordset.h"
#include "support/recordinghook.h"
#include "zkfa/transport.h"

// Readable texts in failure messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace testsysparam {

struct Box
{
    QString text;
    QString caption;
    int flags = 0;
    bool operator==(const Box &) const = default;
};

// Records every message box; boxes OK, file dialogs cancelled, modal windows Cancel.
using RecordingHook = testsupport::RecordingHook<Box>;

struct Call
{
    QString method;
    QString parameters;
};

// Records every call; a method with a scripted reply gets it, the others go to `inner`
// (or fail with a text when there is none).
class RecordingTransport final : public zkfa::Transport
{
public:
    explicit RecordingTransport(std::unique_ptr<zkfa::Transport> inner = nullptr,
                                std::vector<Call> *log = nullptr)
        : m_inner(std::move(inner)), m_log(log) {}

    std::map<QString, zkfa::CallReply> script;

    zkfa::CallReply call(const QString &method, const QString &parameters) override
    {
        if (m_log)
            m_log->push_back({method, parameters});
        if (auto it = script.find(method); it != script.end())
            return it->second;
        if (m_inner)
            return m_inner->call(method, parameters);
        return {-1, QStringLiteral("no script for ") + method, {}};
    }
    void logout() override
    {
        if (m_inner)
            m_inner->logout();
    }

private:
    std::unique_ptr<zkfa::Transport> m_inner;
    std::vector<Call> *m_log;
};

// A rowset of text columns as the server writes it.
inline QByteArray rowset(const QStringList &fields, const std::vector<QStringList> &rows)
{
    std::vector<data::FieldDef> defs;
    for (const QString &f : fields)
        defs.push_back({f, data::FieldType::Text});
    data::Recordset rs(std::move(defs));
    for (const QStringList &row : rows) {
        std::vector<data::Variant> values;
        for (const QString &v : row)
            values.emplace_back(v);
        rs.appendRow(std::move(values));
    }
    return data::AdoXml::write(rs);
}

inline zkfa::CallReply hostContext(int userId)
{
    return {0, {}, rowset({"l_userid", "vc_username"}, {{QString::number(userId), QStringLiteral("张三")}})};
}

inline int countCalls(const std::vector<Call> &log, const QString &method)
{
    int n = 0;
    for (const Call &c : log)
        n += c.method == method;
    return n;
}

} // namespace testsysparam
