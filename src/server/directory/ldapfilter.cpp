/*
 * Builds the LDAP search filter for one account, escaping the name's UTF-8 bytes so that they stay
 * a plain value.
 */
#include "ldapfilter.h"

namespace divrin::server {

QByteArray escapeFilterValue(const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        switch (c) {
        case '*': out += "\\2a"; break;
        case '(': out += "\\28"; break;
        case ')': out += "\\29"; break;
        case '\\': out += "\\5c"; break;
        case '\0': out += "\\00"; break;
        default: out += c;
        }
    }
    return out;
}

QByteArray accountFilter(const QString &userFilter, const QString &account)
{
    QByteArray filter = userFilter.toUtf8();
    // The inserted text is not scanned again, so an account that itself contains %s is not
    // expanded.
    filter.replace("%s", escapeFilterValue(account));
    return filter;
}

} // namespace divrin::server
