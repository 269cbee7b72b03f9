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

// Appends the UTF-8 form of a character (no surrogate, at most U+10FFFF).
inline void appendCodePoint(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

struct Schema
{
    std::vector<FieldDef> fields;
    std::vector<std::string> attrNames;   // the z:row attribute of each field
};

// Stores the attribute value of a field (the text as the document means it, entities
// resolved) into row `row`; throws ReadError naming `rowNumber` when it does not fit the type.
void storeValue(detail::Column &col, const FieldDef &f, int row, int rowNumber, std::string_view value);

} // namespace data::adoxml
