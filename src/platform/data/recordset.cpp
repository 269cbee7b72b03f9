/*
 * Gives clients a cursor with typed values over a row store that clones share, seen through a view
 * that filters and sorts it. The public methods work on a Private object holding the shared rows,
 * the current view, a 0-based position and the store row under the cursor. Since another clone may
 * append rows at any time, cursor methods call sync() first and then move through setPos(), which
 * keeps position and row in step. Public positions are 1-based and are converted at the edge. Key
 * searches either scan the view (find) or ask its hash index (locate).
 */
#include "recordset.h"

#include <limits>

#include "dataerror.h"
#include "recordset_p.h"

namespace data {

using detail::RowSet;
using detail::View;

// Refreshes the view, then compares its generation with the one this cursor last saw. Equal
// numbers mean the positions still hold, so the cursor is left alone.
void Recordset::Private::sync()
{
    view->refresh(rows->store);
    if (generation == view->generation)
        return;
    generation = view->generation;
    // The rows were rebuilt (another clone appended): follow the current row.
    if (row >= 0) {
        // A row that the rebuilt view no longer shows sends the cursor to EOF, and row becomes -1
        // so that later calls do not look for it again.
        const int p = view->positionOf(rows->store, row);
        pos = p >= 0 ? p : size();
        row = p >= 0 ? row : -1;
    } else if (pos >= 0) {
        // EOF is stored as the row count, so it has to grow with the view: position 3 of 3 rows
        // would otherwise land on the new fourth row. BOF is -1 at any size and needs no change.
        pos = size();
    }
}

// Clamps to -1..n, so callers may step past either end: with 3 rows, 7 becomes 3 (EOF) and row
// becomes -1. The row is remembered because sync() needs it to find the cursor's place after a
// rebuild.
void Recordset::Private::setPos(int p)
{
    const int n = size();
    pos = std::clamp(p, -1, n);
    row = (pos >= 0 && pos < n) ? view->rowAt(pos) : -1;
}

// The cast lets a const read bring the view and the cursor up to date before the position is
// tested.
int Recordset::Private::currentRow() const
{
    const_cast<Private *>(this)->sync();
    if (pos < 0 || pos >= size())
        throw DataError(QStringLiteral("没有当前记录（在首条之前或末条之后，或当前记录已删除）"));
    return view->rowAt(pos);
}

// Starts on the identity view, which shows the rows in store order. With no rows, position 0
// equals the size, so bof() and eof() are both true.
Recordset::Recordset(std::vector<FieldDef> fields) : d(std::make_unique<Private>())
{
    d->rows = std::make_shared<RowSet>(std::move(fields));
    d->view = d->rows->identity;
    d->generation = d->view->generation;
}

Recordset::Recordset(std::unique_ptr<Private> p) : d(std::move(p)) {}
Recordset::~Recordset() = default;

int Recordset::fieldCount() const { return int(d->store().fields.size()); }

const FieldDef &Recordset::field(int index) const
{
    if (index < 0 || index >= fieldCount())
        throw DataError(QStringLiteral("字段序号 %1 超出范围").arg(index));
    return d->store().fields[std::size_t(index)];
}

const std::vector<FieldDef> &Recordset::fields() const { return d->store().fields; }
int Recordset::fieldIndex(const QString &name) const { return d->store().fieldIndex(name); }

void Recordset::appendRow(std::vector<Variant> values)
{
    // Has to come before the append: the version stamped on the view below would otherwise also
    // cover rows that another clone added and this view has not taken in.
    d->sync();
    detail::Store &store = d->store();
    store.appendRow(std::move(values));
    View &view = *d->view;
    if (!view.identity()) {
        // A new row shows in the view that added it, as ADO's AddNew does, until the view
        // is built again.
        view.rows.push_back(store.rows - 1);
        // Marks the view as current, so that the next refresh has no reason to rebuild it and move
        // or drop the row just added.
        view.rowsVersion = store.rowsVersion;
    } else {
        view.rowsVersion = store.rowsVersion;
    }
    // The new row is last in both cases: the end of the row list, or the last row of the store.
    d->setPos(d->size() - 1);
}

// All checks run before anything is moved into the store, so a bad column leaves no half-filled
// recordset. No columns at all means zero rows.
std::unique_ptr<Recordset> Recordset::fromVariantColumns(std::vector<FieldDef> fields,
                                                        std::vector<VariantValues> columns)
{
    if (columns.size() != fields.size())
        throw DataError(QStringLiteral("列数（%1）与字段数（%2）不符").arg(columns.size()).arg(fields.size()));
    const std::size_t rows = columns.empty() ? 0 : columns.front().size();
    // Row numbers and bookmarks are int, so a larger count could not be addressed.
    if (rows > std::size_t(std::numeric_limits<int>::max()))
        throw DataError(QStringLiteral("记录过多"));
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].type != FieldType::Variant)
            throw DataError(QStringLiteral("字段“%1”不是 Variant 类型").arg(fields[i].name));
        if (columns[i].size() != rows)
            throw DataError(QStringLiteral("字段“%1”的值个数与其他字段不同").arg(fields[i].name));
    }
    auto recordset = std::make_unique<Recordset>(std::move(fields));
    detail::Store &store = recordset->d->store();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        detail::Column &column = store.columns[i];
        VariantValues &values = columns[i];
        // The null flags are read out of the values before these are moved away in the last step
        // of the loop.
        column.nulls.resize(rows);
        for (std::size_t r = 0; r < rows; ++r)
            column.nulls[r] = values.isNull(r) ? 1 : 0;
        column.variants = std::move(values);
    }
    // The columns were filled directly, without Store::appendRow(), so the row count and both
    // versions are set by hand, and the identity view is stamped to match.
    store.rows = int(rows);
    ++store.rowsVersion;
    ++store.valuesVersion;
    recordset->d->view->rowsVersion = store.rowsVersion;
    recordset->moveFirst();
    return recordset;
}

void Recordset::reserve(int rows)
{
    for (detail::Column &c : d->store().columns)
        c.reserve(rows);
}

bool Recordset::bof() const
{
    d->sync();
    return d->size() == 0 || d->pos < 0;
}

bool Recordset::eof() const
{
    d->sync();
    return d->size() == 0 || d->pos >= d->size();
}

void Recordset::moveFirst()
{
    d->sync();
    d->setPos(0);
}

void Recordset::moveLast()
{
    d->sync();
    // On an empty view position 0 is the size, which leaves the cursor at EOF.
    d->setPos(d->size() == 0 ? 0 : d->size() - 1);
}

void Recordset::moveNext()
{
    d->sync();
    // At EOF the cursor stays put; from BOF the step goes from -1 to 0, the first row.
    if (d->pos < d->size())
        d->setPos(d->pos + 1);
}

void Recordset::movePrevious()
{
    d->sync();
    // From EOF this reaches the last row, as n becomes n - 1. An empty view goes to BOF, and a
    // cursor already at BOF stays there.
    if (d->pos >= 0)
        d->setPos(d->size() == 0 ? -1 : d->pos - 1);
}

int Recordset::recordCount() const
{
    d->sync();
    return d->size();
}

int Recordset::absolutePosition() const
{
    d->sync();
    return (d->pos >= 0 && d->pos < d->size()) ? d->pos + 1 : -1;
}

void Recordset::setAbsolutePosition(int position)
{
    d->sync();
    if (position < 1 || position > d->size())
        throw DataError(QStringLiteral("位置 %1 不在 1..%2 之内").arg(position).arg(d->size()));
    d->setPos(position - 1);
}

Bookmark Recordset::bookmark() const { return d->currentRow(); }

void Recordset::setBookmark(Bookmark bookmark)
{
    d->sync();
    const int p = d->view->positionOf(d->store(), bookmark);
    if (p < 0)
        throw DataError(QStringLiteral("书签 %1 不在记录集的当前视图中").arg(bookmark));
    d->setPos(p);
}

Variant Recordset::value(int fieldIndex) const
{
    field(fieldIndex);   // range check
    const int row = d->currentRow();
    return d->store().columns[std::size_t(fieldIndex)].value(row);
}

Variant Recordset::value(const QString &fieldName) const
{
    const int index = fieldIndex(fieldName);
    if (index < 0)
        throw DataError(QStringLiteral("字段“%1”不存在").arg(fieldName));
    return value(index);
}

// The field's range and type are tested before sync(), so a call for an unsuitable field ends
// without touching the view.
bool Recordset::integerValue(int fieldIndex, std::int64_t *value) const
{
    if (fieldIndex < 0 || fieldIndex >= fieldCount())
        return false;
    const detail::Column &col = d->store().columns[std::size_t(fieldIndex)];
    if (col.type != FieldType::Integer && col.type != FieldType::BigInt)
        return false;
    d->sync();
    if (d->pos < 0 || d->pos >= d->size())
        return false;
    const int row = d->view->rowAt(d->pos);
    if (col.isNull(row))
        return false;
    *value = col.ints[std::size_t(row)];
    return true;
}

void Recordset::setValue(int fieldIndex, const Variant &value)
{
    const int row = d->currentRow();
    const FieldDef &def = field(fieldIndex);
    detail::Store &store = d->store();
    store.columns[std::size_t(fieldIndex)].set(row, value, def.name);
    // Tells the views that key indexes built from the old value are out of date.
    ++store.valuesVersion;
}

void Recordset::setValue(const QString &fieldName, const Variant &value)
{
    const int index = fieldIndex(fieldName);
    if (index < 0)
        throw DataError(QStringLiteral("字段“%1”不存在").arg(fieldName));
    setValue(index, value);
}

Variant Recordset::valueAt(int position, int fieldIndex) const
{
    field(fieldIndex);   // range check
    const int row = bookmarkAt(position);
    return d->store().columns[std::size_t(fieldIndex)].value(row);
}

Bookmark Recordset::bookmarkAt(int position) const
{
    d->sync();
    if (position < 1 || position > d->size())
        throw DataError(QStringLiteral("位置 %1 不在 1..%2 之内").arg(position).arg(d->size()));
    return d->view->rowAt(position - 1);
}

int Recordset::positionOf(Bookmark bookmark) const
{
    d->sync();
    const int p = d->view->positionOf(d->store(), bookmark);
    return p < 0 ? -1 : p + 1;
}

QString Recordset::filter() const { return d->view->filterText; }
QString Recordset::sort() const { return d->view->sortText; }

// Passes the current sort along, so only the filter changes. If viewFor() throws, d->view has not
// been assigned yet and the cursor keeps its old view.
void Recordset::setFilter(const QString &filter)
{
    d->sync();
    d->view = d->rows->viewFor(filter.trimmed(), d->view->sortText);
    // Taking over the new view's generation keeps the next sync() from treating the switch as a
    // rebuild.
    d->generation = d->view->generation;
    d->setPos(0);
}

void Recordset::setSort(const QString &sort)
{
    d->sync();
    // Remembered as a store row, since positions mean nothing across two sort orders. At BOF or
    // EOF it is -1 and the cursor goes to the first row.
    const int row = d->row;
    d->view = d->rows->viewFor(d->view->filterText, sort.trimmed());
    d->generation = d->view->generation;
    const int p = row >= 0 ? d->view->positionOf(d->store(), row) : -1;
    d->setPos(p >= 0 ? p : 0);
}

std::unique_ptr<Recordset> Recordset::clone() const
{
    auto p = std::make_unique<Private>();
    p->rows = d->rows;
    p->view = d->rows->identity;
    // This recordset may be using another view, so the identity view can be behind the store.
    p->view->refresh(p->rows->store);
    p->generation = p->view->generation;
    p->setPos(0);
    return std::unique_ptr<Recordset>(new Recordset(std::move(p)));
}

bool Recordset::find(const std::vector<int> &fields, const std::vector<Variant> &values,
                     bool caseInsensitive, bool fromCurrent)
{
    d->sync();
    const detail::KeyProbe probe = detail::KeyProbe::make(d->store(), fields, values, caseInsensitive);
    const int n = d->size();
    // The current row itself is tested too, so a caller looking for the next match has to move on
    // first. BOF (-1) starts at 0; at EOF the loop does not run.
    for (int p = fromCurrent ? std::max(d->pos, 0) : 0; p < n; ++p) {
        if (probe.matches(d->store(), d->view->rowAt(p))) {
            d->setPos(p);
            return true;
        }
    }
    d->setPos(n);
    return false;
}

// Unlike find(), a miss returns before setPos(), so the cursor keeps its place.
bool Recordset::locate(const std::vector<int> &fields, const std::vector<Variant> &values,
                       bool caseInsensitive)
{
    if (fields.size() == 1 && values.size() == 1)
        return locate(fields[0], values[0], caseInsensitive);
    d->sync();
    const detail::KeyProbe probe = detail::KeyProbe::make(d->store(), fields, values, caseInsensitive);
    const detail::KeyIndex &index = d->view->index(d->store(), fields, caseInsensitive);
    // Asks the index for a 0-based view position, not a store row; a null row list stands for the
    // identity view, where the two are the same.
    const int p = index.find(d->store(), d->view->rowList(), probe);
    if (p < 0)
        return false;
    d->setPos(p);
    return true;
}

bool Recordset::locate(int field, const Variant &value, bool caseInsensitive)
{
    d->sync();
    detail::KeyProbe::Part part;
    if (!detail::KeyProbe::makePart(d->store(), field, value, caseInsensitive, &part))
        return false;
    const detail::KeyIndex &index = d->view->index(d->store(), field, caseInsensitive);
    const int p = index.findOne(d->store(), d->view->rowList(), part);
    if (p < 0)
        return false;
    d->setPos(p);
    return true;
}

// Clones share one RowSet, so adding up their figures would count the same rows several times.
std::size_t Recordset::memoryUsage() const { return d->rows->memoryUsage(); }

} // namespace data
