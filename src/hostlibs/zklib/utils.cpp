/*
 * Chooses between two values and splits text; both IIF arguments are evaluated before the call,
 * whichever is returned.
 */
#include "zklib/utils.h"

data::Variant IIF(bool condition, const data::Variant &whenTrue, const data::Variant &whenFalse)
{
    return condition ? whenTrue : whenFalse;
}

QStringList StrToArray(const QString &text, const QString &delimiter)
{
    if (text.isEmpty())
        return {};
    if (delimiter.isEmpty())
        return {text};
    return text.split(delimiter, Qt::KeepEmptyParts);
}
