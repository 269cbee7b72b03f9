#include "numberformats.h"

namespace office {

namespace {

// What stands between the brackets of an elapsed-time part: h, m or s alone, repeated.
bool isElapsedBracket(const QString &text)
{
    const QString inner = text.toLower();
    return !inner.isEmpty()
           && (inner.count(QLatin1Char('h')) == inner.size() || inner.count(QLatin1Char('m')) == inner.size()
               || inner.count(QLatin1Char('s')) == inner.size());
}

} // namespace

bool isBuiltinDateFormat(int index)
{
    // 14-22 and 45-47 everywhere; 27-36 and 50-58 are the date formats of the CJK locales.
    return (index >= 14 && index <= 22) || (index >= 27 && index <= 36) || (index >= 45 && index <= 47)
           || (index >= 50 && index <= 58);
}

bool isBuiltinDurationFormat(int index) { return index == 46; }

bool isDurationFormatText(const QString &format)
{
    // The first section decides, as for dates; an elapsed part is a bracket of h, m or s alone.
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == u'"') {
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u';') {
            return false;
        } else if (c == u'[') {
            const qsizetype end = format.indexOf(QLatin1Char(']'), i + 1);
            if (end < 0)
                return false;
            if (isElapsedBracket(format.mid(i + 1, end - i - 1)))
                return true;
            i = end;
        }
    }
    return false;
}

bool isDateFormatText(const QString &format)
{
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = format.at(i);
        switch (c.unicode()) {
        case '"': {
            const qsizetype end = format.indexOf(QLatin1Char('"'), i + 1);
            if (end < 0)
                return false;
            i = end;
            break;
        }
        case '\\':
        case '_':
        case '*':
            ++i; // the next character is literal, or padding
            break;
        case '[': {
            const qsizetype end = format.indexOf(QLatin1Char(']'), i + 1);
            if (end < 0)
                return false;
            if (isElapsedBracket(format.mid(i + 1, end - i - 1)))
                return true;
            i = end;
            break;
        }
        case ';':
            // Only the first section decides; the others are for negatives, zero and text.
            return false;
        default: {
            const char16_t l = c.toLower().unicode();
            if (l == 'y' || l == 'm' || l == 'd' || l == 'h' || l == 's')
                return true;
        }
        }
    }
    return false;
}

} // namespace office
