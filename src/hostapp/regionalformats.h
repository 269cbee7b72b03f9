#pragma once

#include <QLocale>
#include <QString>

namespace fundhost {

// The short date format the host runs with: [Host] ShortDateFormat of the host's configuration
// file when set, else the system locale's; a machine without a locale (C/POSIX) gets the
// Chinese one, the language of this host and its operators.
QString hostShortDateFormat(const QLocale &system, const QString &configured);

// Reads the setting and makes it the process-wide short date format with its separator.
void applyRegionalFormats();

// The host speaks Chinese, so Qt's own texts (file dialogs, standard buttons, edit menus) are
// shown in Chinese as well; a machine without a locale gets the Chinese locale for month and
// day names too. False when Qt's Chinese translation is not installed (qt6-translations-l10n).
bool applyHostLanguage();

} // namespace fundhost
