#pragma once

// What a recordset and its clones share: the rows, and views (filter plus sort) that clones
// with the same filter and sort share together with their key indexes. Internal.

#include <memory>
#include <vector>

#include <QString>

#include "columnstore.h"
#include "filterexpr.h"
#include "keyindex.h"
#include "recordset.h"

namespace data::detail {

struct SortKey
{
    int field = -1;
    bool descending = false;
};

struct View
{
    QString filterText;
    QString sortText;
    std::shared_ptr<const FilterExpr> filter;
    std::vector<SortKey> sortKeys;
    std::vector<int> rows;            // unused when the view is the identity
    std::uint64_t rowsVersion = 0;    // the store's rowsVersion the rows were built from
    std::uint64_t generation = 0;     // bumped when positions change

    bool identity() const { return !filter && sortKeys.empty(); }
    int size(const Store &store) const { return identity() ? store.rows : int(rows.size()); }
    int rowAt(int position) const { return identity() ? position : rows[std::size_t(position)]; }
    const std::vector<int> *rowList() const { return identity() ? nullptr : &rows; }
    int positionOf(const Store &store, int row) const;   // 0-based, -1 when not shown
    void rebuild(const Store &store);
    void refresh(const Store &store);                    // after rows were appended elsewhere
    const KeyIndex &index(const Store &store, const std::vector<int> &fields, bool caseInsensitive) const;
    // The index of one field, found without building a field list.
    const KeyIndex &index(const Store &store, int field, bool caseInsensitive) const;
    std::size_t memoryUsage() const;

private:
    void dropStaleIndexes(const Store &store) const;

    mutable std::vector<int> m_inverse;          // row -> position + 1, built on demand
    mutable std::uint64_t m_inverseGeneration = ~0ULL;
    mutable std::vector<std::unique_ptr<KeyIndex>> m_indexes;
    mutable std::uint64_t m_indexValues = ~0ULL;
    mutable std::uint64_t m_indexGeneration = ~0ULL;
};

struct RowSet
{
    explicit RowSet(std::vector<FieldDef> fields);
    Store store;
    std::shared_ptr<View> identity;
    std::vector<std::weak_ptr<View>> views;

    // The view for a filter and sort, shared with clones that use the same texts.
    std::shared_ptr<View> viewFor(const QString &filterText, const QString &sortText);
    std::size_t memoryUsage() const;
};

std::vector<SortKey> parseSort(const QString &text, const Store &store);   // throws DataError

} // namespace data::detail

namespace data {

struct Recordset::Private
{
    std::shared_ptr<detail::RowSet> rows;
    std::shared_ptr<detail::View> view;
    int pos = 0;          // 0-based position in the view; -1 BOF, size() EOF
    int row = -1;         // the current row's bookmark while pos is on a row
    std::uint64_t generation = 0;

    detail::Store &store() const { return rows->store; }
    // Brings the view up to date with the rows and keeps the cursor on its row.
    void sync();
    int size() const { return view->size(rows->store); }
    void setPos(int p);
    int currentRow() const;   // throws DataError at BOF/EOF
};

} // namespace data
