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
    // never throws. Rows are read from the current view of nothing else: all rows, in order.
    static std::unique_ptr<Recordset> read(const QByteArray &xml, QString *error = nullptr);
    static std::unique_ptr<Recordset> read(const char *xml, std::size_t size, QString *error = nullptr);
    // Writes every row of the recordset's current view, in view order, as UTF-8.
    static QByteArray write(const Recordset &recordset);
};

} // namespace data
