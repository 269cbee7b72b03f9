#include "adoxml.h"

#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>

#include <pugixml.hpp>

#include "dataerror.h"
#include "numerictext.h"
#include "recordset_p.h"

namespace data {

namespace {

constexpr const char *kSchemaNs = "uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882";
constexpr const char *kTypeNs = "uuid:C2F41010-65B3-11d1-A29F-00AA00C14882";
constexpr const char *kRowsetNs = "urn:schemas-microsoft-com:rowset";
constexpr const char *kRowNs = "#RowsetSchema";
// Far above any answer of the server (its body limit is 64 MiB), low enough that a bogus
// size is refused before anything is allocated for it.
constexpr std::size_t kMaxXmlBytes = std::size_t(1) << 30;

struct ReadError
{
    QString message;
};

[[noreturn]] void fail(const QString &message) { throw ReadError{message}; }

// Qualified names as this document spells them (ADO writes s:, dt:, rs:, z:).
struct Names
{
    std::string s = "s", dt = "dt", rs = "rs", z = "z";

    std::string q(const std::string &prefix, const char *local) const { return prefix + ":" + local; }
};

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

bool readBoolAttr(const pugi::xml_node &node, const std::string &name, bool fallback)
{
    const pugi::xml_attribute a = node.attribute(name.c_str());
    if (!a)
        return fallback;
    const std::string_view v = a.value();
    return v == "true" || v == "True" || v == "1" || v == "-1";
}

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

struct Schema
{
    std::vector<FieldDef> fields;
    std::vector<std::string> attrNames;
};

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
            const int fallback = dbtype == "currency" || type == "fixed.14.4" ? 4 : 0;
            f.scale = readIntAttr(dt, rsScale, fallback, 0, numtext::kMaxScale);
        }
        const int maxLength = readIntAttr(dt, dtMaxLength, 0, 0, std::numeric_limits<int>::max());
        if (f.type == FieldType::Text)
            f.size = maxLength;   // a claim only: nothing is reserved by it
        f.maybeNull = readBoolAttr(dt, rsMaybenull, readBoolAttr(at, rsMaybenull, true))
            || readBoolAttr(at, rsNullable, false);
        f.hidden = readBoolAttr(at, rsHidden, false);
        const int number = readIntAttr(at, rsNumber, int(schema.fields.size()) + 1, 0,
                                       std::numeric_limits<int>::max());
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

// UTF-8 to UTF-16 straight into the column's buffer; bad sequences become U+FFFD.
void appendUtf8(std::vector<char16_t> &out, const char *s)
{
    const auto *p = reinterpret_cast<const unsigned char *>(s);
    while (*p) {
        const unsigned c = *p;
        if (c < 0x80) {
            out.push_back(char16_t(c));
            ++p;
            continue;
        }
        unsigned cp = 0;
        int extra = 0;
        if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; extra = 3; }
        else { out.push_back(u'\xFFFD'); ++p; continue; }
        int i = 1;
        for (; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                break;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if (i <= extra || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)
            || (extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000)) {
            out.push_back(u'\xFFFD');
            p += i;   // skip what was read of the bad sequence
            continue;
        }
        p += extra + 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
}

[[noreturn]] void badValue(int row, const FieldDef &f, const char *value, const char *what)
{
    fail(QStringLiteral("第 %1 行字段“%2”：“%3”不是%4")
             .arg(row)
             .arg(f.name, QString::fromUtf8(value).left(64), QString::fromUtf8(what)));
}

void storeValue(detail::Column &col, const FieldDef &f, int row, int rowNumber, const char *value)
{
    const auto r = std::size_t(row);
    const std::string_view sv(value);
    switch (col.type) {
    case FieldType::Integer: {
        const auto v = numtext::parseInt64(sv);
        if (!v || *v < std::numeric_limits<std::int32_t>::min() || *v > std::numeric_limits<std::int32_t>::max())
            badValue(rowNumber, f, value, "整数");
        col.ints[r] = *v;
        break;
    }
    case FieldType::BigInt: {
        const auto v = numtext::parseInt64(sv);
        if (!v)
            badValue(rowNumber, f, value, "整数");
        col.ints[r] = *v;
        break;
    }
    case FieldType::Decimal: {
        const auto v = numtext::parseDecimal(sv, col.scale);
        if (!v)
            badValue(rowNumber, f, value, "范围内的数值");
        col.ints[r] = *v;
        break;
    }
    case FieldType::Boolean:
        if (sv == "True" || sv == "true" || sv == "1" || sv == "-1")
            col.ints[r] = 1;
        else if (sv == "False" || sv == "false" || sv == "0")
            col.ints[r] = 0;
        else
            badValue(rowNumber, f, value, "布尔值");
        break;
    case FieldType::Float: {
        const auto v = numtext::parseDouble(sv);
        if (!v)
            badValue(rowNumber, f, value, "数字");
        col.reals[r] = *v;
        break;
    }
    case FieldType::Date:
    case FieldType::DateTime: {
        const auto v = numtext::parseIsoDateTime(sv);
        if (!v)
            badValue(rowNumber, f, value, "日期");
        col.reals[r] = *v;
        break;
    }
    case FieldType::Variant: col.variants[r] = Variant(QString::fromUtf8(value)); break;
    case FieldType::Text: {
        const std::size_t at = col.chars.size();
        appendUtf8(col.chars, value);
        if (col.chars.size() > std::numeric_limits<std::uint32_t>::max())
            fail(QStringLiteral("字段“%1”：文本过多").arg(f.name));
        col.start[r] = std::uint32_t(at);
        col.length[r] = std::uint32_t(col.chars.size() - at);
        break;
    }
    }
    col.nulls[r] = 0;
}

std::unique_ptr<Recordset> parse(const char *xml, std::size_t size, detail::Store &(*storeOf)(Recordset &))
{
    pugi::xml_document doc;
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
    const Names n = resolveNames(root);
    const pugi::xml_node schemaNode = root.child(n.q(n.s, "Schema").c_str());
    if (!schemaNode)
        fail(QStringLiteral("文档中没有 s:Schema"));
    Schema schema = readSchema(schemaNode, n);

    auto recordset = std::make_unique<Recordset>(schema.fields);
    detail::Store &store = storeOf(*recordset);
    std::unordered_map<std::string_view, int> byAttr;
    for (std::size_t i = 0; i < schema.attrNames.size(); ++i)
        byAttr.emplace(schema.attrNames[i], int(i));
    const int fieldCount = int(schema.fields.size());

    const std::string rowName = n.q(n.z, "row");
    const std::string insertName = n.q(n.rs, "insert");
    const pugi::xml_node dataNode = root.child(n.q(n.rs, "data").c_str());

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
            storeValue(store.columns[std::size_t(field)], store.fields[std::size_t(field)], row, row + 1,
                       a.value());
        }
    };
    if (dataNode) {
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

} // namespace

std::unique_ptr<Recordset> AdoXml::read(const QByteArray &xml, QString *error)
{
    return read(xml.constData(), std::size_t(xml.size()), error);
}

std::unique_ptr<Recordset> AdoXml::read(const char *xml, std::size_t size, QString *error)
{
    try {
        if (!xml || size == 0)
            fail(QStringLiteral("XML 文本为空"));
        if (size > kMaxXmlBytes)
            fail(QStringLiteral("XML 文本有 %1 字节，超过上限 %2 字节")
                     .arg(size)
                     .arg(kMaxXmlBytes));
        return parse(xml, size, [](Recordset &r) -> detail::Store & { return r.d->store(); });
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
