#pragma once

// The ticked records of the list frame in multi-select mode: the node IDs in the order they
// were ticked, and the anchor of a Shift-click range. It knows the rows only through the data
// set and key fields it is handed, and asks the frame's rule whether a node may be selected.

#include <functional>

#include <QString>
#include <QStringList>

#include "data/variant.h"
#include "zklib/variantlist.h"

namespace data { class DataSet; }

class ListSelection
{
public:
    using CanSelect = std::function<bool(const data::Variant &nodeID)>;
    explicit ListSelection(CanSelect canSelect) : m_canSelect(std::move(canSelect)) {}

    TVariantList &ids() { return m_ids; }
    const TVariantList &ids() const { return m_ids; }
    bool contains(const data::Variant &id) const { return m_ids.IndexOf(id) >= 0; }

    // The record number a Shift-click range runs from (the last plain or Ctrl click), -1 none.
    int anchor() const { return m_anchor; }
    void setAnchor(int recNo) { m_anchor = recNo; }

    // Ticks or unticks the node; false (nothing changed) when it may not be selected.
    bool toggle(const data::Variant &id);
    // The node alone; false (nothing changed) when it may not be selected.
    bool replaceBy(const data::Variant &id);
    // In place of the selection, the records fromRecNo..toRecNo of the data set as shown
    // (filter and sort) that may be selected.
    void selectRange(const data::DataSet &ds, const QStringList &keyFields, int fromRecNo, int toRecNo);
    // Adds every record of the data set (filtered, in stored order) that may be selected.
    void selectAll(const data::DataSet &ds, const QStringList &keyFields);
    // After a reload: keeps the nodes still listed that may still be selected, in their order;
    // the rule hears of them from the last to the first. Without a data set or key, none.
    void prune(data::DataSet *ds, const QString &lookField, const QStringList &keyFields);

private:
    CanSelect m_canSelect;
    TVariantList m_ids;
    int m_anchor = -1;
};
