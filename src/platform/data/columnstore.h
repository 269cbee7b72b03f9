#pragma once

// The rows a recordset and its clones share: one typed vector a field plus a null flag a
// value, texts in one UTF-16 buffer with offsets. Variants are made only on access. Internal.

#include <cstdint>
#include <string_view>
#include <vector>

#include <QHash>
#include <QString>

#include "recordset.h"
#include "variant.h"
#include "variantvalues.h"

namespace data::detail {

struct Column
{
    FieldType type = FieldType::Text;
    int scale = 0;
    std::vector<std::int64_t> ints;      // Integer, BigInt, Boolean, Decimal (unscaled at `scale`)
    std::vector<double> reals;           // Float, Date, DateTime (OLE days)
    std::vector<char16_t> chars;         // Text
    std::vector<std::uint32_t> start;    // Text
    std::vector<std::uint32_t> length;   // Text
    std::vector<std::uint8_t> nulls;     // 1 for Null
    VariantValues variants;              // Variant: the values as given

    bool usesInts() const
    {
        return type == FieldType::Integer || type == FieldType::BigInt || type == FieldType::Boolean
            || type == FieldType::Decimal;
    }
    bool usesReals() const { return type == FieldType::Float || type == FieldType::Date || type == FieldType::DateTime; }
    bool isText() const { return type == FieldType::Text; }
    bool isVariant() const { return type == FieldType::Variant; }

    bool isNull(int row) const { return nulls[std::size_t(row)] != 0; }
    std::u16string_view text(int row) const
    {
        return {chars.data() + start[std::size_t(row)], length[std::size_t(row)]};
    }

    void reserve(int rows);
    // Inline: the XML reader appends a blank row of every column for each row it reads.
    void appendNull()
    {
        nulls.push_back(1);
        if (isVariant())
            variants.push_back(Variant::null());
        else if (usesInts())
            ints.push_back(0);
        else if (usesReals())
            reals.push_back(0);
        else {
            start.push_back(std::uint32_t(chars.size()));
            length.push_back(0);
        }
    }
    // Blank (Null) rows up to `rows`, or the column cut to `rows`: the XML reader grows the
    // columns by blocks and cuts them to what it read.
    void resizeBlank(std::size_t rows);
    void appendInt(std::int64_t v);
    void appendReal(double v);
    void appendText(std::u16string_view v);
    void popBack();
    // Converts to the column's type; throws DataError when the value does not fit.
    void append(const Variant &v, const QString &fieldName);
    void set(int row, const Variant &v, const QString &fieldName);
    Variant value(int row) const;
    std::size_t memoryUsage() const;

private:
    std::uint32_t storeText(std::u16string_view v);
    // One slot, typed, for the row; false for Null.
    bool convert(const Variant &v, const QString &fieldName, std::int64_t *i, double *d, QString *t) const;
};

struct Store
{
    explicit Store(std::vector<FieldDef> defs);

    std::vector<FieldDef> fields;
    std::vector<Column> columns;
    QHash<QString, int> byName;        // case-folded name -> index
    int rows = 0;
    std::uint64_t rowsVersion = 0;     // rows appended
    std::uint64_t valuesVersion = 0;   // any change of a value or of the rows

    int fieldIndex(const QString &name) const;
    void appendRow(std::vector<Variant> values);
    void appendBlankRow();             // all Null, filled in by the XML reader
};

} // namespace data::detail
