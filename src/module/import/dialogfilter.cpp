/*
 * Splits a host filter at its bars and rebuilds each pair of text and patterns as one Qt filter.
 */
#include "import/dialogfilter.h"

#include <QStringList>

namespace zkimport {

QString qtDialogFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // Steps by pairs, so a last text without patterns is dropped: "A|*.a|B" gives "A (*.a)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString &p : patterns)
            p = p.trimmed();
        filters << parts.at(i) + QLatin1String(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters.join(QLatin1String(";;"));
}

} // namespace zkimport
