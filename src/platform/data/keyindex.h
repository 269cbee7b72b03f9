#pragma once

// Key look-ups for find and locate: values converted once to the columns' storage, and a
// hash index of a view's rows by key fields. Internal.

#include <cstdint>
#include <string>
#include <vector>

#include "variant.h"

namespace data::detail {

struct Store;

struct KeyProbe
{
    struct Part
    {
        int field = -1;
        bool null = false;
        std::int64_t i = 0;
        double d = 0;
        std::u16string text;   // folded when case-insensitive
        Variant var;           // for Variant fields
    };
    std::vector<Part> parts;
    bool caseInsensitive = false;
    bool impossible = false;   // a value no row of these fields can hold

    // Throws DataError for a field index out of range or a count mismatch.
    static KeyProbe make(const Store &store, const std::vector<int> &fields,
                         const std::vector<Variant> &values, bool caseInsensitive);
    // One key field: the part alone, without the list. False when no row of the field can
    // hold the value. Throws DataError for a field index out of range.
    static bool makePart(const Store &store, int field, const Variant &value, bool caseInsensitive,
                         Part *part);
    bool matches(const Store &store, int row) const;
};

// Positions (0-based) of a view's rows by key; the first position of a key wins and is the only
// one the index holds.
class KeyIndex
{
public:
    // rows: the view's rows, or null for every row in store order.
    KeyIndex(const Store &store, const std::vector<int> *rows, int count, std::vector<int> fields,
             bool caseInsensitive);
    int find(const Store &store, const std::vector<int> *rows, const KeyProbe &probe) const;
    // The same for an index of one field, with the part that KeyProbe::makePart made.
    int findOne(const Store &store, const std::vector<int> *rows, const KeyProbe::Part &part) const;

    const std::vector<int> &fields() const { return m_fields; }
    bool caseInsensitive() const { return m_caseInsensitive; }
    // The keys held: one for all rows of equal keys, one for all rows whose key is null.
    std::size_t size() const { return m_keys; }
    std::size_t memoryUsage() const;

private:
    template<typename Matches>
    int search(const std::vector<int> *rows, std::size_t hash, const Matches &matches) const;

    std::vector<int> m_fields;
    bool m_caseInsensitive;
    struct Slot
    {
        std::int32_t position = 0;   // position + 1, 0 for an empty slot
        std::uint32_t tag = 0;       // high hash bits, to skip most key comparisons
    };
    std::vector<Slot> m_slots;       // tag beside position: one cache line a probe
    std::size_t m_mask = 0;
    std::size_t m_keys = 0;
};

} // namespace data::detail
