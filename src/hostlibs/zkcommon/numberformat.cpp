#include "numberformat.h"

namespace zkcommon {

namespace {

bool isBuiltInDate(int id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47)
        || (id >= 50 && id <= 58);
}

// A custom code is a date when a date or time letter stands outside literal text: quoted
// strings, [colour], [$-locale] and [condition] brackets, escaped characters (\x), padding
// (_x) and fills (*x) print nothing of the value.
bool codeHasDatePart(const QString &code)
{
    const int n = code.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = code.at(i);
        if (c == u'"') {
            const int close = code.indexOf(u'"', i + 1);
            if (close < 0)
                return false;
            i = close;
        } else if (c == u'[') {
            const int close = code.indexOf(u']', i + 1);
            if (close < 0)
                return false;
            // Elapsed time ([h], [mm], [ss]) is a time part of its own.
            const QString inner = code.mid(i + 1, close - i - 1).toLower();
            if (!inner.isEmpty() && inner.count(inner.at(0)) == inner.size()
                && (inner.at(0) == u'h' || inner.at(0) == u'm' || inner.at(0) == u's'))
                return true;
            i = close;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else {
            switch (c.toLower().unicode()) {
            case u'y': case u'm': case u'd': case u'h': case u's':
                return true;
            default:
                break;
            }
        }
    }
    return false;
}

} // namespace

bool isDateFormat(int numFmtId, const QString &formatCode)
{
    if (formatCode.isEmpty())
        return isBuiltInDate(numFmtId);
    return codeHasDatePart(formatCode);
}

} // namespace zkcommon
