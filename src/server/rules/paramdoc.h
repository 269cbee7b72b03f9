#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

namespace divrin::server {

// The attributes of one element of a parameter text, names and values in UTF-8 as they came:
// an import holds tens of thousands of them, and a value becomes a QString only when it is read.
class Attributes
{
public:
    // Attribute names are matched without regard to letter case ("Verify", "verify").
    std::optional<QString> value(const char *name) const;
    QString text(const char *name) const { return value(name).value_or(QString()); }

    std::vector<std::pair<QByteArray, QByteArray>> entries;
};

// A parameter text as the module sends it: "<Param a=".."/>", "<Params a=".."/>", or the
// import's "<Param ><Item .../>...</Param>". An empty text counts as a root without attributes.
class ParamDoc
{
public:
    // What a parameter text may hold. It is read as a stream and refused at the first element
    // past a bound, so that what a request costs is bounded before anything is built for it.
    static constexpr std::size_t kMaxItems = 65535;          // a workbook's rows
    static constexpr std::size_t kMaxAttributes = 32;        // of one element
    static constexpr std::size_t kMaxNodes = 1200000;        // elements and attributes in all
    static constexpr int kMaxDepth = 16;

    // Parses UTF-8 text; on failure returns nothing and sets *error to a text for the operator.
    // A document type declaration is refused: no entity of a request is ever defined or read.
    static std::optional<ParamDoc> parse(const QByteArray &utf8, QString *error);

    Attributes root;
    std::vector<Attributes> items;   // the root's <Item> children, in order
};

// A value from a request as an error text quotes it: long values are cut, so that a hostile
// request cannot make the answer as long as itself.
QString shownValue(const QString &text);

} // namespace divrin::server
