#pragma once

// An ordered list of variants with a hash beside it, so that IndexOf stays fast for tens of
// thousands of node IDs. Arrays compare element by element.

#include <functional>
#include <memory>

#include "data/variant.h"

class TVariantList
{
public:
    TVariantList();
    ~TVariantList();
    TVariantList(const TVariantList &other);
    TVariantList &operator=(const TVariantList &other);

    int Add(const data::Variant &value);          // index of the new entry
    data::Variant Get(int index) const;           // Empty outside 0..Count-1
    void Delete(int index);                       // ignored outside 0..Count-1
    int IndexOf(const data::Variant &value) const; // -1 when absent
    int Count() const;
    // Every entry in order, by reference: one pass, where Get costs a tree walk and a copy each.
    void ForEach(const std::function<void(const data::Variant &)> &visit) const;
    void Clear();

private:
    struct Private;
    std::unique_ptr<Private> d;
};
