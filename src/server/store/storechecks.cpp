/*
 * Lists the integrity rules of the store's data as pairs of a description and a counting query.
 * Nothing here touches a database: a caller runs each query from consistencyRules and passes the
 * count to consistencyProblem for the report line. A count of zero means the rule is kept.
 */
#include "storechecks.h"

namespace divrin::server {

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. In l_xgbz, 1 is an addition, while 2 and 3 are the modification and the deletion.
const std::vector<ConsistencyRule> &consistencyRules()
{
    // A setting has a committed version and at most one pending change; a modification or a
    // deletion changes a committed version, an addition has none yet.
    static const std::vector<ConsistencyRule> rules = {
        {"settings on an account book that does not exist",
         "SELECT COUNT(*) FROM divrin_set s WHERE NOT EXISTS (SELECT 1 FROM books b WHERE b.l_ztbh = s.l_ztbh)"},
        {"pending changes on an account book that does not exist",
         "SELECT COUNT(*) FROM divrin_pending p WHERE NOT EXISTS (SELECT 1 FROM books b WHERE b.l_ztbh = p.l_ztbh)"},
        {"settings of a security that does not exist",
         "SELECT COUNT(*) FROM divrin_set s WHERE NOT EXISTS (SELECT 1 FROM securities z WHERE z.l_zqnm = s.l_zqnm)"},
        {"pending changes of a security that does not exist",
         "SELECT COUNT(*) FROM divrin_pending p WHERE NOT EXISTS (SELECT 1 FROM securities z WHERE z.l_zqnm = p.l_zqnm)"},
        {"pending changes of an unknown kind",
         "SELECT COUNT(*) FROM divrin_pending WHERE l_xgbz NOT IN (1, 2, 3)"},
        {"pending modifications or deletions of a setting that is not committed",
         "SELECT COUNT(*) FROM divrin_pending p WHERE p.l_xgbz IN (2, 3) "
         "AND NOT EXISTS (SELECT 1 FROM divrin_set s WHERE s.l_bh = p.l_bh)"},
        {"pending additions of a setting that is already committed",
         "SELECT COUNT(*) FROM divrin_pending p WHERE p.l_xgbz = 1 "
         "AND EXISTS (SELECT 1 FROM divrin_set s WHERE s.l_bh = p.l_bh)"},
        {"account-book rights of an operator who does not exist",
         "SELECT COUNT(*) FROM book_grants g WHERE NOT EXISTS (SELECT 1 FROM users u WHERE u.l_userid = g.l_userid)"},
    };
    return rules;
}

QString consistencyProblem(const ConsistencyRule &rule, std::int64_t count)
{
    // The count fills %1 first, then one call fills %2 and %3 together. A count of 3 gives "3
    // rows: " and the problem; zero is not filtered out and gives "0 rows".
    return QStringLiteral("%1 %2: %3").arg(count).arg(count == 1 ? u"row" : u"rows", QString::fromLatin1(rule.problem));
}

} // namespace divrin::server
