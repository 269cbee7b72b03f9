/*
 * Finds the first row whose key fields equal given values, through a hash table with linear
 * probing. KeyProbe converts the wanted values to each column's stored form once, so that cells
 * can be compared without making Variants for typed columns. KeyIndex hashes the rows when built
 * and stores positions, while find() and findOne() hash the probe the same way and confirm
 * candidates against the store. Cell hashes and probe hashes must therefore stay in step. The
 * index keeps no copy of the keys, so it has to be built anew after key values or the row list
 * change.
 */
#include "keyindex.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "columnstore.h"
#include "dataerror.h"
#include "numerictext.h"
#include "textfold.h"

namespace data::detail {

namespace {

// Shared by cellHash() and partHash(), so a Null probe meets Null cells in any type of column.
constexpr std::size_t kNullHash = 0x51ed270b27ab1e5ULL;

// Spreads the input over all bits, because the low bits choose the slot and the upper 32 form the
// tag. Plain small integers would all have the tag 0.
std::size_t mix(std::uint64_t x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return std::size_t(x);
}

std::size_t hashReal(double d)
{
    // Negative zero equals zero but has other bits. Assigning 0 gives both the same bits, and so
    // the same hash.
    if (d == 0)
        d = 0;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    return mix(bits);
}

// The result depends on the order of the parts, so a probe must list its fields in the order the
// index was built with.
std::size_t combine(std::size_t h, std::size_t part) { return (h ^ part) * 0x100000001b3ULL + 0x9e37; }

// The value as the column stores it; false when no cell of the column can equal it.
bool convertPart(const Column &col, const Variant &v, bool ci, KeyProbe::Part *part)
{
    // The common key: an integer looked up in an integer column.
    if (v.type() == VarType::Int && (col.type == FieldType::Integer || col.type == FieldType::BigInt)) {
        // An integer outside the column's range needs no check: it simply equals no cell.
        part->i = v.decimalUnscaled();
        return true;
    }
    if (v.isNullOrEmpty()) {
        part->null = true;
        return true;
    }
    if (col.isVariant()) {
        part->var = v;
        return true;
    }
    if (col.isText()) {
        QString t;
        try {
            t = v.toString();
        } catch (const DataError &) {
            return false;
        }
        part->text.assign(reinterpret_cast<const char16_t *>(t.utf16()), std::size_t(t.size()));
        // The probe is folded once here; the cells are folded by the hash and comparison calls,
        // which get the same flag.
        if (ci)
            part->text = textfold::folded(part->text);
        return true;
    }
    if (col.usesReals()) {
        bool ok = true;
        if (col.type == FieldType::Float) {
            part->d = v.toDouble(&ok);
            return ok;
        }
        try {
            part->d = v.toOleDate();
        } catch (const DataError &) {
            return false;
        }
        return true;
    }
    if (col.type == FieldType::Boolean) {
        try {
            part->i = v.toBool() ? 1 : 0;
        } catch (const DataError &) {
            return false;
        }
        return true;
    }
    // Integer columns are treated as decimals of scale 0 from here on.
    const int scale = col.type == FieldType::Decimal ? col.scale : 0;
    Variant exact = v;
    if (v.type() == VarType::Text) {
        try {
            exact = Variant::decimalFromText(v.toString().trimmed());
        } catch (const DataError &) {
            return false;
        }
    } else if (v.type() == VarType::Float || v.type() == VarType::Date) {
        const double scaled = v.toDouble() * double(numtext::pow10(scale));
        std::int64_t r = 0;
        // Unlike Column::convert(), a look-up must not round: at scale 1, 2.5 becomes 25, but 2.25
        // gives 22.5 and can equal no cell.
        if (scaled != std::floor(scaled) || !numtext::roundToInt64(scaled, &r))
            return false;
        part->i = r;
        return true;
    } else if (v.isArray()) {
        return false;
    }
    const std::int64_t unscaled = exact.decimalUnscaled();
    const int from = exact.decimalScale();
    std::int64_t r = 0;
    if (from > scale) {
        // Digits beyond the column's scale must be zeros.
        const std::int64_t div = numtext::pow10(from - scale);
        // An unscaled 150 at scale 2 fits a column of scale 1, as 150 % 10 is 0 and the part
        // becomes 15; 155 leaves 5 and matches nothing.
        if (unscaled % div != 0)
            return false;
        part->i = unscaled / div;
        return true;
    }
    if (!numtext::rescale(unscaled, from, scale, &r))
        return false;
    part->i = r;
    return true;
}

// Texts that differ only in case must hash alike when case is ignored, so they bypass the
// Variant's own hash. Other types have no case and use it either way.
std::size_t variantHash(const Variant &v, bool ci)
{
    if (ci && v.type() == VarType::Text) {
        const QString t = v.toString();
        return textfold::hash(std::u16string_view(reinterpret_cast<const char16_t *>(t.utf16()),
                                                  std::size_t(t.size())),
                              true);
    }
    return v.hash();
}

std::size_t cellHash(const Column &col, int row, bool ci)
{
    // Must come before the typed branches, since a Null cell holds a filler such as 0 that would
    // hash like a real value.
    if (col.isNull(row))
        return kNullHash;
    if (col.isVariant())
        return variantHash(col.variants[std::size_t(row)], ci);
    if (col.isText())
        return textfold::hash(col.text(row), ci);
    if (col.usesReals())
        return hashReal(col.reals[std::size_t(row)]);
    return mix(std::uint64_t(col.ints[std::size_t(row)]));
}

std::size_t rowKeyHash(const Store &store, const std::vector<int> &fields, int row, bool ci)
{
    std::size_t h = 0;
    for (int f : fields)
        h = combine(h, cellHash(store.columns[std::size_t(f)], row, ci));
    return h;
}

// Hash of a probe's part, equal to cellHash of a cell that matches it.
std::size_t partHash(const Column &col, const KeyProbe::Part &p, bool ci)
{
    if (p.null)
        return kNullHash;
    if (col.isVariant())
        return variantHash(p.var, ci);
    if (col.isText())
        return textfold::hash(p.text, ci);
    if (col.usesReals())
        return hashReal(p.d);
    return mix(std::uint64_t(p.i));
}

bool partMatches(const Column &col, const KeyProbe::Part &p, int row, bool ci)
{
    // Null matches Null alone; without this test a probe for 0 would also match the filler in a
    // Null cell.
    if (col.isNull(row) != p.null)
        return false;
    if (p.null)
        return true;
    const auto r = std::size_t(row);
    if (col.isVariant()) {
        const Variant &cell = col.variants[r];
        return ci ? cell.equalsIgnoreCase(p.var) : cell == p.var;
    }
    if (col.isText())
        return textfold::equal(col.text(row), p.text, ci);
    if (col.usesReals())
        return col.reals[r] == p.d;
    return col.ints[r] == p.i;
}

// Whether every probe that matches one row matches the other: the same stored value, compared
// as strictly as partMatches could tell them apart (reals by their bits, variants by type too).
bool sameCell(const Column &col, int a, int b, bool ci)
{
    if (col.isNull(a) || col.isNull(b))
        return col.isNull(a) && col.isNull(b);
    const auto ra = std::size_t(a), rb = std::size_t(b);
    if (col.isVariant()) {
        const Variant &va = col.variants[ra], &vb = col.variants[rb];
        // The type is compared too, so that values of different types keep separate entries even
        // if they compare equal.
        return va.type() == vb.type() && (ci ? va.equalsIgnoreCase(vb) : va == vb);
    }
    if (col.isText())
        return textfold::equal(col.text(a), col.text(b), ci);
    // Comparing bits keeps 0.0 and -0.0 as two entries, though a probe for either matches both and
    // gets the earlier one. NaN cells with the same bits share an entry, which == would not allow.
    if (col.usesReals())
        return std::memcmp(&col.reals[ra], &col.reals[rb], sizeof(double)) == 0;
    return col.ints[ra] == col.ints[rb];
}

bool sameKey(const Store &store, const std::vector<int> &fields, int a, int b, bool ci)
{
    for (int f : fields)
        if (!sameCell(store.columns[std::size_t(f)], a, b, ci))
            return false;
    return true;
}

} // namespace

// Throws for a wrong number of values or a bad field number. A value that its column cannot hold
// is no error: it marks the whole probe impossible, and such a probe matches no row.
KeyProbe KeyProbe::make(const Store &store, const std::vector<int> &fields,
                        const std::vector<Variant> &values, bool caseInsensitive)
{
    if (fields.size() != values.size() || fields.empty())
        throw DataError(QStringLiteral("按关键字查找需要每个关键字段一个值"));
    KeyProbe probe;
    probe.caseInsensitive = caseInsensitive;
    probe.parts.resize(fields.size());
    for (std::size_t k = 0; k < fields.size(); ++k)
        if (!makePart(store, fields[k], values[k], caseInsensitive, &probe.parts[k]))
            probe.impossible = true;
    return probe;
}

// When this returns false the part is not usable, and the caller has to remember that, as make()
// does with impossible.
bool KeyProbe::makePart(const Store &store, int field, const Variant &value, bool caseInsensitive, Part *part)
{
    if (field < 0 || field >= int(store.columns.size()))
        throw DataError(QStringLiteral("字段序号 %1 超出范围").arg(field));
    part->field = field;
    return convertPart(store.columns[std::size_t(field)], value, caseInsensitive, part);
}

bool KeyProbe::matches(const Store &store, int row) const
{
    if (impossible)
        return false;
    for (const Part &p : parts)
        if (!partMatches(store.columns[std::size_t(p.field)], p, row, caseInsensitive))
            return false;
    return true;
}

// With rows given, the index covers the first count entries of that list and stores positions in
// it, not row numbers; without it, position and row are the same. Look-ups must pass the same
// list.
KeyIndex::KeyIndex(const Store &store, const std::vector<int> *rows, int count, std::vector<int> fields,
                   bool caseInsensitive)
    : m_fields(std::move(fields)), m_caseInsensitive(caseInsensitive)
{
    // A power of two lets the mask replace a modulo, and at least half the slots stay empty, so
    // every probe loop reaches an empty one and ends. For 5 rows, 12 is rounded up to 16.
    const std::size_t capacity = std::bit_ceil(std::size_t(count) * 2 + 2);
    m_slots.assign(capacity, Slot{});
    m_mask = capacity - 1;
    for (int pos = 0; pos < count; ++pos) {
        const int row = rows ? (*rows)[std::size_t(pos)] : pos;
        const std::size_t h = rowKeyHash(store, m_fields, row, caseInsensitive);
        const auto tag = std::uint32_t(h >> 32);
        // Only the first position of a key is kept, since only it is ever found: rows of one key
        // (or all null) would otherwise make one probe chain as long as they are many, and the
        // build quadratic.
        std::size_t slot = h & m_mask;
        bool known = false;
        for (; m_slots[slot].position != 0 && !known; slot = (slot + 1) & m_mask) {
            // The tag spares most comparisons of cells; equal tags still need sameKey(), since
            // different keys can share one.
            if (m_slots[slot].tag != tag)
                continue;
            const int earlier = m_slots[slot].position - 1;
            known = sameKey(store, m_fields, rows ? (*rows)[std::size_t(earlier)] : earlier, row, caseInsensitive);
        }
        if (known)
            continue;
        // Position 0 marks an empty slot, so positions are stored one higher and lowered again
        // when read.
        m_slots[slot] = {pos + 1, tag};
        ++m_keys;
    }
}

template<typename Matches>
int KeyIndex::search(const std::vector<int> *rows, std::size_t hash, const Matches &matches) const
{
    const auto tag = std::uint32_t(hash >> 32);
    // Follows the same path as the build: from the hash's slot onwards, wrapping at the end.
    // Entries are not removed, so an empty slot proves that the key is absent.
    for (std::size_t slot = hash & m_mask; m_slots[slot].position != 0; slot = (slot + 1) & m_mask) {
        if (m_slots[slot].tag != tag)
            continue;
        const int pos = m_slots[slot].position - 1;
        const int row = rows ? (*rows)[std::size_t(pos)] : pos;
        if (matches(row))
            return pos;
    }
    return -1;
}

// Returns a position in rows, or -1. The probe must have been made with the index's case setting,
// because the hash uses the index's flag and matches() the probe's.
int KeyIndex::find(const Store &store, const std::vector<int> *rows, const KeyProbe &probe) const
{
    if (probe.impossible)
        return -1;
    std::size_t h = 0;
    for (const KeyProbe::Part &p : probe.parts)
        h = combine(h, partHash(store.columns[std::size_t(p.field)], p, m_caseInsensitive));
    return search(rows, h, [&](int row) { return probe.matches(store, row); });
}

int KeyIndex::findOne(const Store &store, const std::vector<int> *rows, const KeyProbe::Part &part) const
{
    const Column &col = store.columns[std::size_t(part.field)];
    // Starting from 0 repeats what rowKeyHash() does for a single field, so this serves only an
    // index built on that one field.
    const std::size_t h = combine(0, partHash(col, part, m_caseInsensitive));
    return search(rows, h, [&](int row) { return partMatches(col, part, row, m_caseInsensitive); });
}

std::size_t KeyIndex::memoryUsage() const
{
    return m_slots.capacity() * sizeof(Slot);
}

} // namespace data::detail
