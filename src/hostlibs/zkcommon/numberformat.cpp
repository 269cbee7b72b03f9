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
// (_x) and fills (*x) print nothing of the value. An elapsed part ([h], [mm], [ss]) in the
// first section makes it a duration.
NumberShown codeShows(const QString &code)
{
    bool date = false;
    const int n = code.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = code.at(i);
        if (c == u'"') {
            const int close = code.indexOf(u'"', i + 1);
            if (close < 0)
                break;
            i = close;
        } else if (c == u'[') {
            const int close = code.indexOf(u']', i + 1);
            if (close < 0)
                break;
            const QString inner = code.mid(i + 1, close - i - 1).toLower();
            if (!inner.isEmpty() && inner.count(inner.at(0)) == inner.size()
                && (inner.at(0) == u'h' || inner.at(0) == u'm' || inner.at(0) == u's'))
                return NumberShown::Duration;
            i = close;
        } else if (c == u';') {
            break;   // the first section decides
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else {
            switch (c.toLower().unicode()) {
            case u'y': case u'm': case u'd': case u'h': case u's':
                date = true;
                break;
            default:
                break;
            }
        }
    }
    return date ? NumberShown::Date : NumberShown::Number;
}

} // namespace

NumberShown numberShownBy(int numFmtId, const QString &formatCode)
{
    if (!formatCode.isEmpty())
        return codeShows(formatCode);
    // 46 is [h]:mm:ss.
    if (numFmtId == 46)
        return NumberShown::Duration;
    return isBuiltInDate(numFmtId) ? NumberShown::Date : NumberShown::Number;
}

} // namespace zkcommon
