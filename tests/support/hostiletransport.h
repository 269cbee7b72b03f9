#pragma once

// The real server's replies, damaged on the way back as a broken or hostile server would send
// them, for tests that the host survives them: a renamed or missing field, a value of the
// wrong type, an empty or truncated rowset, a reply of 100 MB, a reply that comes after the
// time-out, a failure with a 10,000-character text. Without a damage set it passes every call
// on untouched.

#include <memory>

#include <QString>

#include "zkfa/transport.h"

namespace testsupport {

enum class Damage {
    None,
    RenamedField,      // the field is called field + "_X" in the schema and the rows
    MissingField,      // the field is gone from the schema and the rows
    WrongValue,        // every value of the field is "x?" (not of the field's type)
    WrongType,         // the field is declared as text, its values unchanged
    EmptyRowset,       // the schema, no rows
    TruncatedRowset,   // the reply cut in the middle
    HugeReply,         // the rows, then padding up to 100 MB
    LateReply,         // the server did the work; the answer came after the time-out
    LongError,         // a negative result with a 10,000-character text
};

// What a call that waited past the time-out gives the caller (the server's late answer is lost).
QString lateReplyText();

// Whether a text shown to the operator is Chinese (holds CJK ideographs).
inline bool hasCjk(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    return false;
}

class HostileTransport final : public zkfa::Transport
{
public:
    explicit HostileTransport(std::unique_ptr<zkfa::Transport> real);

    // Damages the replies of the method (of every method when empty) from now on; field names
    // the field of the field damages (lower case, as the server writes it).
    void damage(Damage kind, const QString &method = {}, const QString &field = {});
    void heal() { damage(Damage::None); }
    int damagedReplies() const { return m_damaged; }

    zkfa::CallReply call(const QString &method, const QString &parameters) override;
    void logout() override;

    // The damage itself, for fuzzing and for tests of a single reply.
    static zkfa::CallReply damaged(zkfa::CallReply reply, Damage kind, const QString &field);

private:
    std::unique_ptr<zkfa::Transport> m_real;
    Damage m_kind = Damage::None;
    QString m_method;
    QString m_field;
    int m_damaged = 0;
};

} // namespace testsupport
