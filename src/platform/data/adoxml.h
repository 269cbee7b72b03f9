#pragma once

#include <memory>

#include <QByteArray>
#include <QString>

#include "data_global.h"
#include "recordset.h"

namespace data {

// The ADO XML persistence format (xmlns:s/dt/rs/z): s:Schema with s:ElementType and
// s:AttributeType, rows as z:row under rs:data, Null as an absent attribute.
struct ZKDATA_EXPORT AdoXml
{
    // Parses UTF-8 text. Returns null and sets *error (when given) on malformed or hostile input
    // (document type declarations, texts over 1 GiB, values that do not fit their field);
    // never throws. All rows, in document order; the cursor is on the first.
    static std::unique_ptr<Recordset> read(const QByteArray &xml, QString *error = nullptr);
    static std::unique_ptr<Recordset> read(const char *xml, std::size_t size, QString *error = nullptr);
    // Writes every row of the recordset's current view, in view order, as UTF-8. Field names
    // that are no plain XML names go through rs:name; Variant fields are written as texts
    // (rs:dbtype="variant") and read back as texts.
    static QByteArray write(const Recordset &recordset);
};

} // namespace data
