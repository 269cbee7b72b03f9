#pragma once

#include <QString>

#include "data_global.h"

namespace data {

// Process-wide date format used by the general variant-to-text conversion, like the
// ShortDateFormat/DateSeparator globals of the original platform. Defaults come from the
// system locale; the import sets "yyyy/M/d" and "/". Format letters follow Qt's QDate;
// a '/' in the format stands for the date separator, as it did on the original platform.
struct ZKDATA_EXPORT FormatSettings
{
    static QString shortDateFormat();
    static void setShortDateFormat(const QString &format);
    static QChar dateSeparator();
    static void setDateSeparator(QChar separator);
    static QString longTimeFormat();                   // "hh:mm:ss" unless set
    static void setLongTimeFormat(const QString &format);
};

} // namespace data
