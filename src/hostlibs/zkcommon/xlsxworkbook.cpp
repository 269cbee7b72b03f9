/*
 * Finds a workbook's parts by following the package's relationships and gathers what is needed to
 * read its cells: the worksheets, the date system, the number formats and the shared strings part.
 * load goes from the package's own relationships to the workbook part, then through that part's
 * relationships to the others, since a sheet element names its part only by a relationship id. A
 * workbook part that cannot be read, or one that leads to no worksheet, fails the load, while
 * unreadable styles only cost the number formats. findSheet relies on load having left at least
 * one sheet.
 */
#include "xlsxworkbook.h"

#include <cstring>
#include <map>

#include <QStringList>

#include <pugixml.hpp>

#include "numberformat.h"
#include "ziparchive.h"

namespace zkcommon {

namespace {

// The small parts are read whole; none of them grows with the number of rows.
constexpr qint64 kMaxSmallPart = 64ll * 1024 * 1024;

// Returns a pointer into name, behind the prefix: "r:id" gives "id", and a name without a colon
// comes back whole. Producers may choose their own prefixes, so the lookups here compare this part
// alone.
const char *localName(const char *name)
{
    const char *colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

bool isNamed(const pugi::xml_node &node, const char *name)
{
    return node.type() == pugi::node_element && std::strcmp(localName(node.name()), name) == 0;
}

// A missing child gives the null node, which pugixml lets callers search like an empty one. That
// is why calls can be nested without a check in between.
pugi::xml_node child(const pugi::xml_node &parent, const char *name)
{
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
        if (isNamed(n, name))
            return n;
    }
    return {};
}

// nullptr means the attribute is missing, which differs from one that is there with an empty
// value.
const char *attr(const pugi::xml_node &node, const char *name)
{
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        if (std::strcmp(localName(a.name()), name) == 0)
            return a.value();
    }
    return nullptr;
}

// error may be nullptr when the caller can do without the part. load_buffer parses its own copy of
// the bytes, so doc stays valid after data is gone.
bool loadXml(ZipArchive &archive, const QString &part, pugi::xml_document &doc, QString *error)
{
    const auto data = archive.readAll(part, kMaxSmallPart, error);
    if (!data)
        return false;
    // pugixml expands no custom entities, so a hostile DTD cannot amplify the part.
    const pugi::xml_parse_result result =
        doc.load_buffer(data->constData(), std::size_t(data->size()), pugi::parse_default);
    if (!result) {
        if (error)
            *error = QStringLiteral("工作簿已损坏（%1：%2）").arg(part, QString::fromUtf8(result.description()));
        return false;
    }
    return true;
}

// Keeps the trailing slash so that a file name can be added directly: "xl/workbook.xml" gives
// "xl/", and a name at the root gives an empty string.
QString directoryOf(const QString &part)
{
    const int slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash + 1);
}

// A relationship target relative to its source part's folder, or absolute from the root.
QString resolveTarget(const QString &sourceDir, const QString &target)
{
    QString path = target.startsWith(u'/') ? target.mid(1) : sourceDir + target;
    QStringList out;
    for (const QString &segment : path.split(u'/', Qt::SkipEmptyParts)) {
        if (segment == u"..") {
            // A ".." at the root is dropped: "xl/" with "../../a.xml" gives "a.xml".
            if (!out.isEmpty())
                out.removeLast();
        } else if (segment != u".") {
            out.append(segment);
        }
    }
    return out.join(u'/');
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; an empty part gives "_rels/.rels", which
// holds the relationships of the package itself.
QString relsPartOf(const QString &part)
{
    return directoryOf(part) + QStringLiteral("_rels/") + part.mid(directoryOf(part).size()) + QStringLiteral(".rels");
}

struct Relationship
{
    QString type;     // last segment of the type URI: "worksheet", "styles", ...
    QString target;   // resolved part name
};

// Keyed by relationship id, so iteration follows the ids and not the order in the part. A missing
// or unreadable part gives an empty map without an error; load then tries the usual part names.
std::map<QString, Relationship> loadRelationships(ZipArchive &archive, const QString &part)
{
    std::map<QString, Relationship> rels;
    const QString relsPart = relsPartOf(part);
    pugi::xml_document doc;
    if (!archive.contains(relsPart) || !loadXml(archive, relsPart, doc, nullptr))
        return rels;
    const pugi::xml_node root = doc.document_element();
    for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling()) {
        if (!isNamed(n, "Relationship"))
            continue;
        const char *id = attr(n, "Id");
        const char *type = attr(n, "Type");
        const char *target = attr(n, "Target");
        const char *mode = attr(n, "TargetMode");
        // External targets are no zip entries, so they must not be resolved as part names.
        if (!id || !type || !target || (mode && std::strcmp(mode, "External") == 0))
            continue;
        QString typeName = QString::fromUtf8(type);
        // Only the last segment is compared, as the strict and transitional forms of a type differ
        // in what comes before it. Without a slash lastIndexOf gives -1, and mid(0) keeps the
        // whole text.
        typeName = typeName.mid(typeName.lastIndexOf(u'/') + 1);
        rels[QString::fromUtf8(id)] = {typeName, resolveTarget(directoryOf(part), QString::fromUtf8(target))};
    }
    return rels;
}

bool isTrue(const char *value)
{
    return value && (std::strcmp(value, "1") == 0 || std::strcmp(value, "true") == 0);
}

void loadStyles(ZipArchive &archive, const QString &part, XlsxWorkbook &book)
{
    pugi::xml_document doc;
    // Without readable styles every number stays a number; the values are still right.
    if (part.isEmpty() || !archive.contains(part) || !loadXml(archive, part, doc, nullptr))
        return;
    const pugi::xml_node root = doc.document_element();
    // Custom format codes by id. Built-in formats are normally not listed here, so a failed lookup
    // below is no error.
    std::map<int, QString> codes;
    for (pugi::xml_node n = child(child(root, "numFmts"), "numFmt"); n; n = n.next_sibling()) {
        if (!isNamed(n, "numFmt"))
            continue;
        const char *id = attr(n, "numFmtId");
        const char *code = attr(n, "formatCode");
        if (id && code)
            codes[std::atoi(id)] = QString::fromUtf8(code);
    }
    for (pugi::xml_node xf = child(child(root, "cellXfs"), "xf"); xf; xf = xf.next_sibling()) {
        if (!isNamed(xf, "xf"))
            continue;
        const char *idText = attr(xf, "numFmtId");
        // Each xf must add exactly one entry, even without an id, because cells refer to formats
        // by position.
        const int id = idText ? std::atoi(idText) : 0;
        const auto code = codes.find(id);
        book.styles.push_back(numberShownBy(id, code == codes.end() ? QString() : code->second));
    }
}

} // namespace

std::optional<XlsxWorkbook> XlsxWorkbook::load(ZipArchive &archive, QString *error)
{
    QString workbookPart;
    // The empty part name asks for the package's own relationships.
    for (const auto &[id, rel] : loadRelationships(archive, QString())) {
        if (rel.type == u"officeDocument") {
            workbookPart = rel.target;
            break;
        }
    }
    if (workbookPart.isEmpty())
        workbookPart = QStringLiteral("xl/workbook.xml");
    if (!archive.contains(workbookPart)) {
        if (error) {
            *error = archive.contains(QStringLiteral("word/document.xml")) || archive.contains(QStringLiteral("ppt/presentation.xml"))
                       ? QStringLiteral("文件不是 Excel 工作簿（是其他 Office 文档）")
                       : QStringLiteral("文件不是 Excel 工作簿（压缩包中没有工作簿部件）");
        }
        return std::nullopt;
    }
    // Tested before parsing, as a binary workbook would otherwise be reported as damaged XML.
    if (workbookPart.endsWith(QStringLiteral(".bin"), Qt::CaseInsensitive)) {
        if (error)
            *error = QStringLiteral("不支持二进制格式（.xlsb）的工作簿");
        return std::nullopt;
    }

    pugi::xml_document doc;
    if (!loadXml(archive, workbookPart, doc, error))
        return std::nullopt;
    const pugi::xml_node root = doc.document_element();
    if (!isNamed(root, "workbook")) {
        if (error)
            *error = QStringLiteral("工作簿已损坏（%1 不是工作簿）").arg(workbookPart);
        return std::nullopt;
    }

    XlsxWorkbook book;
    book.date1904 = isTrue(attr(child(root, "workbookPr"), "date1904"));

    const auto rels = loadRelationships(archive, workbookPart);
    QString stylesPart;
    // If a type occurs twice, the one with the greater id wins, as the map is walked in id order.
    for (const auto &[id, rel] : rels) {
        if (rel.type == u"styles")
            stylesPart = rel.target;
        else if (rel.type == u"sharedStrings")
            book.sharedStringsPart = rel.target;
    }
    const QString dir = directoryOf(workbookPart);
    // Without a relationship the usual name beside the workbook part is tried, but only if the
    // archive has it; otherwise the name stays empty.
    if (stylesPart.isEmpty() && archive.contains(dir + QStringLiteral("styles.xml")))
        stylesPart = dir + QStringLiteral("styles.xml");
    if (book.sharedStringsPart.isEmpty() && archive.contains(dir + QStringLiteral("sharedStrings.xml")))
        book.sharedStringsPart = dir + QStringLiteral("sharedStrings.xml");

    // Walked in document order, which keeps the sheets in workbook order and makes the first
    // worksheet the default of findSheet.
    for (pugi::xml_node n = child(child(root, "sheets"), "sheet"); n; n = n.next_sibling()) {
        if (!isNamed(n, "sheet"))
            continue;
        const char *name = attr(n, "name");
        const char *rid = attr(n, "id");
        if (!name || !rid)
            continue;
        const auto rel = rels.find(QString::fromUtf8(rid));
        if (rel == rels.end() || rel->second.type != u"worksheet")
            continue;   // chart sheets and dialog sheets hold no cells
        book.sheets.push_back({QString::fromUtf8(name), rel->second.target});
    }
    // A loaded book has at least one sheet; findSheet calls front() without checking.
    if (book.sheets.empty()) {
        if (error)
            *error = QStringLiteral("工作簿中没有工作表");
        return std::nullopt;
    }
    loadStyles(archive, stylesPart, book);
    return book;
}

// The pointer refers into sheets, so it is valid only while the book lives and the vector is
// unchanged. nullptr means no sheet has that name.
const XlsxWorkbook::Sheet *XlsxWorkbook::findSheet(const QString &name) const
{
    if (name.isEmpty())
        return &sheets.front();
    for (const Sheet &sheet : sheets) {
        if (sheet.name.compare(name, Qt::CaseInsensitive) == 0)
            return &sheet;
    }
    return nullptr;
}

} // namespace zkcommon
