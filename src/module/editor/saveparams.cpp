/*
 * Builds the XML parameter texts for saving and verifying a setting by filling the %s places of a
 * fixed template. Places are matched by position alone, so the value list must keep the order of
 * the template's attributes.
 */
#include "saveparams.h"

QString fillTemplate(const QString &pattern, const QStringList &values)
{
    QString result;
    qsizetype from = 0;
    for (const QString &value : values) {
        // The search runs on in the pattern, not in the result, so a %s inside a value is never
        // filled.
        const qsizetype at = pattern.indexOf(QLatin1String("%s"), from);
        if (at < 0)
            break;
        result += pattern.mid(from, at - from) + value.toHtmlEscaped();
        from = at + 2;
    }
    return result + pattern.mid(from);
}

QString saveParameters(const SettingSave &save, bool withKey)
{
    QStringList values{save.verifyOn ? QStringLiteral("1") : QStringLiteral("0")};
    if (withKey)
        values << save.bh;
    values << save.ztbh << save.zqnm << save.sfzt << save.ztms << save.ztrq;
    return fillTemplate(
        withKey ? QStringLiteral("<Param Verify=\"%s\" bh=\"%s\" ztbh=\"%s\" zqnm=\"%s\" sfzt=\"%s\" ztms=\"%s\" ztrq=\"%s\" />")
                : QStringLiteral("<Param Verify=\"%s\" ztbh=\"%s\" zqnm=\"%s\" sfzt=\"%s\" ztms=\"%s\" ztrq=\"%s\" />"),
        values);
}

QString verifyParameters(const QString &bh, const QString &bbh)
{
    return fillTemplate(QStringLiteral("<Param bh=\"%s\" bbh=\"%s\"/>"), {bh, bbh});
}
