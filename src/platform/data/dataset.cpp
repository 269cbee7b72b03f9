/*
 * Gives views a cursor over a recordset that others may move as well. Moves, edits, filter and
 * sort are passed on to the recordset, while the BOF and EOF flags are kept here, because
 * Private::settle() puts the recordset back on a record whenever it rests past either end. A Field
 * holds no value but reads the current record through the data set each time. Views learn of
 * changes by signals; between disableControls() and the matching enableControls() changes are only
 * noted as pending and then told once.
 */
#include "dataset.h"

#include <QRegularExpression>

#include "dataerror.h"

namespace data {

struct DataSet::Private
{
    std::shared_ptr<Recordset> rs;
    std::vector<int> fields;   // the recordset's fields the data set shows (not hidden)
    QString filter;
    bool filtered = false;
    QString sort;
    bool bofFlag = true;
    bool eofFlag = true;
    int disabled = 0;
    bool pendingReset = false;
    bool pendingMove = false;
    int shown = 0;             // the record number views were last told of

    int count() const { return rs ? rs->recordCount() : 0; }

    // Keeps the recordset on a record while there is one: the data set never rests at the
    // recordset's BOF/EOF, whoever moved it.
    void settle() const
    {
        if (!rs || rs->recordCount() == 0)
            return;
        if (rs->eof())
            rs->moveLast();
        else if (rs->bof())
            rs->moveFirst();
    }

    // Asking for the position can itself move the recordset, since settle() runs first. 0 means
    // there is no record.
    int pos() const
    {
        if (count() == 0)
            return 0;
        settle();
        return rs->absolutePosition();
    }

    // Maps the data set's field index to the recordset's: of three fields with the second hidden,
    // fields becomes {0, 2}, so index 1 means recordset field 2. Built only when a recordset is
    // set.
    void mapFields()
    {
        fields.clear();
        if (!rs)
            return;
        for (int i = 0; i < rs->fieldCount(); ++i)
            if (!rs->field(i).hidden)
                fields.push_back(i);
    }

    int recordsetField(int field) const
    {
        if (field < 0 || field >= int(fields.size()))
            throw DataError(QStringLiteral("字段序号 %1 超出范围").arg(field));
        return fields[std::size_t(field)];
    }
};

// --- Field

QString Field::fieldName() const { return def().name; }
FieldType Field::dataType() const { return def().type; }

const FieldDef &Field::def() const
{
    const DataSet::Private &d = *m_dataSet->d;
    if (!d.rs)
        throw DataError(QStringLiteral("数据集没有打开"));
    return d.rs->field(d.recordsetField(m_index));
}

Variant Field::value() const
{
    const DataSet::Private &d = *m_dataSet->d;
    if (!d.rs)
        throw DataError(QStringLiteral("数据集没有打开"));
    const int field = d.recordsetField(m_index);
    // Without records a field reads as Null, whereas a closed data set has thrown above.
    if (d.count() == 0)
        return Variant::null();
    d.settle();
    return d.rs->value(field);
}

bool Field::isNull() const { return value().isNullOrEmpty(); }
QString Field::asString() const { return value().toString(); }

std::int64_t Field::asInteger() const
{
    const Variant v = value();
    return v.isNullOrEmpty() ? 0 : v.toInt64();
}

double Field::asFloat() const
{
    const Variant v = value();
    return v.isNullOrEmpty() ? 0 : v.toDouble();
}

bool Field::asBoolean() const
{
    const Variant v = value();
    return v.isNullOrEmpty() ? false : v.toBool();
}

double Field::asDateTime() const
{
    const Variant v = value();
    return v.isNullOrEmpty() ? 0 : v.toOleDate();
}

// --- DataSet

DataSet::DataSet(QObject *parent) : QObject(parent), d(std::make_unique<Private>()) {}
// Defined here because deleting d needs the complete Private.
DataSet::~DataSet() = default;

void DataSet::setRecordset(std::shared_ptr<Recordset> recordset)
{
    d->rs = std::move(recordset);
    d->mapFields();
    if (d->rs) {
        // A filter or sort the new rows cannot take is dropped rather than leaving the
        // data set half set up.
        if (d->filtered && !d->filter.isEmpty()) {
            try {
                d->rs->setFilter(d->filter);
            } catch (const DataError &) {
                // The filter text is kept, so filter() still returns it; a refused sort below
                // loses its text.
                d->filtered = false;
            }
        }
        if (!d->sort.isEmpty()) {
            try {
                d->rs->setSort(d->sort);
            } catch (const DataError &) {
                d->sort.clear();
            }
        }
        d->rs->moveFirst();
    }
    // With records the state is that after first(): bof() true, eof() false. Without records both
    // are true.
    d->bofFlag = true;
    d->eofFlag = d->count() == 0;
    resync();
}

std::shared_ptr<Recordset> DataSet::recordset() const { return d->rs; }
bool DataSet::active() const { return d->rs != nullptr; }
void DataSet::close() { setRecordset(nullptr); }
bool DataSet::isEmpty() const { return d->count() == 0; }
int DataSet::recordCount() const { return d->count(); }
int DataSet::recNo() const { return d->pos(); }

void DataSet::setRecNo(int recNo)
{
    const int n = d->count();
    if (n == 0)
        return;
    d->rs->setAbsolutePosition(std::clamp(recNo, 1, n));
    d->bofFlag = d->eofFlag = false;
    notifyMoved();
}

void DataSet::first()
{
    if (d->count() > 0)
        d->rs->moveFirst();
    d->bofFlag = true;
    d->eofFlag = d->count() == 0;
    notifyMoved();
}

void DataSet::last()
{
    if (d->count() > 0)
        d->rs->moveLast();
    d->eofFlag = true;
    d->bofFlag = d->count() == 0;
    notifyMoved();
}

void DataSet::next()
{
    const int n = d->count();
    const int before = d->pos();
    // Also true for an empty or closed data set, where both numbers are 0. Only the flag changes
    // and no view is told, since the record stays the same.
    if (before >= n) {
        d->eofFlag = true;
        return;
    }
    d->rs->moveNext();
    // Arriving on the last record does not set eof(); that takes one more next(), so a loop until
    // eof() also handles the last record.
    d->bofFlag = d->eofFlag = false;
    notifyMoved();
}

void DataSet::prior()
{
    const int before = d->pos();
    if (before <= 1) {
        d->bofFlag = true;
        return;
    }
    d->rs->movePrevious();
    d->bofFlag = d->eofFlag = false;
    notifyMoved();
}

bool DataSet::eof() const { return d->count() == 0 || d->eofFlag; }
bool DataSet::bof() const { return d->count() == 0 || d->bofFlag; }

int DataSet::fieldCount() const { return int(d->fields.size()); }

std::optional<Field> DataSet::findField(const QString &name) const
{
    if (!d->rs)
        return std::nullopt;
    const int index = d->rs->fieldIndex(name);
    if (index < 0)
        return std::nullopt;
    // Turns the recordset's index into the data set's. A hidden field is known to the recordset
    // but absent from this list, so it counts as not found.
    const auto it = std::find(d->fields.begin(), d->fields.end(), index);
    if (it == d->fields.end())
        return std::nullopt;
    return Field(this, int(it - d->fields.begin()));
}

Field DataSet::fieldByName(const QString &name) const
{
    if (auto f = findField(name))
        return *f;
    throw DataError(QStringLiteral("字段“%1”不存在").arg(name));
}

Field DataSet::fieldAt(int index) const
{
    // Called only for its range check, which throws before a Field with a bad index can be handed
    // out.
    d->recordsetField(index);
    return Field(this, index);
}

Variant DataSet::valueAt(int recNo, int field) const
{
    if (!d->rs || field < 0 || field >= int(d->fields.size()) || recNo < 1 || recNo > d->count())
        return {};
    return d->rs->valueAt(recNo, d->fields[std::size_t(field)]);
}

void DataSet::setValue(int field, const Variant &value)
{
    // The count is 0 without a recordset too, so rs is set from here on.
    if (d->count() == 0)
        throw DataError(QStringLiteral("数据集没有当前记录"));
    d->settle();
    d->rs->setValue(d->recordsetField(field), value);
    // The record number of an edit is not noted while controls are disabled, so the edit is told
    // as a full reset at the end.
    if (d->disabled > 0)
        d->pendingReset = true;
    else
        Q_EMIT rowChanged(d->pos());
}

void DataSet::setValue(const QString &fieldName, const Variant &value)
{
    setValue(fieldByName(fieldName).index(), value);
}

void DataSet::resync()
{
    if (d->disabled > 0)
        d->pendingReset = true;
    else
        emitReset();
}

bool DataSet::locate(const QString &keyFields, const Variant &values, bool caseInsensitive)
{
    if (d->count() == 0)
        return false;
    // Compiled once: the list frame locates on every reload and prune.
    static const QRegularExpression separators(QStringLiteral("[;,]"));
    std::vector<int> fields;
    for (const QString &raw : keyFields.split(separators)) {
        const QString name = raw.trimmed();
        if (name.isEmpty())
            continue;
        // Looked up in the recordset itself, so a hidden field can serve as a key. The numbers
        // collected are the recordset's, as its locate() takes them.
        const int index = d->rs->fieldIndex(name);
        if (index < 0)
            throw DataError(QStringLiteral("字段“%1”不存在").arg(name));
        fields.push_back(index);
    }
    if (fields.empty())
        throw DataError(QStringLiteral("定位至少需要一个关键字段"));
    std::vector<Variant> keys;
    // A single field takes a plain value or an array of one. For "code;name" the values must be an
    // array of two in that order.
    if (fields.size() == 1 && !values.isArray()) {
        keys.push_back(values);
    } else {
        if (!values.isArray() || values.arraySize() != int(fields.size()))
            throw DataError(QStringLiteral("定位需要为 %1 个关键字段各给一个值").arg(fields.size()));
        for (int i = values.lowBound(); i <= values.highBound(); ++i)
            keys.push_back(values.at(i));
    }
    if (!d->rs->locate(fields, keys, caseInsensitive))
        return false;
    d->bofFlag = d->eofFlag = false;
    notifyMoved();
    return true;
}

QString DataSet::filter() const { return d->filter; }

void DataSet::setFilter(const QString &filter)
{
    if (d->rs && d->filtered)
        d->rs->setFilter(filter);   // throws with the view unchanged
    // While not filtered the text is only stored, and the recordset first sees it when
    // setFiltered(true) passes it on. A bad filter can therefore throw there instead of here.
    d->filter = filter;
    if (d->rs && d->filtered)
        viewChanged();
}

bool DataSet::filtered() const { return d->filtered; }

void DataSet::setFiltered(bool filtered)
{
    if (filtered == d->filtered)
        return;
    // Switching off passes an empty filter. The flag changes only after this call, so filtered()
    // keeps its old answer when the filter is refused.
    if (d->rs)
        d->rs->setFilter(filtered ? d->filter : QString());
    d->filtered = filtered;
    if (d->rs)
        viewChanged();
}

QString DataSet::sort() const { return d->sort; }

void DataSet::setSort(const QString &sort)
{
    if (d->rs)
        d->rs->setSort(sort);
    d->sort = sort;
    if (d->rs) {
        // Unlike a filter change, sorting does not go to the first record; both flags are cleared,
        // or set when there are no records.
        d->bofFlag = d->eofFlag = d->count() == 0;
        resync();
    }
}

void DataSet::disableControls()
{
    ++d->disabled;
}

void DataSet::enableControls()
{
    if (d->disabled == 0)
        return;
    if (--d->disabled > 0)
        return;
    const bool reset = d->pendingReset;
    const bool moved = d->pendingMove;
    // Cleared before the signals go out, so a slot can open a bracket of its own without its marks
    // being lost.
    d->pendingReset = d->pendingMove = false;
    // A reset covers any move. A move alone is told only if it ended elsewhere: from record 3 to 7
    // and back to 3 says nothing.
    if (reset)
        emitReset();
    else if (moved && d->pos() != d->shown)
        emitMoved();
}

bool DataSet::controlsDisabled() const { return d->disabled > 0; }

// Views hear of a move when the current record differs from the one they were last told
// of, also when the recordset was moved directly (by bookmark, say) before setRecNo.
void DataSet::notifyMoved()
{
    if (d->disabled > 0)
        d->pendingMove = true;
    else if (d->pos() != d->shown)
        emitMoved();
}

void DataSet::emitMoved()
{
    d->shown = d->pos();
    Q_EMIT currentChanged(d->shown);
}

void DataSet::emitReset()
{
    // Noted here too, so that a later move is compared with the record the views show after the
    // reset.
    d->shown = d->pos();
    Q_EMIT dataReset();
}

void DataSet::viewChanged()
{
    if (d->count() > 0)
        d->rs->moveFirst();
    d->bofFlag = true;
    d->eofFlag = d->count() == 0;
    resync();
}

} // namespace data
