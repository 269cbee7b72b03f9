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

struct TVariantList::Private
{
    std::vector<data::Variant> items;
    // First index of each value; rebuilt lazily after a deletion in the middle.
    mutable std::unordered_map<data::Variant, int, VariantHash> firstIndex;
    mutable bool indexValid = true;

    void rebuild() const
    {
        firstIndex.clear();
        firstIndex.reserve(items.size());
        for (int i = 0; i < int(items.size()); ++i)
            firstIndex.try_emplace(items[std::size_t(i)], i);
        indexValid = true;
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
    const int index = int(d->items.size());
    d->items.push_back(value);
    if (d->indexValid)
        d->firstIndex.try_emplace(value, index);
    return index;
}

data::Variant TVariantList::Get(int index) const
{
    if (index < 0 || index >= Count())
        return {};
    return d->items[std::size_t(index)];
}

void TVariantList::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    const bool last = index == Count() - 1;
    if (last && d->indexValid) {
        auto it = d->firstIndex.find(d->items.back());
        if (it != d->firstIndex.end() && it->second == index)
            d->firstIndex.erase(it);
    } else {
        d->indexValid = false;
    }
    d->items.erase(d->items.begin() + index);
}

int TVariantList::IndexOf(const data::Variant &value) const
{
    if (!d->indexValid)
        d->rebuild();
    const auto it = d->firstIndex.find(value);
    return it == d->firstIndex.end() ? -1 : it->second;
}

int TVariantList::Count() const
{
    return int(d->items.size());
}

void TVariantList::Clear()
{
    d->items.clear();
    d->firstIndex.clear();
    d->indexValid = true;
}
