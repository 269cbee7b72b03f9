/*
 * Keeps the list of ticked node IDs in step with clicks and reloads. Single changes go through
 * toggle and replaceBy; ranges and the whole list are read from a copy of the data set's view, so
 * the grid's current record does not move. Each of these asks m_canSelect before adding a node.
 * prune then checks the kept IDs against the reloaded data.
 */
#include "listselection.h"

#include <algorithm>
#include <vector>

#include "data/dataset.h"
#include "data/recordset.h"
#include "dataview.h"
#include "zkfa/adodata.h"

namespace {

// Key values of the copy's current row through the host's field reader, shaped as a node ID.
data::Variant nodeIDOf(const data::Recordset &recordset, const std::vector<int> &fields)
{
    // One key field gives the plain value, several give an array in key order. prune expects the
    // same shape when it takes the IDs apart.
    if (fields.size() == 1)
        return TpsADOData::GetFieldValue(recordset, fields[0]);
    std::vector<data::Variant> values;
    values.reserve(fields.size());
    for (int field : fields)
        values.push_back(TpsADOData::GetFieldValue(recordset, field));
    return data::Variant::array(std::move(values));
}

std::vector<int> fieldIndexes(const data::Recordset &recordset, const QStringList &keyFields)
{
    std::vector<int> fields;
    for (const QString &name : keyFields)
        fields.push_back(recordset.fieldIndex(name));
    return fields;
}

} // namespace

bool ListSelection::toggle(const data::Variant &id)
{
    // Asked before unticking as well, so a ticked node that the rule now refuses stays ticked.
    if (!m_canSelect(id))
        return false;
    const int at = m_ids.IndexOf(id);
    if (at >= 0)
        m_ids.Delete(at);
    else
        m_ids.Add(id);
    return true;
}

bool ListSelection::replaceBy(const data::Variant &id)
{
    if (!m_canSelect(id))
        return false;
    m_ids.Clear();
    m_ids.Add(id);
    return true;
}

void ListSelection::selectRange(const data::DataSet &ds, const QStringList &keyFields, int fromRecNo, int toRecNo)
{
    // Emptied before the checks, so a start beyond the last record or a missing key leaves nothing
    // selected.
    m_ids.Clear();
    // The copy carries the sort too, so its positions match the record numbers of the clicks. A
    // range 5 to 8 reads four records, or fewer when the list ends earlier.
    auto copy = listframe::viewClone(ds);
    if (copy->recordCount() < fromRecNo || keyFields.isEmpty())
        return;
    const std::vector<int> fields = fieldIndexes(*copy, keyFields);
    copy->setAbsolutePosition(fromRecNo);
    while (!copy->eof() && copy->absolutePosition() <= toRecNo) {
        const data::Variant id = nodeIDOf(*copy, fields);
        if (m_canSelect(id))
            m_ids.Add(id);
        copy->moveNext();
    }
}

void ListSelection::selectAll(const data::DataSet &ds, const QStringList &keyFields)
{
    if (keyFields.isEmpty())
        return;
    // Order does not matter to which records are taken, so the sort is left out. The IDs are
    // appended without a check for duplicates; the title click calls this only with an empty
    // selection.
    auto copy = listframe::viewClone(ds, false);
    if (copy->recordCount() == 0)
        return;
    const std::vector<int> fields = fieldIndexes(*copy, keyFields);
    for (copy->moveFirst(); !copy->eof(); copy->moveNext()) {
        const data::Variant id = nodeIDOf(*copy, fields);
        if (m_canSelect(id))
            m_ids.Add(id);
    }
}

// Drops the nodes that are gone from the data or refused by the rule, keeping the tick order of
// the rest.
void ListSelection::prune(data::DataSet *ds, const QString &lookField, const QStringList &keyFields)
{
    if (!ds || !ds->active() || lookField.isEmpty()) {
        m_ids.Clear();
        return;
    }
    // The key fields are looked up once and each node found through the recordset's index;
    // the kept ones are rebuilt at once (removing one by one would reindex each time).
    const auto recordset = ds->recordset();
    std::vector<int> fields;
    for (const QString &name : keyFields)
        fields.push_back(recordset ? recordset->fieldIndex(name) : -1);
    if (!recordset || std::find(fields.begin(), fields.end(), -1) != fields.end()) {
        ds->locate(lookField, m_ids.Get(0), true);   // raises the data layer's error
        return;
    }
    std::vector<data::Variant> kept;
    kept.reserve(m_ids.Count());
    std::vector<data::Variant> keys(fields.size());
    for (int i = m_ids.Count() - 1; i >= 0; --i) {
        const data::Variant id = m_ids.Get(i);
        if (fields.size() == 1) {
            keys[0] = id;
        } else {
            // An ID that does not have one value for each key field cannot be looked up and is
            // dropped.
            if (!id.isArray() || id.arraySize() != int(fields.size()))
                continue;
            for (int k = 0; k < int(fields.size()); ++k)
                keys[k] = id.at(id.lowBound() + k);
        }
        // The rule is asked last, so it hears only of nodes that were found.
        if (!ds->isEmpty() && recordset->locate(fields, keys, true) && m_canSelect(id))
            kept.push_back(id);
    }
    // kept holds nothing but IDs from the list, so an equal count means none was dropped and the
    // list can stay as it is.
    if (int(kept.size()) == m_ids.Count())
        return;
    m_ids.Clear();
    // kept was filled from the last ID to the first, so it is read backwards: from A, B, C with B
    // gone it holds C, A, and the list becomes A, C.
    for (auto it = kept.rbegin(); it != kept.rend(); ++it)
        m_ids.Add(*it);
}
