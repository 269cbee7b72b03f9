#pragma once

// Reads the rows of an ADO XML text from the text itself, without a tree. Internal.

#include <string>

#include "adoxml_p.h"

namespace data {
class Recordset;
}

namespace data::adoxml {

struct RowNames
{
    std::string data, insert, row;   // qualified as the document spells them (rs:data, rs:insert, z:row)
};

// From `begin` ('<' of the data element) to the end of the text: the data element with its
// rows (z:row, also within rs:insert) followed by nothing but the end of the root element.
// False when the text is not of this plain form (comments, other elements, text, an unknown
// entity, blanks to be normalised in a value) or is malformed; values that do not fit their
// field throw ReadError.
bool readPlainRows(const char *begin, const char *end, const RowNames &names, const Schema &schema,
                   Recordset &recordset, detail::Store &store);

} // namespace data::adoxml
