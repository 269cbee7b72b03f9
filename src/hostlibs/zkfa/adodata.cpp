/*
 * Wraps a shared recordset for lookup by key fields and for reading values from its current
 * record. SetIndexFields and SetRecordset may come in either order, but both are needed before
 * Locate can succeed. Bad keys, missing fields and data errors turn into false or a null value
 * instead of an exception.
 */
#include "zkfa/adodata.h"

#include <QRegularExpression>

#include "data/dataerror.h"

data::Variant GetVarValue(const TVarRec &element)
{
    return std::visit(
        [](const auto &v) -> data::Variant {
            using T = std::decay_t<decltype(v)>;
            // An element holding no value becomes a default-constructed Variant; other types go
            // through the matching Variant constructor.
            if constexpr (std::is_same_v<T, std::monostate>)
                return {};
            else
                return data::Variant(v);
        },
        element);
}

struct TpsADOData::Private
{
    QStringList indexFields;
    std::shared_ptr<data::Recordset> recordset;
    // Positions of the index fields in the recordset and a key buffer, kept between calls:
    // callers locate tens of thousands of keys in a row (the list screen's eligibility rule).
    std::vector<int> fields;
    // Cleared by both setters, since a position depends on the field names and on the recordset.
    bool fieldsKnown = false;
    std::vector<data::Variant> values;
};

TpsADOData::TpsADOData(QObject *owner) : QObject(owner), d(std::make_unique<Private>()) {}

TpsADOData::~TpsADOData() = default;

void TpsADOData::SetIndexFields(const QString &fields)
{
    // Runs of separators count as one, so "A, B;C" gives three names.
    static const QRegularExpression separators(QStringLiteral("[,;|\\s]+"));
    d->indexFields = fields.split(separators, Qt::SkipEmptyParts);
    d->fieldsKnown = false;
}

void TpsADOData::SetRecordset(std::shared_ptr<data::Recordset> recordset)
{
    d->recordset = std::move(recordset);
    d->fieldsKnown = false;
}

std::shared_ptr<data::Recordset> TpsADOData::Recordset() const
{
    return d->recordset;
}

bool TpsADOData::Locate(const data::Variant &key)
{
    if (!d->recordset || d->indexFields.isEmpty() || key.isNullOrEmpty())
        return false;
    if (!d->fieldsKnown) {
        d->fields.clear();
        for (const QString &name : d->indexFields)
            d->fields.push_back(d->recordset->fieldIndex(name));
        d->fieldsKnown = true;
    }
    // Missing fields are cached as well, so Locate keeps returning false until one of the setters
    // is called.
    for (const int index : d->fields)
        if (index < 0)
            return false;
    std::vector<data::Variant> &values = d->values;
    values.clear();
    if (key.isArray()) {
        // Both bounds are inclusive: an array from 1 to 2 gives two values, which then need
        // exactly two index fields.
        for (int i = key.lowBound(); i <= key.highBound(); ++i)
            values.push_back(key.at(i));
    } else {
        values.push_back(key);
    }
    if (values.size() != d->fields.size())
        return false;
    try {
        return d->recordset->locate(d->fields, values, false);
    } catch (const data::DataError &) {
        return false;
    }
}

data::Variant TpsADOData::FieldValue(const QString &fieldName) const
{
    return d->recordset ? GetFieldValue(*d->recordset, fieldName) : data::Variant::null();
}

data::Variant TpsADOData::GetFieldValue(const data::Recordset &recordset, const QString &fieldName)
{
    return GetFieldValue(recordset, recordset.fieldIndex(fieldName));
}

data::Variant TpsADOData::GetFieldValue(const data::Recordset &recordset, int fieldIndex)
{
    // Covers a field that was not found, as its negative position arrives here from the overload
    // by name, and a recordset with no current record.
    if (fieldIndex < 0 || fieldIndex >= recordset.fieldCount() || recordset.bof() || recordset.eof())
        return data::Variant::null();
    try {
        return recordset.value(fieldIndex);
    } catch (const data::DataError &) {
        return data::Variant::null();
    }
}
