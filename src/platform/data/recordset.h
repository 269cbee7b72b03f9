#pragma once

#include <memory>
#include <vector>

#include <QString>
#include <QStringList>

#include "data_global.h"
#include "variant.h"
#include "variantvalues.h"

namespace data {

// Variant: every value is kept as it was given, with its own type (workbook cells, whose type
// differs from cell to cell in one column).
enum class FieldType : std::uint8_t { Integer, BigInt, Decimal, Float, Text, Date, DateTime, Boolean, Variant };

struct FieldDef
{
    QString name;
    FieldType type = FieldType::Text;
    int precision = 0;      // Decimal: total digits
    int scale = 0;          // Decimal: digits after the point
    int size = 0;           // Text: declared length, 0 when unknown
    bool maybeNull = true;
    bool hidden = false;    // a column the data set exposes no field for (rs:hidden)
};

// Identifies a row of the shared row store; valid in every clone of the recordset.
using Bookmark = int;

// An ADO-style recordset: typed fields, a cursor, and a view (filter and sort) over rows
// that clones share. Positions are 1-based like ADO's AbsolutePosition; recordCount() counts
// the rows under the filter.
class ZKDATA_EXPORT Recordset
{
public:
    explicit Recordset(std::vector<FieldDef> fields);
    ~Recordset();
    Recordset(const Recordset &) = delete;
    Recordset &operator=(const Recordset &) = delete;

    // Fields
    int fieldCount() const;
    const FieldDef &field(int index) const;
    const std::vector<FieldDef> &fields() const;
    int fieldIndex(const QString &name) const;      // case-insensitive, -1 when absent

    // Building: appends a row (values by field position, missing ones Null) and makes it current.
    // Values are converted to the fields' types; one that does not fit throws DataError and
    // nothing is added. A filtered or sorted view shows the new row at its end until it is
    // set again, as ADO's AddNew does.
    void appendRow(std::vector<Variant> values);
    void reserve(int rows);
    // A recordset of Variant fields over values already gathered by column (one a field, all
    // of one length), taken without a copy: a workbook's cells come by column. Throws
    // DataError for other field types or unequal columns.
    static std::unique_ptr<Recordset> fromVariantColumns(std::vector<FieldDef> fields,
                                                         std::vector<VariantValues> columns);

    // Cursor
    bool bof() const;
    bool eof() const;
    void moveFirst();
    void moveLast();
    void moveNext();
    void movePrevious();
    int recordCount() const;
    int absolutePosition() const;           // 1-based; -1 when BOF/EOF or empty (ADO's adPosUnknown)
    void setAbsolutePosition(int position); // throws DataError outside 1..recordCount
    Bookmark bookmark() const;              // throws DataError at BOF/EOF
    void setBookmark(Bookmark bookmark);    // throws DataError for a row the view does not show

    // Values of the current row; throw DataError at BOF/EOF or for an unknown field.
    Variant value(int field) const;
    Variant value(const QString &fieldName) const;
    void setValue(int field, const Variant &value);
    void setValue(const QString &fieldName, const Variant &value);
    // A cell of the current row of an Integer or BigInt field, without making a Variant (an
    // idle update reads thousands). False, and *value untouched, at BOF/EOF, for Null, and for
    // a field out of range or of another type; never throws.
    bool integerValue(int field, std::int64_t *value) const;

    // Random access into the view without moving the cursor (1-based position), for painting.
    Variant valueAt(int position, int field) const;
    Bookmark bookmarkAt(int position) const;
    int positionOf(Bookmark bookmark) const; // 1-based, -1 when the view does not show it

    // View. The filter grammar is ADO's: comparisons (=, <>, <, >, <=, >=, LIKE with % or * at
    // the start and/or end, and "[%]", "[*]", "[[]" for the characters themselves), AND, OR, parentheses, 'text' with '' inside, #dates#, numbers;
    // texts compare without regard to letter case. An empty text removes the filter.
    // Throws DataError on bad syntax or an unknown field, leaving the view as it was.
    QString filter() const;
    void setFilter(const QString &filter);
    // Setting a filter moves to the first row. A sort keeps the current row current.
    // "f ASC, g DESC"; stable; empty text restores arrival order. Throws DataError.
    QString sort() const;
    void setSort(const QString &sort);

    // A recordset over the same rows with its own cursor (first row), filter and sort; it
    // starts without a filter or sort, as ADO's Clone does. Clones that set the same filter
    // and sort share one view and its key indexes.
    std::unique_ptr<Recordset> clone() const;

    // Moves to the first row (from the current one, forward) whose fields equal the values;
    // stays at EOF when none does. Values are compared as the fields' types (the text "4" finds
    // the integer 4); a value no row of the field can hold finds nothing.
    bool find(const std::vector<int> &fields, const std::vector<Variant> &values,
              bool caseInsensitive, bool fromCurrent = false);

    // Index of the view rows by the key fields, built lazily and kept until the rows or the
    // view change: locate() answers by hash, not by a scan. Makes the found row current;
    // when none matches the cursor stays where it was. Null matches Null.
    bool locate(const std::vector<int> &fields, const std::vector<Variant> &values,
                bool caseInsensitive);
    // The same on one key field, without a list for the key: callers locate thousands of
    // keys in a row (every selected record on each idle update).
    bool locate(int field, const Variant &value, bool caseInsensitive);

    // Approximate bytes held by the shared rows (for benchmarks).
    std::size_t memoryUsage() const;

    struct Private;
private:
    friend struct AdoXml;
    explicit Recordset(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};

} // namespace data
