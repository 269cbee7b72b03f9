#pragma once

#include <QByteArray>
#include <QString>

#include "data_global.h"

namespace data {

// The narrow-text code page of the host (its service library and the parameter cipher work
// on narrow texts). Converted with iconv; characters the code page lacks become '?'.
struct ZKDATA_EXPORT AnsiCodePage
{
    static QString name();                  // "GBK" unless set
    static void setName(const QString &name);
    static QByteArray fromUnicode(const QString &text);
    static QString toUnicode(const QByteArray &bytes);
};

} // namespace data
