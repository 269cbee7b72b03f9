/*
 * Turns ADO XML text into a Recordset by one of two routes. AdoXml::read first tries readPlain,
 * which gives pugixml just the head of the document and has readPlainRows scan the rows from the
 * text; when that returns null, parse loads the whole document as a tree and walks it. Both routes
 * get the prefixes from resolveNames and the fields from schemaOf before they touch a row, because
 * the names of the row attributes come from the schema. Errors travel as exceptions up to
 * AdoXml::read, which turns them into null and a message.
 */
#include "adoxml.h"

#include <cctype>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>

#include <pugixml.hpp>

#include "adoxml_p.h"
#include "adoxmlrows.h"
#include "dataerror.h"
#include "numerictext.h"
#include "recordset_p.h"

namespace data {

namespace {

using adoxml::fail;
using adoxml::ReadError;
using adoxml::Schema;

constexpr const char *kSchemaNs = "uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882";
constexpr const char *kTypeNs = "uuid:C2F41010-65B3-11d1-A29F-00AA00C14882";
constexpr const char *kRowsetNs = "urn:schemas-microsoft-com:rowset";
constexpr const char *kRowNs = "#RowsetSchema";
// Far above any answer of the server (its body limit is 64 MiB), low enough that a bogus
// size is refused before anything is allocated for it.
constexpr std::size_t kMaxXmlBytes = std::size_t(1) << 30;

// Qualified names as this document spells them (ADO writes s:, dt:, rs:, z:).
struct Names
{
    std::string s = "s", dt = "dt", rs = "rs", z = "z";

    std::string q(const std::string &prefix, const char *local) const { return prefix + ":" + local; }
};

// Looks at the root's own attributes only, so a prefix declared further down has no effect. If the
// prefix r is bound to kRowsetNs, rs becomes "r" and the rows are looked for under r:data; a
// namespace that is not declared keeps its default prefix. If two prefixes name the same URI, the
// later one wins.
Names resolveNames(const pugi::xml_node &root)
{
    Names names;
    for (const pugi::xml_attribute &a : root.attributes()) {
        const std::string_view name = a.name();
        if (name.substr(0, 6) != "xmlns:")
            continue;
        const std::string prefix(name.substr(6));
        const char *uri = a.value();
        if (std::strcmp(uri, kSchemaNs) == 0) names.s = prefix;
        else if (std::strcmp(uri, kTypeNs) == 0) names.dt = prefix;
        else if (std::strcmp(uri, kRowsetNs) == 0) names.rs = prefix;
        else if (std::strcmp(uri, kRowNs) == 0) names.z = prefix;
    }
    return names;
}

// An absent attribute gives the fallback without a range check; one that is there must parse and
// lie within low..high, or fail ends the reading.
int readIntAttr(const pugi::xml_node &node, const std::string &name, int fallback, int low, int high)
{
    const pugi::xml_attribute a = node.attribute(name.c_str());
    if (!a)
        return fallback;
    const auto v = numtext::parseInt64(a.value());
    if (!v || *v < low || *v > high)
        fail(QStringLiteral("%1=\"%2\" 超出范围 %3..%4")
                 .arg(QString::fromStdString(name), QString::fromUtf8(a.value()))
                 .arg(low)
                 .arg(high));
    return int(*v);
}

// An attribute that is there with another spelling, "TRUE" for one, counts as false and does not
// give the fallback.
bool readBoolAttr(const pugi::xml_node &node, const std::string &name, bool fallback)
{
    const pugi::xml_attribute a = node.attribute(name.c_str());
    if (!a)
        return fallback;
    const std::string_view v = a.value();
    return v == "true" || v == "True" || v == "1" || v == "-1";
}

// The dbtype is tested first, so a variant column becomes Variant whatever its type says. A
// missing type means text. ui4 stands with the 64-bit types: its top value, 4294967295, is beyond
// a signed 32-bit integer. Names are compared with their letter case, and an unknown one refuses
// the document.
FieldType mapType(std::string_view type, std::string_view dbtype, const QString &field)
{
    if (dbtype == "variant")
        return FieldType::Variant;   // the values come back as texts
    if (type.empty() || type == "string" || type == "uuid")
        return FieldType::Text;
    if (type == "int" || type == "i4" || type == "i2" || type == "i1" || type == "ui1" || type == "ui2")
        return FieldType::Integer;
    if (type == "i8" || type == "ui4" || type == "ui8")
        return FieldType::BigInt;
    if (type == "number" || type == "fixed.14.4")
        return FieldType::Decimal;
    if (type == "float" || type == "r8" || type == "r4")
        return FieldType::Float;
    if (type == "boolean")
        return FieldType::Boolean;
    if (type == "date")
        return FieldType::Date;
    if (type == "dateTime" || type == "dateTime.tz")
        return FieldType::DateTime;
    fail(QStringLiteral("字段“%1”：不支持的数据类型“%2”").arg(field, QString::fromUtf8(type.data(), qsizetype(type.size()))));
}

// Collects the fields in element order, then sorts them by number. The fields and attrNames are
// filled and moved in step, so that an index means the same field in both; storing a row's values
// relies on this.
Schema readSchema(const pugi::xml_node &schemaNode, const Names &n)
{
    const pugi::xml_node elementType = schemaNode.child(n.q(n.s, "ElementType").c_str());
    if (!elementType)
        fail(QStringLiteral("结构中没有 s:ElementType"));
    Schema schema;
    std::vector<std::pair<int, std::size_t>> order;
    const std::string attributeType = n.q(n.s, "AttributeType");
    const std::string datatype = n.q(n.s, "datatype");
    const std::string dtType = n.q(n.dt, "type");
    const std::string dtMaxLength = n.q(n.dt, "maxLength");
    const std::string rsName = n.q(n.rs, "name");
    const std::string rsNumber = n.q(n.rs, "number");
    const std::string rsDbtype = n.q(n.rs, "dbtype");
    const std::string rsPrecision = n.q(n.rs, "precision");
    const std::string rsScale = n.q(n.rs, "scale");
    const std::string rsMaybenull = n.q(n.rs, "maybenull");
    const std::string rsNullable = n.q(n.rs, "nullable");
    const std::string rsHidden = n.q(n.rs, "hidden");
    for (const pugi::xml_node &at : elementType.children(attributeType.c_str())) {
        const char *attrName = at.attribute("name").value();
        if (!*attrName)
            fail(QStringLiteral("有一个 s:AttributeType 没有名称"));
        FieldDef f;
        const pugi::xml_attribute display = at.attribute(rsName.c_str());
        f.name = QString::fromUtf8(display ? display.value() : attrName);
        // The type may stand on a s:datatype child or on the AttributeType itself.
        pugi::xml_node dt = at.child(datatype.c_str());
        if (!dt)
            dt = at;
        const std::string_view type = dt.attribute(dtType.c_str()).value();
        const std::string_view dbtype = dt.attribute(rsDbtype.c_str()).value();
        f.type = mapType(type, dbtype, f.name);
        f.precision = readIntAttr(dt, rsPrecision, 0, 0, 255);
        if (f.type == FieldType::Decimal) {
            // Without rs:scale a currency column gets 4 decimals and other decimal columns get 0.
            const int fallback = dbtype == "currency" || type == "fixed.14.4" ? 4 : 0;
            f.scale = readIntAttr(dt, rsScale, fallback, 0, numtext::kMaxScale);
        }
        // Read whatever the type is, so a malformed length refuses the document even on a field
        // that has no use for it.
        const int maxLength = readIntAttr(dt, dtMaxLength, 0, 0, std::numeric_limits<int>::max());
        if (f.type == FieldType::Text)
            f.size = maxLength;   // a claim only: nothing is reserved by it
        // The datatype child is asked first, then the AttributeType; with neither, the field may
        // be Null. rs:nullable can only widen this: maybenull="false" with nullable="true" still
        // gives true.
        f.maybeNull = readBoolAttr(dt, rsMaybenull, readBoolAttr(at, rsMaybenull, true))
            || readBoolAttr(at, rsNullable, false);
        f.hidden = readBoolAttr(at, rsHidden, false);
        // The default is the element's position, counted from 1. Three elements with the numbers
        // 2, 1 and none get 2, 1 and 3, and the sort then puts the second element first.
        const int number = readIntAttr(at, rsNumber, int(schema.fields.size()) + 1, 0,
                                       std::numeric_limits<int>::max());
        // size() is the index the field is about to get, so this must come before the push_back.
        order.emplace_back(number, schema.fields.size());
        schema.fields.push_back(std::move(f));
        schema.attrNames.emplace_back(attrName);
    }
    // Fields in rs:number order; the order of the elements breaks ties.
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    Schema sorted;
    for (const auto &o : order) {
        sorted.fields.push_back(std::move(schema.fields[o.second]));
        sorted.attrNames.push_back(std::move(schema.attrNames[o.second]));
    }
    return sorted;
}

using StoreOf = detail::Store &(*)(Recordset &);

// Parses the text and checks what every reading needs: no document type, the root <xml>.
pugi::xml_node loadRoot(pugi::xml_document &doc, const char *xml, std::size_t size)
{
    // parse_doctype keeps a document type as a node; without it pugixml would skip it and the
    // check below would find nothing. parse_wconv_attribute turns raw tabs and line breaks in
    // values into spaces.
    const unsigned options = pugi::parse_minimal | pugi::parse_escapes | pugi::parse_wconv_attribute
        | pugi::parse_doctype;
    const pugi::xml_parse_result result = doc.load_buffer(xml, size, options, pugi::encoding_utf8);
    if (!result)
        fail(QStringLiteral("XML 格式错误，位于第 %1 字节").arg(result.offset));
    for (const pugi::xml_node &node : doc.children())
        if (node.type() == pugi::node_doctype)
            // ADO never writes one; refusing it keeps entity tricks out.
            fail(QStringLiteral("不接受文档类型声明（DOCTYPE）"));
    const pugi::xml_node root = doc.document_element();
    if (std::strcmp(root.name(), "xml") != 0)
        fail(QStringLiteral("根元素是 <%1>，不是 <xml>").arg(QString::fromUtf8(root.name())));
    return root;
}

Schema schemaOf(const pugi::xml_node &root, const Names &n)
{
    const pugi::xml_node schemaNode = root.child(n.q(n.s, "Schema").c_str());
    if (!schemaNode)
        fail(QStringLiteral("文档中没有 s:Schema"));
    return readSchema(schemaNode, n);
}

// The general reading: the whole document as a tree, then its rows.
std::unique_ptr<Recordset> parse(const char *xml, std::size_t size, StoreOf storeOf)
{
    pugi::xml_document doc;
    const pugi::xml_node root = loadRoot(doc, xml, size);
    const Names n = resolveNames(root);
    Schema schema = schemaOf(root, n);

    auto recordset = std::make_unique<Recordset>(schema.fields);
    detail::Store &store = storeOf(*recordset);
    // The keys are views into schema.attrNames, which must stay unchanged while the map is in use.
    // Of two equal names the first keeps its place.
    std::unordered_map<std::string_view, int> byAttr;
    for (std::size_t i = 0; i < schema.attrNames.size(); ++i)
        byAttr.emplace(schema.attrNames[i], int(i));
    const int fieldCount = int(schema.fields.size());

    const std::string rowName = n.q(n.z, "row");
    const std::string insertName = n.q(n.rs, "insert");
    const pugi::xml_node dataNode = root.child(n.q(n.rs, "data").c_str());

    // Appends a blank row and fills in the attributes present, so a field without an attribute
    // stays Null. With the fields a, b, c, d and the attributes a, c, d: a matches at 0, c misses
    // at 1 and is found by the map at 2, and d matches at 3 without a lookup.
    auto readRow = [&](const pugi::xml_node &rowNode) {
        const int row = store.rows;
        store.appendBlankRow();
        int expected = 0;
        for (const pugi::xml_attribute &a : rowNode.attributes()) {
            const char *name = a.name();
            int field = -1;
            // Attributes come in field order as a rule: try the next field first.
            if (expected < fieldCount && std::strcmp(name, schema.attrNames[std::size_t(expected)].c_str()) == 0) {
                field = expected;
            } else {
                const auto it = byAttr.find(std::string_view(name));
                if (it == byAttr.end())
                    continue;   // not a field (rs:forcenull and the like)
                field = it->second;
            }
            expected = field + 1;
            adoxml::storeValue(store.columns[std::size_t(field)], store.fields[std::size_t(field)], row, row + 1,
                               a.value());
        }
    };
    if (dataNode) {
        // Only a hint for reserve: an rs:insert counts as one here, however many rows it holds.
        int count = 0;
        for (pugi::xml_node child = dataNode.first_child(); child; child = child.next_sibling())
            ++count;
        recordset->reserve(count);
        for (pugi::xml_node child = dataNode.first_child(); child; child = child.next_sibling()) {
            if (rowName == child.name()) {
                readRow(child);
            } else if (insertName == child.name()) {
                for (const pugi::xml_node &inserted : child.children(rowName.c_str()))
                    readRow(inserted);
            }
        }
    }
    recordset->moveFirst();
    return recordset;
}

// The start of the first element named <prefix:data (followed by a blank, '/' or '>').
const char *findDataElement(const char *xml, const char *end)
{
    constexpr std::string_view tail = ":data";
    for (const char *p = xml; (p = static_cast<const char *>(memmem(p, std::size_t(end - p), tail.data(), tail.size())));
         p += tail.size()) {
        const char *after = p + tail.size();
        // s:datatype in the schema contains ":data" too, but goes on with 't' and is skipped here.
        if (after >= end || !(*after == ' ' || *after == '\t' || *after == '\n' || *after == '\r' || *after == '/'
                              || *after == '>'))
            continue;
        const char *start = p;
        while (start > xml && (std::isalnum(static_cast<unsigned char>(start[-1])) || start[-1] == '_'
                               || start[-1] == '-' || start[-1] == '.' || static_cast<unsigned char>(start[-1]) >= 0x80))
            --start;
        // There must be a prefix with '<' right before it; an end tag has '/' there and does not
        // count.
        if (start < p && start > xml && start[-1] == '<')
            return start - 1;
    }
    return nullptr;
}

// The reading of the form the server and ADO write, without a tree of the rows: the document
// up to the data element is parsed as such (closed after the schema), the rows are read from
// the text straight into the columns. Null when the document is not of that plain form, or
// anything in it is wrong: the general reading then gives the answer or the precise error.
std::unique_ptr<Recordset> readPlain(const char *xml, std::size_t size, StoreOf storeOf)
{
    const char *const end = xml + size;
    const char *const dataStart = findDataElement(xml, end);
    if (!dataStart)
        return nullptr;
    try {
        std::string head(xml, dataStart);
        // Closing xml is enough as long as it is the only element open at this point. If the data
        // element was found deeper inside another element, or within a comment, the head is
        // malformed, loadRoot throws and the result is null.
        head += "</xml>";
        pugi::xml_document doc;
        const pugi::xml_node root = loadRoot(doc, head.data(), head.size());
        const Names n = resolveNames(root);
        adoxml::RowNames names{n.q(n.rs, "data"), n.q(n.rs, "insert"), n.q(n.z, "row")};
        if (std::string_view(dataStart + 1, std::size_t(end - dataStart - 1)).substr(0, names.data.size()) != names.data)
            return nullptr;
        Schema schema = schemaOf(root, n);
        auto recordset = std::make_unique<Recordset>(schema.fields);
        // On false the recordset may be half filled; it is dropped here and parse starts afresh.
        if (!adoxml::readPlainRows(dataStart, end, names, schema, *recordset, storeOf(*recordset)))
            return nullptr;
        recordset->moveFirst();
        return recordset;
    } catch (const ReadError &) {
        // The message is dropped because parse reads the text again and words the error itself.
        // DataError and bad_alloc are not caught here: they go up to AdoXml::read, with no second
        // reading.
        return nullptr;
    }
}

} // namespace

std::unique_ptr<Recordset> AdoXml::read(const QByteArray &xml, QString *error)
{
    return read(xml.constData(), std::size_t(xml.size()), error);
}

// Callers must judge by the returned pointer: *error is written on failure only and is not cleared
// on success.
std::unique_ptr<Recordset> AdoXml::read(const char *xml, std::size_t size, QString *error)
{
    try {
        if (!xml || size == 0)
            fail(QStringLiteral("XML 文本为空"));
        if (size > kMaxXmlBytes)
            fail(QStringLiteral("XML 文本有 %1 字节，超过上限 %2 字节")
                     .arg(size)
                     .arg(kMaxXmlBytes));
        // The lambda captures nothing, so it converts to the plain function pointer StoreOf; the
        // free functions above reach the recordset's store through it.
        const StoreOf storeOf = [](Recordset &r) -> detail::Store & { return r.d->store(); };
        if (auto recordset = readPlain(xml, size, storeOf))
            return recordset;
        return parse(xml, size, storeOf);
    } catch (const ReadError &e) {
        if (error)
            *error = e.message;
    } catch (const DataError &e) {
        if (error)
            *error = e.message();
    } catch (const std::bad_alloc &) {
        if (error)
            *error = QStringLiteral("内存不足，无法读取 XML 文本");
    }
    return nullptr;
}

} // namespace data
