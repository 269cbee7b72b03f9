/*
 * Tests a name rule by rule and returns the text for the first rule broken.
 */
#include "workbookmodel_p.h"

namespace office {

QString sheetNameProblem(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("工作表名称不能为空");
    // size() counts UTF-16 units, so a character outside the basic plane uses two of the 31.
    if (name.size() > 31)
        return QStringLiteral("工作表名称“%1”超过 31 个字符").arg(name);
    for (QChar c : name) {
        if (QStringLiteral(":\\/?*[]").contains(c))
            return QStringLiteral("工作表名称“%1”含有不允许的字符 %2").arg(name, QString(c));
    }
    if (name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\'')))
        return QStringLiteral("工作表名称“%1”不能以单引号开头或结尾").arg(name);
    return {};
}

} // namespace office
