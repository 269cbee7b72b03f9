#pragma once

// What the two ways of reading the ADO XML format share: the error of a bad document, the
// schema, and the storing of one attribute value into its column. Internal.

#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "columnstore.h"

namespace data::adoxml {

struct ReadError
{
    QString message;
};

[[noreturn]] void fail(const QString &message);

struct Schema
{
    std::vector<FieldDef> fields;
    std::vector<std::string> attrNames;   // the z:row attribute of each field
};

// Stores the attribute value of a field (the text as the document means it, entities
// resolved) into row `row`; throws ReadError naming `rowNumber` when it does not fit the type.
void storeValue(detail::Column &col, const FieldDef &f, int row, int rowNumber, std::string_view value);

} // namespace data::adoxml
