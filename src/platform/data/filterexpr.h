#pragma once

// A compiled filter in ADO's grammar, evaluated on the column store. Internal.

#include <memory>

#include <QString>

#include "variant.h"

namespace data::detail {

struct Store;

class FilterExpr
{
public:
    // Throws DataError on bad syntax, an unknown field or a value the field cannot hold.
    static std::unique_ptr<FilterExpr> parse(const QString &text, const Store &store);
    ~FilterExpr();
    bool matches(const Store &store, int row) const;

    struct Node;
private:
    FilterExpr();
    struct Parser;
    bool eval(const Store &store, int node, int row) const;
    static int compareVariant(const Variant &cell, const Node &n);
    std::unique_ptr<std::vector<Node>> m_nodes;
    int m_root = -1;
};

} // namespace data::detail
