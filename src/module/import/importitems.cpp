/*
 * Builds the import's parameter text by plain string appends: one element a row, with values
 * escaped on their way in, then the wrapper around the collected elements.
 */
#include "import/importitems.h"

#include "import/importrow.h"

namespace zkimport {

namespace {

// Reads the source once, so an ampersand it writes is never escaped again: a&b<c becomes
// a&amp;b&lt;c. Single quotes can stay because the attributes are delimited by double quotes.
void appendEscaped(QString &out, const QString &text)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        default: out += c;
        }
    }
}

void appendAttribute(QString &out, QLatin1String name, const QString &value)
{
    out += QLatin1Char(' ');
    out += name;
    out += QLatin1String("=\"");
    appendEscaped(out, value);
    out += QLatin1Char('"');
}

} // namespace

QString escapeXmlAttribute(const QString &text)
{
    QString out;
    out.reserve(text.size());
    appendEscaped(out, text);
    return out;
}

// Empty values are written too, as in ztms="", so each element carries the same six attributes.
void appendImportItem(QString &items, const ImportRow &row, const QString &verify)
{
    items += QLatin1String("<Item");
    appendAttribute(items, QLatin1String("ztbh"), row.ztbh);
    appendAttribute(items, QLatin1String("zqnm"), row.zqnm);
    appendAttribute(items, QLatin1String("sfzt"), row.sfzt);
    appendAttribute(items, QLatin1String("ztms"), row.ztms);
    appendAttribute(items, QLatin1String("ztrq"), row.ztrq);
    appendAttribute(items, QLatin1String("Verify"), verify);
    items += QLatin1String("/>");
}

QString importItemElement(const ImportRow &row, const QString &verify)
{
    QString item;
    appendImportItem(item, row, verify);
    return item;
}

// items must already be finished elements; nothing is escaped here.
QString importParameterText(const QString &items)
{
    return QLatin1String("<Param >") + items + QLatin1String("</Param>");
}

} // namespace zkimport
