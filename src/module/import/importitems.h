#pragma once

// The parameter texts the import builds from workbook values.

#include <QString>

namespace zkimport {

struct ImportRow;

// The XML escapes of an attribute value: & < > " as character entities, so that a cell can
// neither end an attribute nor add one.
QString escapeXmlAttribute(const QString &text);

// One "<Item .../>" element of "Divrin_Import" for an accepted row.
QString importItemElement(const ImportRow &row, const QString &verify);
// Appends the element without building a temporary text (the item text grows by one a row).
void appendImportItem(QString &items, const ImportRow &row, const QString &verify);

// The whole parameter text: "<Param >", the items, "</Param>".
QString importParameterText(const QString &items);

} // namespace zkimport
