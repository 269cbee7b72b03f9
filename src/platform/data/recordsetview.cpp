/*
 * Builds the row order that a filter and sort produce and caches what is derived from it.
 * RowSet::viewFor() finds or creates a view for a pair of texts; rebuild() filters the rows, sorts
 * them and raises the generation. That counter tells the inverse position table, the key indexes
 * and the cursors of the recordsets that their positions are out of date. The identity view stores
 * no row list, since position and row number are equal there.
 */
#include "recordset_p.h"

#include <algorithm>
#include <memory>

#include "collationkeys.h"
#include "dataerror.h"
#include "textfold.h"

namespace data::detail {

namespace {

// Null sorts before every value and equals another Null. Integers are compared, not subtracted,
// because a 64-bit difference could overflow.
int compareCells(const Column &col, int a, int b)
{
    const bool na = col.isNull(a);
    const bool nb = col.isNull(b);
    if (na || nb)
        return na == nb ? 0 : (na ? -1 : 1);
    if (col.isText())
        return textfold::compare(col.text(a), col.text(b));
    if (col.isVariant())
        return Variant::compare(col.variants[std::size_t(a)], col.variants[std::size_t(b)], true);
    if (col.usesReals()) {
        const double x = col.reals[std::size_t(a)];
        const double y = col.reals[std::size_t(b)];
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const std::int64_t x = col.ints[std::size_t(a)];
    const std::int64_t y = col.ints[std::size_t(b)];
    return x < y ? -1 : (x > y ? 1 : 0);
}

} // namespace

// Turns a text such as "Name DESC, [Order Date]" into keys in order of priority. The second item's
// last word is "Date]", which is no direction, so it stays ascending and loses only its brackets.
// An empty item, as in "a,,b", throws.
std::vector<SortKey> parseSort(const QString &text, const Store &store)
{
    std::vector<SortKey> keys;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return keys;
    for (const QString &raw : trimmed.split(QLatin1Char(','))) {
        QString item = raw.trimmed();
        SortKey key;
        const int blank = item.lastIndexOf(QLatin1Char(' '));
        // The item is trimmed, so a lone "desc" has no blank and is taken as a field name.
        if (blank > 0) {
            const QString word = item.mid(blank + 1);
            if (word.compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0) {
                key.descending = true;
                item = item.left(blank).trimmed();
            } else if (word.compare(QLatin1String("asc"), Qt::CaseInsensitive) == 0) {
                item = item.left(blank).trimmed();
            }
        }
        if (item.startsWith(QLatin1Char('[')) && item.endsWith(QLatin1Char(']')))
            item = item.mid(1, item.size() - 2);
        if (item.isEmpty())
            throw DataError(QStringLiteral("排序“%1”无效：缺少字段名").arg(text));
        key.field = store.fieldIndex(item);
        if (key.field < 0)
            throw DataError(QStringLiteral("排序“%1”无效：字段“%2”不存在").arg(text, item));
        keys.push_back(key);
    }
    return keys;
}

int View::positionOf(const Store &store, int row) const
{
    if (row < 0 || row >= store.rows)
        return -1;
    if (identity())
        return row;
    // The size is tested as well because appendRow() adds a row to the view without raising the
    // generation.
    if (m_inverseGeneration != generation || m_inverse.size() != std::size_t(store.rows)) {
        m_inverse.assign(std::size_t(store.rows), 0);
        // Stores position + 1 so that 0 can mean "not shown". With rows {4, 1}, entry 4 holds 1
        // and entry 1 holds 2; row 1 then gives position 1, and row 3 gives -1.
        for (std::size_t p = 0; p < rows.size(); ++p)
            m_inverse[std::size_t(rows[p])] = int(p) + 1;
        m_inverseGeneration = generation;
    }
    return m_inverse[std::size_t(row)] - 1;
}

void View::rebuild(const Store &store)
{
    rows.clear();
    rowsVersion = store.rowsVersion;
    // Raised on each rebuild, even if the order comes out the same, so cursors look up their row
    // again and the caches are renewed.
    ++generation;
    if (identity())
        return;
    rows.reserve(std::size_t(store.rows));
    // Collects the rows in arrival order, which the stable sorts below keep for rows with equal
    // keys.
    for (int r = 0; r < store.rows; ++r)
        if (!filter || filter->matches(store, r))
            rows.push_back(r);
    if (sortKeys.empty())
        return;
    // Texts sort in Chinese (pinyin) order by keys made once for this sort.
    std::vector<std::unique_ptr<CollationKeys>> collation(sortKeys.size());
    for (std::size_t k = 0; k < sortKeys.size(); ++k) {
        const Column &col = store.columns[std::size_t(sortKeys[k].field)];
        if (col.isText())
            collation[k] = std::make_unique<CollationKeys>(col, rows, store.rows);
    }
    auto compareKey = [&](std::size_t k, int a, int b) {
        const Column &col = store.columns[std::size_t(sortKeys[k].field)];
        if (!collation[k])
            return compareCells(col, a, b);
        // Null is settled before the collation keys are read, with the same order as in
        // compareCells().
        const bool na = col.isNull(a);
        const bool nb = col.isNull(b);
        if (na || nb)
            return na == nb ? 0 : (na ? -1 : 1);
        return collation[k]->key(a).compare(collation[k]->key(b));
    };
    if (sortKeys.size() == 1) {
        const bool desc = sortKeys[0].descending;
        std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
            const int c = compareKey(0, a, b);
            // Descending tests c > 0 instead of reversing the sorted list, which would also
            // reverse the arrival order of equal rows.
            return desc ? c > 0 : c < 0;
        });
        return;
    }
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        // The first key that differs decides. For "A, B DESC", rows (1, 5) and (1, 9) tie on A, so
        // B puts (1, 9) first.
        for (std::size_t k = 0; k < sortKeys.size(); ++k) {
            const int c = compareKey(k, a, b);
            if (c != 0)
                return sortKeys[k].descending ? c > 0 : c < 0;
        }
        return false;
    });
}

// Cheap when nothing was appended, so it can run before each cursor operation. Changed values
// alone do not cause a rebuild, because only the rows version is compared.
void View::refresh(const Store &store)
{
    if (rowsVersion == store.rowsVersion)
        return;
    if (identity()) {
        rowsVersion = store.rowsVersion;   // positions of existing rows stay as they are
        return;
    }
    rebuild(store);
}

// An index depends on both the cell values and the row positions, so a change in either counter
// discards them all. It has to run before the cached indexes are searched.
void View::dropStaleIndexes(const Store &store) const
{
    if (m_indexValues != store.valuesVersion || m_indexGeneration != generation) {
        m_indexes.clear();
        m_indexValues = store.valuesVersion;
        m_indexGeneration = generation;
    }
}

// Field order counts: {0, 1} and {1, 0} get separate indexes. The returned reference holds until
// the indexes are next dropped; adding another one does not move it, since each is allocated on
// its own.
const KeyIndex &View::index(const Store &store, const std::vector<int> &fields, bool caseInsensitive) const
{
    dropStaleIndexes(store);
    for (const auto &idx : m_indexes)
        if (idx->fields() == fields && idx->caseInsensitive() == caseInsensitive)
            return *idx;
    m_indexes.push_back(std::make_unique<KeyIndex>(store, rowList(), size(store), fields, caseInsensitive));
    return *m_indexes.back();
}

const KeyIndex &View::index(const Store &store, int field, bool caseInsensitive) const
{
    dropStaleIndexes(store);
    for (const auto &idx : m_indexes)
        if (idx->fields().size() == 1 && idx->fields()[0] == field && idx->caseInsensitive() == caseInsensitive)
            return *idx;
    return index(store, std::vector<int>{field}, caseInsensitive);
}

std::size_t View::memoryUsage() const
{
    std::size_t bytes = rows.capacity() * sizeof(int) + m_inverse.capacity() * sizeof(int);
    for (const auto &idx : m_indexes)
        bytes += idx->memoryUsage();
    return bytes;
}

RowSet::RowSet(std::vector<FieldDef> fields)
    : store(std::move(fields)), identity(std::make_shared<View>())
{
}

std::shared_ptr<View> RowSet::viewFor(const QString &filterText, const QString &sortText)
{
    if (filterText.isEmpty() && sortText.isEmpty())
        return identity;
    std::shared_ptr<View> found;
    // One pass removes the entries of views that no recordset uses any more and looks for a match.
    // The texts must be equal exactly, so "A" and "A ASC" get separate views.
    std::erase_if(views, [&](const std::weak_ptr<View> &w) {
        auto v = w.lock();
        if (!v)
            return true;
        if (!found && v->filterText == filterText && v->sortText == sortText)
            found = v;
        return false;
    });
    if (found) {
        // Rows may have been appended through another view since this one was last used. If that
        // causes a rebuild, its other users notice the new generation in sync().
        found->refresh(store);
        return found;
    }
    auto view = std::make_shared<View>();
    view->filterText = filterText;
    view->sortText = sortText;
    if (!filterText.isEmpty())
        view->filter = FilterExpr::parse(filterText, store);
    view->sortKeys = parseSort(sortText, store);
    view->rebuild(store);
    // Registered last, so a filter or sort that fails to parse leaves no entry behind. Only a weak
    // pointer is kept, and the view ends with the last recordset that holds it.
    views.push_back(view);
    return view;
}

std::size_t RowSet::memoryUsage() const
{
    std::size_t bytes = sizeof(RowSet) + identity->memoryUsage();
    for (const Column &c : store.columns)
        bytes += c.memoryUsage();
    // Views that have expired but are still listed add nothing, and one shared by several clones
    // counts once.
    for (const auto &w : views)
        if (auto v = w.lock())
            bytes += v->memoryUsage();
    return bytes;
}

} // namespace data::detail
