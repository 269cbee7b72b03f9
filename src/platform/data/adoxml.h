#pragma once

#include <cstdint>
#include <memory>
#include <vector>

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

// Writes the same format row by row, without a recordset (a server streams its rows from the
// database into it): the schema of the fields first, then each row's values, a field left out
// being Null. Values are written in the form AdoXml::write gives them.
class ZKDATA_EXPORT AdoXmlWriter
{
public:
    // expectedBytes: room made at once for the text.
    explicit AdoXmlWriter(std::vector<FieldDef> fields, std::size_t expectedBytes = 0);
    ~AdoXmlWriter();
    AdoXmlWriter(const AdoXmlWriter &) = delete;
    AdoXmlWriter &operator=(const AdoXmlWriter &) = delete;

    void beginRow();
    void integer(int field, std::int64_t value);
    void text(int field, const QString &value);
    void date(int field, int year, int month, int day);
    void dateTime(int field, int year, int month, int day, int hour, int minute, int second, int msec = 0);
    void endRow();
    int rows() const;
    // The whole text; the writer is spent.
    QByteArray finish();

private:
    void beginValue(int field);
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace data
