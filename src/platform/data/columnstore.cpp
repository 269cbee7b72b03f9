/*
 * Stores table cells in typed columns and turns Variants into the stored form and back. append()
 * and set() pass a value through convert(), which fills the one slot the column's type uses, and
 * value() rebuilds a Variant from it; Variant columns bypass convert(). The vectors a column uses
 * change length together with nulls, so one row number indexes them all. Store sits on top: it
 * sets up a column for each field definition, appends whole rows and raises the version counters.
 */
#include "columnstore.h"

#include <limits>

#include "dataerror.h"
#include "numerictext.h"

namespace data::detail {


// chars is left out because the number of rows does not tell how long the texts will be.
void Column::reserve(int rows)
{
    nulls.reserve(std::size_t(rows));
    if (isVariant())
        variants.reserve(std::size_t(rows));
    else if (usesInts())
        ints.reserve(std::size_t(rows));
    else if (usesReals())
        reals.reserve(std::size_t(rows));
    else {
        start.reserve(std::size_t(rows));
        length.reserve(std::size_t(rows));
    }
}

void Column::resizeBlank(std::size_t rows)
{
    // The fill value applies to added rows alone: existing rows keep their flags, new ones start
    // as Null.
    nulls.resize(rows, 1);
    if (isVariant())
        variants.resize(rows);
    else if (usesInts())
        ints.resize(rows, 0);
    else if (usesReals())
        reals.resize(rows, 0);
    else {
        // A blank text has length zero at the current end of the buffer. When the column is cut,
        // the characters of the dropped rows stay in chars.
        start.resize(rows, std::uint32_t(chars.size()));
        length.resize(rows, 0);
    }
}

void Column::appendInt(std::int64_t v)
{
    nulls.push_back(0);
    ints.push_back(v);
}

void Column::appendReal(double v)
{
    nulls.push_back(0);
    reals.push_back(v);
}

// Adds the characters at the end of the buffer and returns their offset: with 5 stored, a text of
// 2 returns 5 and leaves 7. The view must not point into chars, since the insert can move the
// buffer.
std::uint32_t Column::storeText(std::u16string_view v)
{
    // Offsets are 32 bits wide. Checking before the insert leaves the buffer unchanged when a text
    // is refused.
    if (chars.size() + v.size() > std::numeric_limits<std::uint32_t>::max())
        throw DataError(QStringLiteral("一列中的文本过多"));
    const auto at = std::uint32_t(chars.size());
    chars.insert(chars.end(), v.begin(), v.end());
    return at;
}

void Column::popBack()
{
    nulls.pop_back();
    if (usesInts())
        ints.pop_back();
    else if (usesReals())
        reals.pop_back();
    else if (isVariant())
        variants.pop_back();
    else {
        // Cutting at the last row's start is right only while that row's text is the tail of the
        // buffer, as it is straight after an append.
        chars.resize(start.back());
        start.pop_back();
        length.pop_back();
    }
}

void Column::appendText(std::u16string_view v)
{
    // Comes first because it can throw; the three vectors below then still have equal lengths.
    const std::uint32_t at = storeText(v);
    nulls.push_back(0);
    start.push_back(at);
    length.push_back(std::uint32_t(v.size()));
}

// Fills the one output that matches the column's type and returns true. For Null or Empty it
// returns false and leaves the outputs alone, so callers preset them to zero.
bool Column::convert(const Variant &v, const QString &fieldName, std::int64_t *i, double *d, QString *t) const
{
    if (v.isNullOrEmpty())
        return false;
    try {
        switch (type) {
        case FieldType::Integer: {
            const std::int64_t x = v.toInt64();
            // The cell has 64 bits, but an Integer field is held to 32: 2147483648 is refused here
            // and accepted by BigInt.
            if (x < std::numeric_limits<std::int32_t>::min() || x > std::numeric_limits<std::int32_t>::max())
                throw DataError(QStringLiteral("%1 超出整数范围").arg(x));
            *i = x;
            break;
        }
        case FieldType::BigInt: *i = v.toInt64(); break;
        case FieldType::Boolean: *i = v.toBool() ? 1 : 0; break;
        case FieldType::Decimal: {
            std::int64_t unscaled = 0;
            // Integers, decimals and texts are rescaled as integers, without passing through a
            // double: 12.5 is 125 at scale 1 and becomes 1250 at scale 2.
            if (v.type() == VarType::Int || v.type() == VarType::Decimal) {
                if (!numtext::rescale(v.decimalUnscaled(), v.decimalScale(), scale, &unscaled))
                    throw DataError(QStringLiteral("%1 超出范围").arg(v.toString()));
            } else if (v.type() == VarType::Text) {
                const Variant parsed = Variant::decimalFromText(v.toString());
                if (!numtext::rescale(parsed.decimalUnscaled(), parsed.decimalScale(), scale, &unscaled))
                    throw DataError(QStringLiteral("%1 超出范围").arg(v.toString()));
            } else {
                // Other types go through a double: 3.5 at scale 2 gives 350.
                const double scaled = v.toDouble() * double(numtext::pow10(scale));
                if (!numtext::roundToInt64(scaled, &unscaled))
                    throw DataError(QStringLiteral("%1 超出范围").arg(v.toString()));
            }
            *i = unscaled;
            break;
        }
        case FieldType::Float: *d = v.toDouble(); break;
        case FieldType::Date:
        case FieldType::DateTime: *d = v.toOleDate(); break;
        case FieldType::Text: *t = v.toString(); break;
        case FieldType::Variant: break;   // stored as given by append() and set()
        }
    } catch (const DataError &e) {
        // The inner messages know only the value, so the field name is added here.
        throw DataError(QStringLiteral("字段“%1”：%2").arg(fieldName, e.message()));
    }
    return true;
}

void Column::append(const Variant &v, const QString &fieldName)
{
    if (isVariant()) {
        if (v.isArray())
            throw DataError(QStringLiteral("字段“%1”：不能保存数组").arg(fieldName));
        // The flag decides what value() returns, so an Empty stored here reads back as Null.
        nulls.push_back(v.isNullOrEmpty() ? 1 : 0);
        variants.push_back(v);
        return;
    }
    std::int64_t i = 0;
    double d = 0;
    QString t;
    if (!convert(v, fieldName, &i, &d, &t))
        appendNull();
    else if (usesInts())
        appendInt(i);
    else if (usesReals())
        appendReal(d);
    else
        appendText(std::u16string_view(reinterpret_cast<const char16_t *>(t.utf16()), std::size_t(t.size())));
}

void Column::set(int row, const Variant &v, const QString &fieldName)
{
    if (isVariant()) {
        if (v.isArray())
            throw DataError(QStringLiteral("字段“%1”：不能保存数组").arg(fieldName));
        nulls[std::size_t(row)] = v.isNullOrEmpty() ? 1 : 0;
        variants.set(std::size_t(row), v);
        return;
    }
    std::int64_t i = 0;
    double d = 0;
    QString t;
    // Converting before the first write keeps the old cell when the value is refused. The version
    // counters belong to Store, so raising them is left to the caller.
    const bool present = convert(v, fieldName, &i, &d, &t);
    const auto r = std::size_t(row);
    nulls[r] = present ? 0 : 1;
    if (usesInts())
        ints[r] = i;
    else if (usesReals())
        reals[r] = d;
    else {
        // The old text stays in the buffer unused; edits are rare next to loads.
        const std::u16string_view view(reinterpret_cast<const char16_t *>(t.utf16()), std::size_t(t.size()));
        start[r] = storeText(view);
        length[r] = std::uint32_t(view.size());
    }
}

Variant Column::value(int row) const
{
    if (isNull(row))
        return Variant::null();
    const auto r = std::size_t(row);
    switch (type) {
    case FieldType::Integer:
    case FieldType::BigInt: return Variant(ints[r]);
    case FieldType::Boolean: return Variant(ints[r] != 0);
    case FieldType::Decimal: return Variant::decimal(ints[r], scale);
    case FieldType::Float: return Variant(reals[r]);
    case FieldType::Date:
    case FieldType::DateTime: return Variant::oleDate(reals[r]);
    case FieldType::Text: {
        const std::u16string_view t = text(row);
        return Variant(QString(reinterpret_cast<const QChar *>(t.data()), qsizetype(t.size())));
    }
    case FieldType::Variant: return variants[r];
    }
    return {};
}

// Counts capacity rather than size, so reserved room and replaced texts are included.
std::size_t Column::memoryUsage() const
{
    return ints.capacity() * sizeof(std::int64_t) + reals.capacity() * sizeof(double)
        + chars.capacity() * sizeof(char16_t) + start.capacity() * sizeof(std::uint32_t)
        + length.capacity() * sizeof(std::uint32_t) + nulls.capacity()
        + variants.memoryUsage();
}

Store::Store(std::vector<FieldDef> defs) : fields(std::move(defs))
{
    columns.resize(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        FieldDef &f = fields[i];
        // The clamped scale is written back to the definition, so the field and its column agree
        // on it.
        if (f.type == FieldType::Decimal)
            f.scale = std::clamp(f.scale, 0, numtext::kMaxScale);
        columns[i].type = f.type;
        columns[i].scale = f.type == FieldType::Decimal ? f.scale : 0;
        byName.insert(f.name.toCaseFolded(), int(i));
    }
    // With duplicate names the first one wins, as a look-up by name does elsewhere.
    for (std::size_t i = fields.size(); i-- > 0;)
        byName.insert(fields[i].name.toCaseFolded(), int(i));
}

// Returns -1 for an unknown name, which must not be used to index columns.
int Store::fieldIndex(const QString &name) const
{
    return byName.value(name.toCaseFolded(), -1);
}

void Store::appendRow(std::vector<Variant> values)
{
    // A bad value undoes the columns already appended, so the rows stay as they were.
    std::vector<Variant> converted(columns.size());
    // Surplus values are ignored, and fields without one get a default Variant.
    for (std::size_t i = 0; i < columns.size() && i < values.size(); ++i)
        converted[i] = std::move(values[i]);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        try {
            columns[i].append(converted[i], fields[i].name);
        } catch (...) {
            // Column i threw, so only the columns before it hold the new row and need popping.
            for (std::size_t j = 0; j < i; ++j)
                columns[j].popBack();
            throw;
        }
    }
    ++rows;
    ++rowsVersion;
    ++valuesVersion;
}

void Store::appendBlankRow()
{
    for (Column &c : columns)
        c.appendNull();
    ++rows;
    ++rowsVersion;
    ++valuesVersion;
}

} // namespace data::detail
