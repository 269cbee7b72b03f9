/*
 * Sets the process-wide date format, its separator and the language of Qt's own texts. A C locale
 * is replaced by Chinese (China) in both paths.
 */
#include "regionalformats.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "data/formatsettings.h"
#include "zkfa/hostsettings.h"

namespace fundhost {

QString hostShortDateFormat(const QLocale &system, const QString &configured)
{
    // A setting of blanks only counts as not set.
    if (!configured.trimmed().isEmpty())
        return configured.trimmed();
    const QLocale locale = system.language() == QLocale::C ? QLocale(QLocale::Chinese, QLocale::China)
                                                           : system;
    return locale.dateFormat(QLocale::ShortFormat);
}

void applyRegionalFormats()
{
    const QString format = hostShortDateFormat(QLocale::system(),
                                               zkfa::hostSetting(QStringLiteral("Host/ShortDateFormat")).toString());
    // The separator is the first character of the format that is no date letter.
    QChar separator = QLatin1Char('/');
    // For yyyy-MM-dd this finds the hyphen; yyyyMMdd has no such character and keeps the slash. A
    // space is passed over like a letter.
    for (const QChar c : format) {
        if (!QStringLiteral("dMyhHmsapAP ").contains(c)) {
            separator = c;
            break;
        }
    }
    data::FormatSettings::setShortDateFormat(format);
    data::FormatSettings::setDateSeparator(separator);
}

bool applyHostLanguage()
{
    if (QLocale::system().language() == QLocale::C)
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // Needs the application object to exist already: it is the parent that frees the translator,
    // since installing does not transfer ownership.
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        // The default locale set above stays in force even then.
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace fundhost
