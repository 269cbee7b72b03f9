/*
 * Turns workbook cells into comparable text, giving nullopt for an absent field or a failed
 * conversion instead of an exception, and brings date texts to one spelling.
 */
#include "import/cellreader.h"

#include <exception>

#include "data/recordset.h"
#include "zklib/dates.h"

namespace zkimport {

std::optional<QString> readCellText(const data::Recordset &records, int field)
{
    if (field < 0 || field >= records.fieldCount())
        return std::nullopt;
    try {
        return records.value(field).toString();
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

QString dateRuleText(const QString &text)
{
    return zkDateToStr(zkStrToDateTime(text, 0.0));
}

} // namespace zkimport
