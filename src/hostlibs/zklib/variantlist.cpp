#include "zklib/variantlist.h"

#include <unordered_map>
#include <vector>

namespace {

// Arrays hash element by element, so equal arrays (same bounds, equal elements) meet.
struct VariantHash
{
    std::size_t operator()(const data::Variant &v) const noexcept
    {
        if (!v.isArray())
            return v.hash();
        std::size_t h = std::size_t(v.lowBound()) * 0x9e3779b97f4a7c15ULL;
        for (int i = v.lowBound(); i <= v.highBound(); ++i)
            h = (h ^ (*this)(v.at(i))) * 0x100000001b3ULL;
        return h;
    }
};

} // namespace

// Entries stay in their entries when deleted (a tombstone), so that positions of the others need
// not be rewritten; a Fenwick tree over the live entries turns a slot into its index and back in
// O(log n). The hash maps each value to its live entries in order. Compacted when half is dead.
struct TVariantList::Private
{
    std::vector<data::Variant> entries;
    std::vector<char> alive;
    std::vector<int> tree;            // Fenwick tree of live entries, 1-based
    std::unordered_map<data::Variant, std::vector<int>, VariantHash> where;
    int count = 0;

    int prefix(int end) const         // live entries among the first 'end'
    {
        int sum = 0;
        for (int i = end; i > 0; i -= i & -i)
            sum += tree[std::size_t(i)];
        return sum;
    }
    void add(int slot, int delta)
    {
        for (int i = slot + 1; i < int(tree.size()); i += i & -i)
            tree[std::size_t(i)] += delta;
    }
    int slotOf(int index) const       // the slot of the index-th live entry
    {
        int position = 0;
        int remaining = index + 1;
        int step = 1;
        while (step * 2 < int(tree.size()))
            step *= 2;
        for (; step > 0; step /= 2) {
            const int next = position + step;
            if (next < int(tree.size()) && tree[std::size_t(next)] < remaining) {
                position = next;
                remaining -= tree[std::size_t(next)];
            }
        }
        return position;              // 0-based slot
    }
    void append(const data::Variant &value)
    {
        const int slot = int(entries.size());
        entries.push_back(value);
        alive.push_back(1);
        if (tree.empty())
            tree.push_back(0);
        const int i = slot + 1;
        tree.push_back(1 + prefix(i - 1) - prefix(i - (i & -i)));
        where[value].push_back(slot);
        ++count;
    }
    void compact()
    {
        std::vector<data::Variant> live;
        live.reserve(std::size_t(count));
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (alive[i])
                live.push_back(std::move(entries[i]));
        clear();
        for (const data::Variant &value : live)
            append(value);
    }
    void clear()
    {
        entries.clear();
        alive.clear();
        tree.clear();
        where.clear();
        count = 0;
    }
};

TVariantList::TVariantList() : d(std::make_unique<Private>()) {}
TVariantList::~TVariantList() = default;
TVariantList::TVariantList(const TVariantList &other) : d(std::make_unique<Private>(*other.d)) {}

TVariantList &TVariantList::operator=(const TVariantList &other)
{
    if (this != &other)
        *d = *other.d;
    return *this;
}

int TVariantList::Add(const data::Variant &value)
{
    d->append(value);
    return d->count - 1;
}

data::Variant TVariantList::Get(int index) const
{
    if (index < 0 || index >= Count())
        return {};
    return d->entries[std::size_t(d->slotOf(index))];
}

void TVariantList::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    const int slot = d->slotOf(index);
    auto it = d->where.find(d->entries[std::size_t(slot)]);
    if (it != d->where.end()) {
        std::erase(it->second, slot);
        if (it->second.empty())
            d->where.erase(it);
    }
    d->alive[std::size_t(slot)] = 0;
    d->entries[std::size_t(slot)] = data::Variant();
    d->add(slot, -1);
    --d->count;
    const int dead = int(d->entries.size()) - d->count;
    if (dead > 1024 && dead > d->count)
        d->compact();
}

int TVariantList::IndexOf(const data::Variant &value) const
{
    const auto it = d->where.find(value);
    if (it == d->where.end() || it->second.empty())
        return -1;
    return d->prefix(it->second.front() + 1) - 1;
}

int TVariantList::Count() const
{
    return d->count;
}

void TVariantList::ForEach(const std::function<void(const data::Variant &)> &visit) const
{
    for (std::size_t slot = 0; slot < d->entries.size(); ++slot)
        if (d->alive[slot])
            visit(d->entries[slot]);
}

void TVariantList::Clear()
{
    d->clear();
}
