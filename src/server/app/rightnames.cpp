/*
 * Translates between the names of rights and their bit mask through one table used in both
 * directions. parseRights takes English or Chinese names, while rightsText gives the English ones
 * in the order of the table. A list of names from rightsText can be parsed again, but its "-" for
 * no rights cannot.
 */
#include "rightnames.h"

#include <QRegularExpression>
#include <QStringList>

#include "contract/codes.h"

namespace divrin::server {

namespace {

struct RightName
{
    const char *name;
    const char *chinese;
    int bit;
};

// A right added here is parsed and printed without further code, but the messages in parseRights
// list the names as fixed text and need it too.
const RightName kRights[] = {
    {"maintain", "维护", GrantMaintain},
    {"delete", "删除", GrantDelete},
    {"verify", "复核", GrantVerify},
};

} // namespace

std::optional<int> parseRights(const QString &text, QString *error)
{
    int mask = 0;
    // Stray separators do no harm: "maintain,,verify" gives both bits, while "," alone names
    // nothing and ends at the check for mask 0.
    for (const QString &part : text.split(QRegularExpression(QStringLiteral("[,，、]")), Qt::SkipEmptyParts)) {
        const QString name = part.trimmed();
        if (name.isEmpty())
            continue;
        bool known = false;
        for (const RightName &right : kRights) {
            if (name.compare(QLatin1StringView(right.name), Qt::CaseInsensitive) == 0 || name == QString::fromUtf8(right.chinese)) {
                mask |= right.bit;
                known = true;
            }
        }
        if (!known) {
            *error = QStringLiteral("no right is called \"%1\" (the rights are maintain, delete and verify)").arg(name);
            return std::nullopt;
        }
    }
    if (mask == 0) {
        *error = QStringLiteral("no right named (the rights are maintain, delete and verify)");
        return std::nullopt;
    }
    return mask;
}

QString rightsText(int mask)
{
    QStringList names;
    for (const RightName &right : kRights) {
        // Bits without a row in the table are passed over, so a mask of only such bits also prints
        // as "-".
        if (mask & right.bit)
            names << QLatin1StringView(right.name);
    }
    return names.isEmpty() ? QStringLiteral("-") : names.join(u',');
}

} // namespace divrin::server
