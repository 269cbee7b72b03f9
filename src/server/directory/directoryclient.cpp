/*
 * Checks an account and password against an LDAP directory, or merely probes it, through one
 * shared routine. That routine opens a fresh connection, sets its TLS rules, binds as the search
 * account or anonymously, looks for exactly one entry and binds again as that entry; the second
 * bind is the password check. One deadline spans these steps, and every return passes through a
 * helper that records whether the directory was reached. The routine does not validate its
 * options, so directoryConfigError has to be consulted beforehand.
 */
#include "directoryclient.h"

#include <chrono>
#include <memory>

#include <QUrl>

#include <ldap.h>

#include "ldapfilter.h"

namespace divrin::server {

namespace {

using Clock = std::chrono::steady_clock;

// One deadline for the whole login: every step gets what is left of the time-out.
class Deadline
{
public:
    explicit Deadline(int ms) : m_end(Clock::now() + std::chrono::milliseconds(std::max(ms, 1))) {}
    timeval left() const
    {
        // The floor of 1000 microseconds keeps an expired deadline from giving a zero or negative
        // time-out. With 2,500,000 left the result is 2 seconds and 500,000 microseconds.
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(m_end - Clock::now()).count();
        const long long rest = std::max<long long>(us, 1000);
        return timeval{time_t(rest / 1000000), suseconds_t(rest % 1000000)};
    }
    bool passed() const { return Clock::now() >= m_end; }

private:
    Clock::time_point m_end;
};

// unique_ptr skips its deleter for a null pointer, so a handle that was never created is not
// unbound.
struct LdapDeleter
{
    void operator()(LDAP *ld) const { ldap_unbind_ext_s(ld, nullptr, nullptr); }
};
using LdapPtr = std::unique_ptr<LDAP, LdapDeleter>;

struct MessageDeleter
{
    void operator()(LDAPMessage *m) const { ldap_msgfree(m); }
};

// The options hold a fixed duration, not a moving end, so this is called again before each bind
// and StartTLS; otherwise every step would get the full time-out anew. The search takes its own
// timeval instead.
void applyDeadline(LDAP *ld, const Deadline &deadline)
{
    const timeval tv = deadline.left();
    ldap_set_option(ld, LDAP_OPT_NETWORK_TIMEOUT, &tv);
    ldap_set_option(ld, LDAP_OPT_TIMEOUT, &tv);
}

QString diagnostic(LDAP *ld)
{
    // The library allocates this text, so it is copied and then released with ldap_memfree, not
    // free or delete.
    char *text = nullptr;
    ldap_get_option(ld, LDAP_OPT_DIAGNOSTIC_MESSAGE, &text);
    const QString s = text ? QString::fromUtf8(text) : QString();
    ldap_memfree(text);
    return s;
}

// A failure of the connection itself: the certificate's checks, or no directory in time.
DirectoryVerdict connectionFailure(LDAP *ld, int rc, const char *step, const Deadline &deadline)
{
    QString detail = QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromUtf8(ldap_err2string(rc)));
    if (const QString more = diagnostic(ld); !more.isEmpty())
        detail += QStringLiteral(" (") + more + QLatin1Char(')');
    const QString lower = detail.toLower();
    if (lower.contains(QLatin1String("certificate")) || lower.contains(QLatin1String("verif"))
        || lower.contains(QLatin1String("tls")) || lower.contains(QLatin1String("ssl")))
        return {DirectoryVerdict::Untrusted, detail};
    if (deadline.passed() && !detail.contains(QLatin1String("time")))
        return {DirectoryVerdict::Unavailable, detail + QStringLiteral(" (time-out)")};
    return {DirectoryVerdict::Unavailable, detail};
}

// Result codes that say nothing about the credentials. Without this split, a directory that is
// down or busy during the operator's bind would be reported as a wrong password.
bool isConnectionError(int rc)
{
    return rc == LDAP_SERVER_DOWN || rc == LDAP_TIMEOUT || rc == LDAP_CONNECT_ERROR || rc == LDAP_UNAVAILABLE
        || rc == LDAP_BUSY || rc == LDAP_TIMELIMIT_EXCEEDED || rc == LDAP_LOCAL_ERROR || rc == LDAP_OTHER;
}

// With an empty name and password this is an anonymous bind, which is how the search runs when no
// search account is configured.
int simpleBind(LDAP *ld, const QByteArray &dn, const QByteArray &password)
{
    berval cred{ber_len_t(password.size()), const_cast<char *>(password.constData())};
    return ldap_sasl_bind_s(ld, dn.isEmpty() ? nullptr : dn.constData(), LDAP_SASL_SIMPLE, &cred, nullptr, nullptr, nullptr);
}

} // namespace

// The checks run in order and only the first problem is returned. An empty url is no error,
// because then no directory is used.
QString directoryConfigError(const DirectoryOptions &o)
{
    if (!o.configured())
        return {};
    const QUrl url(o.url);
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("ldap") && scheme != QLatin1String("ldaps"))
        return QStringLiteral("[Directory] Url must be ldap:// or ldaps:// (%1)").arg(o.url);
    if (url.host().isEmpty())
        return QStringLiteral("[Directory] Url names no host (%1)").arg(o.url);
    if (scheme == QLatin1String("ldap") && !o.startTls && !o.allowPlaintext)
        return QStringLiteral("[Directory] Url is ldap:// without TLS: set StartTls=true (or AllowPlaintext=true for a trial)");
    if (scheme == QLatin1String("ldaps") && o.startTls)
        return QStringLiteral("[Directory] StartTls is for ldap:// URLs; ldaps:// is TLS already");
    if (o.baseDn.isEmpty())
        return QStringLiteral("[Directory] BaseDn is required");
    if (!o.userFilter.contains(QLatin1String("%s")))
        return QStringLiteral("[Directory] UserFilter must contain %s for the account, e.g. (uid=%s)");
    // Both or neither: comparing the two emptiness tests catches a name without a password as well
    // as a password without a name.
    if (o.bindDn.isEmpty() != o.bindPassword.isEmpty())
        return QStringLiteral("[Directory] BindDn and BindPassword go together");
    return {};
}

DirectoryClient::DirectoryClient(DirectoryOptions options) : m_options(std::move(options)) {}

DirectoryVerdict DirectoryClient::authenticate(const QString &account, const QString &password) const
{
    // An empty password would be an unauthenticated bind, which directories accept.
    if (account.isEmpty() || password.isEmpty())
        return {DirectoryVerdict::Rejected, QStringLiteral("empty account or password")};
    return run(&account, &password);
}

DirectoryVerdict DirectoryClient::probe() const
{
    return run(nullptr, nullptr);
}

DirectoryVerdict DirectoryClient::run(const QString *account, const QString *password) const
{
    const Deadline deadline(m_options.timeoutMs);
    // A rejection counts as reachable, since the directory had to answer to give it; Unavailable
    // and Untrusted clear the flag.
    const auto finish = [this](DirectoryVerdict v) {
        m_reachable = v.kind == DirectoryVerdict::Accepted || v.kind == DirectoryVerdict::Rejected;
        return v;
    };

    LDAP *raw = nullptr;
    int rc = ldap_initialize(&raw, m_options.url.toUtf8().constData());
    LdapPtr ld(raw);
    if (rc != LDAP_SUCCESS || !ld)
        return finish({DirectoryVerdict::Unavailable, QStringLiteral("ldap_initialize: %1").arg(QString::fromUtf8(ldap_err2string(rc)))});

    const int version = LDAP_VERSION3;
    ldap_set_option(ld.get(), LDAP_OPT_PROTOCOL_VERSION, &version);
    // With referrals off, the library does not follow the directory's pointers to other servers.
    ldap_set_option(ld.get(), LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
    // The certificate is checked as the host's transport checks the server's: a chain to a
    // trusted authority and the name of the URL, TLS 1.2 at least.
    const int demand = LDAP_OPT_X_TLS_DEMAND;
    ldap_set_option(ld.get(), LDAP_OPT_X_TLS_REQUIRE_CERT, &demand);
    const int minimum = LDAP_OPT_X_TLS_PROTOCOL_TLS1_2;
    ldap_set_option(ld.get(), LDAP_OPT_X_TLS_PROTOCOL_MIN, &minimum);
    if (!m_options.caFile.isEmpty())
        ldap_set_option(ld.get(), LDAP_OPT_X_TLS_CACERTFILE, m_options.caFile.toUtf8().constData());
    const int client = 0;
    // Must stay after the TLS options above: it builds a new client context from them, and options
    // set later would not be part of it.
    ldap_set_option(ld.get(), LDAP_OPT_X_TLS_NEWCTX, &client);

    applyDeadline(ld.get(), deadline);
    if (m_options.startTls) {
        rc = ldap_start_tls_s(ld.get(), nullptr, nullptr);
        if (rc != LDAP_SUCCESS)
            return finish(connectionFailure(ld.get(), rc, "StartTLS", deadline));
    }

    applyDeadline(ld.get(), deadline);
    rc = simpleBind(ld.get(), m_options.bindDn.toUtf8(), m_options.bindPassword.toUtf8());
    if (rc != LDAP_SUCCESS) {
        if (isConnectionError(rc))
            return finish(connectionFailure(ld.get(), rc, "bind", deadline));
        // The search account itself was refused: the configuration is wrong, not the operator.
        return finish({DirectoryVerdict::Unavailable,
                       QStringLiteral("the search account was refused: %1").arg(QString::fromUtf8(ldap_err2string(rc)))});
    }
    // probe() passes no account and ends here, so a health check covers the connection, TLS and
    // the search account's bind, but not the search.
    if (!account)
        return finish({DirectoryVerdict::Accepted, {}});

    const QByteArray filter = accountFilter(m_options.userFilter, *account);
    // Only the entry's name is needed for the second bind, so no attributes are requested.
    char noAttributes[] = LDAP_NO_ATTRS;
    char *attributes[] = {noAttributes, nullptr};
    timeval tv = deadline.left();
    LDAPMessage *found = nullptr;
    // The size limit of 2 is enough to tell one match from several. Two matches can come back as a
    // success with two entries, while three exceed the limit, so both the code and the count are
    // checked.
    rc = ldap_search_ext_s(ld.get(), m_options.baseDn.toUtf8().constData(), LDAP_SCOPE_SUBTREE, filter.constData(),
                           attributes, 0, nullptr, nullptr, &tv, 2, &found);
    // Takes ownership before the code is examined, because a failed search can also hand back a
    // message that must be freed.
    std::unique_ptr<LDAPMessage, MessageDeleter> result(found);
    if (rc == LDAP_SIZELIMIT_EXCEEDED)
        return finish({DirectoryVerdict::Rejected, QStringLiteral("the account names more than one entry")});
    if (rc != LDAP_SUCCESS) {
        if (isConnectionError(rc))
            return finish(connectionFailure(ld.get(), rc, "search", deadline));
        return finish({DirectoryVerdict::Unavailable, QStringLiteral("search: %1").arg(QString::fromUtf8(ldap_err2string(rc)))});
    }
    const int entries = ldap_count_entries(ld.get(), result.get());
    if (entries != 1)
        return finish({DirectoryVerdict::Rejected,
                       entries == 0 ? QStringLiteral("no such account") : QStringLiteral("the account names more than one entry")});
    char *dn = ldap_get_dn(ld.get(), ldap_first_entry(ld.get(), result.get()));
    const QByteArray entryDn = dn ? QByteArray(dn) : QByteArray();
    ldap_memfree(dn);
    if (entryDn.isEmpty())
        return finish({DirectoryVerdict::Rejected, QStringLiteral("the entry has no name")});

    // Same connection, new identity: this bind replaces the search account's. A refusal now
    // concerns the operator and gives Rejected, whereas a refusal of the first bind gave
    // Unavailable.
    applyDeadline(ld.get(), deadline);
    rc = simpleBind(ld.get(), entryDn, password->toUtf8());
    if (rc == LDAP_SUCCESS)
        return finish({DirectoryVerdict::Accepted, {}});
    if (isConnectionError(rc))
        return finish(connectionFailure(ld.get(), rc, "bind", deadline));
    return finish({DirectoryVerdict::Rejected, QString::fromUtf8(ldap_err2string(rc))});
}

} // namespace divrin::server
