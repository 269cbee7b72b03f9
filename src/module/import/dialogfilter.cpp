#include "import/dialogfilter.h"

#include <QRegularExpression>
#include <QStringList>

namespace zkimport {

namespace {

// The text without a closing "(…)" that lists the same patterns (separated by ",", ";" or
// blanks), trimmed.
QString withoutPatterns(const QString &text, QStringList patterns)
{
    static const QRegularExpression named(QStringLiteral("^(.*)\\(([^()]*)\\)\\s*$"));
    const QRegularExpressionMatch m = named.match(text);
    if (!m.hasMatch())
        return text.trimmed();
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    QStringList listed = m.captured(2).split(separators, Qt::SkipEmptyParts);
    listed.sort(Qt::CaseInsensitive);
    patterns.sort(Qt::CaseInsensitive);
    return listed == patterns ? m.captured(1).trimmed() : text.trimmed();
}

} // namespace

QString qtDialogFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString &p : patterns)
            p = p.trimmed();
        const QString joined = patterns.join(QLatin1Char(' '));
        // A text that already names its patterns ("Excel文件(*.xls)") would show them twice.
        filters << withoutPatterns(parts.at(i), patterns) + QLatin1String(" (") + joined + QLatin1Char(')');
    }
    return filters.join(QLatin1String(";;"));
}

} // namespace zkimport
