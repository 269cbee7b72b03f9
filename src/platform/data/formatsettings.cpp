/*
 * Holds one process-wide set of date and time formats behind static getters and setters. The set
 * is built on first use from the system locale, and one mutex guards both reads and writes, so
 * getters return copies rather than references.
 */
#include "formatsettings.h"

#include <mutex>

#include <QLocale>

namespace data {

namespace {

struct Settings
{
    QString shortDate;
    QChar separator;
    QString longTime = QStringLiteral("hh:mm:ss");

    Settings()
    {
        shortDate = QLocale::system().dateFormat(QLocale::ShortFormat);
        separator = QLatin1Char('/');
        // The first character that is neither a letter nor a quote becomes the separator:
        // "dd.MM.yyyy" gives '.', while "yyyyMMdd" has none and keeps '/'.
        for (QChar c : shortDate) {
            if (!c.isLetter() && c != QLatin1Char('\'')) {
                separator = c;
                break;
            }
        }
    }
};

std::mutex g_mutex;

Settings &settings()
{
    static Settings s;
    return s;
}

} // namespace

QString FormatSettings::shortDateFormat()
{
    std::lock_guard lock(g_mutex);
    return settings().shortDate;
}

void FormatSettings::setShortDateFormat(const QString &format)
{
    std::lock_guard lock(g_mutex);
    settings().shortDate = format;
}

QChar FormatSettings::dateSeparator()
{
    std::lock_guard lock(g_mutex);
    return settings().separator;
}

void FormatSettings::setDateSeparator(QChar separator)
{
    std::lock_guard lock(g_mutex);
    settings().separator = separator;
}

QString FormatSettings::longTimeFormat()
{
    std::lock_guard lock(g_mutex);
    return settings().longTime;
}

void FormatSettings::setLongTimeFormat(const QString &format)
{
    std::lock_guard lock(g_mutex);
    settings().longTime = format;
}

} // namespace data
