/*
 * Converts dates and times to and from the fixed-width text of the stores. The readers pick digits
 * at fixed positions, and parseDateTime builds on parseDate.
 */
#include "storetext.h"

namespace divrin::server {

namespace {

int digits(const char *p, int n)
{
    // A character that is no digit ends the reading with -1.
    int value = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return -1;
        value = value * 10 + (p[i] - '0');
    }
    return value;
}

} // namespace

QString dateText(const QDate &date)
{
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

QString dateTimeText(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return {};
    // A call stamps all its rows with one time: format it once (imports write many thousands).
    thread_local QDateTime last;
    thread_local QString text;
    // Each thread keeps its own last value, so no lock is needed.
    if (dateTime != last || text.isEmpty()) {
        last = dateTime;
        text = dateTime.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    }
    return text;
}

QDate parseDate(const char *p, int length)
{
    // The length is tested first, so p[4] and p[7] are read only when present.
    if (length < 10 || p[4] != '-' || p[7] != '-')
        return {};
    return QDate(digits(p, 4), digits(p + 5, 2), digits(p + 8, 2));
}

QDateTime parseDateTime(const char *p, int length)
{
    const QDate date = parseDate(p, length);
    if (!date.isValid())
        return {};
    // A date without a full time part becomes midnight.
    if (length < 19 || (p[10] != 'T' && p[10] != ' '))
        return QDateTime(date, QTime(0, 0), Qt::UTC);
    return QDateTime(date, QTime(digits(p + 11, 2), digits(p + 14, 2), digits(p + 17, 2)), Qt::UTC);
}

} // namespace divrin::server
