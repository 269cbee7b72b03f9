#pragma once

// How a workbook cell becomes the text the row checks compare.

#include <optional>

#include <QString>

namespace data { class Recordset; }

namespace zkimport {

// The field at that position of the current record by the general variant-to-text conversion
// (Null gives ""); nullopt when the record has no such field or the value has no text form.
std::optional<QString> readCellText(const data::Recordset &records, int field);

// The date rule of column F: zkStrToDateTime with the zero date for a text that is no date,
// then zkDateToStr, so that anything unreadable gives "18991230".
QString dateRuleText(const QString &text);

} // namespace zkimport
