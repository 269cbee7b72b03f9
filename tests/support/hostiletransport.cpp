/*
 * Passes calls to a real transport and spoils the replies on the way back. The call method decides
 * by the damage and method set last whether a reply is touched; damaged does the change and
 * depends on its arguments alone. Most kinds edit the rowset as text with regular expressions, so
 * they rely on the way the server writes its XML.
 */
#include "hostiletransport.h"

#include <QRegularExpression>

namespace testsupport {

namespace {

constexpr qsizetype kHugeBytes = 100 * 1024 * 1024;

// The rowset's text with a regular expression applied; the server writes one attribute a
// field, named as the field, in both the schema and the rows.
QByteArray replaced(const QByteArray &data, const QString &pattern, const QString &with)
{
    QString text = QString::fromUtf8(data);
    text.replace(QRegularExpression(pattern), with);
    return text.toUtf8();
}

QString field(const QString &name)
{
    // Escaped, so that a character with a meaning in regular expressions matches itself.
    return QRegularExpression::escape(name);
}

} // namespace

QString lateReplyText()
{
    return QStringLiteral("应用服务器在规定时间内没有应答（读取超时）");
}

HostileTransport::HostileTransport(std::unique_ptr<zkfa::Transport> real) : m_real(std::move(real)) {}

void HostileTransport::damage(Damage kind, const QString &method, const QString &fieldName)
{
    m_kind = kind;
    m_method = method;
    m_field = fieldName;
}

zkfa::CallReply HostileTransport::call(const QString &method, const QString &parameters)
{
    // An empty method name stands for every method.
    if (m_kind == Damage::None || (!m_method.isEmpty() && m_method != method))
        return m_real->call(method, parameters);
    ++m_damaged;
    // A refusal leaves the server untouched; every other damage comes after the server's work.
    zkfa::CallReply reply = m_kind == Damage::LongError ? zkfa::CallReply{} : m_real->call(method, parameters);
    return damaged(std::move(reply), m_kind, m_field);
}

void HostileTransport::logout()
{
    m_real->logout();
}

zkfa::CallReply HostileTransport::damaged(zkfa::CallReply reply, Damage kind, const QString &name)
{
    const QString f = field(name);
    switch (kind) {
    case Damage::None:
        break;
    case Damage::RenamedField:
        // The two groups keep what surrounds the name. For the field zqnm, name="zqnm" becomes
        // name="zqnm_X" in the schema, and zqnm="1" becomes zqnm_X="1" in a row.
        reply.data = replaced(reply.data, QStringLiteral("(name=\"|\\s)%1(=\"|\")").arg(f),
                              QStringLiteral("\\1%1_X\\2").arg(name));
        break;
    case Damage::MissingField:
        // [\s\S] also crosses line ends, and the lazy *? stops at the first closing tag, so the
        // fields after this one stay.
        reply.data = replaced(reply.data, QStringLiteral("<s:AttributeType name=\"%1\"[\\s\\S]*?</s:AttributeType>").arg(f), {});
        reply.data = replaced(reply.data, QStringLiteral("\\s%1=\"[^\"]*\"").arg(f), {});
        break;
    case Damage::WrongValue:
        // The white space before the name keeps a longer field name that ends in the same letters
        // from matching.
        reply.data = replaced(reply.data, QStringLiteral("(\\s%1=)\"[^\"]*\"").arg(f), QStringLiteral("\\1\"x?\""));
        break;
    case Damage::WrongType:
        reply.data = replaced(reply.data,
                              QStringLiteral("(<s:AttributeType name=\"%1\"[\\s\\S]*?dt:type=)\"[^\"]*\"").arg(f),
                              QStringLiteral("\\1\"string\""));
        break;
    case Damage::EmptyRowset:
        reply.data = replaced(reply.data, QStringLiteral("<z:row[^>]*/>"), {});
        break;
    case Damage::TruncatedRowset:
        reply.data.truncate(reply.data.size() / 2);
        break;
    case Damage::HugeReply:
        // The blanks go in before the closing tag, so the XML stays well formed. A reply of 1,000
        // bytes gets 104,856,600 of them, which makes 100 MiB in all.
        if (reply.data.isEmpty())
            reply.data = QByteArray(kHugeBytes, ' ');
        else
            reply.data.insert(reply.data.lastIndexOf("</rs:data>"), QByteArray(kHugeBytes - reply.data.size(), ' '));
        break;
    case Damage::LateReply:
        reply = zkfa::CallReply{-1, lateReplyText(), {}};
        break;
    case Damage::LongError:
        // Five characters repeated 2,000 times give the 10,000.
        reply = zkfa::CallReply{-1, QStringLiteral("服务器错误").repeated(2000), {}};
        break;
    }
    return reply;
}

} // namespace testsupport
