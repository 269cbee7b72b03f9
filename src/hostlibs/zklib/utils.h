#pragma once

// General routines of the host library, at global scope as the host library's are.

#include <QString>
#include <QStringList>

#include "data/variant.h"

data::Variant IIF(bool condition, const data::Variant &whenTrue, const data::Variant &whenFalse);

// The pieces between the delimiters, in order; empty pieces are kept ("a||b" gives three),
// an empty text gives no piece. An empty delimiter gives the whole text.
QStringList StrToArray(const QString &text, const QString &delimiter);
