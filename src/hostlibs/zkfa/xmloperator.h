#pragma once

// A small XML document for parameter texts: created on "<Params/>", attributes set by path.

#include <memory>

#include <QString>

#include "data/variant.h"

class TXMLOperator
{
public:
    // A text that is not well-formed XML gives an empty "<Params/>" document; see isValid().
    explicit TXMLOperator(const QString &xml = QStringLiteral("<Params/>"));
    ~TXMLOperator();
    TXMLOperator(const TXMLOperator &) = delete;
    TXMLOperator &operator=(const TXMLOperator &) = delete;

    bool isValid() const;

    // Sets or replaces one attribute. An empty path means the root element; otherwise the path
    // names child elements from the root, separated by "/", created when missing.
    // The value's general text form is stored (Null and Empty: the empty text).
    void SetElement(const QString &path, const QString &attribute, const data::Variant &value);
    // The attribute's text, Null when the element or the attribute is missing.
    data::Variant GetElement(const QString &path, const QString &attribute) const;

    // The document's XML text, attribute values escaped, without an XML declaration.
    QString XML() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
