#include "paramdoc.h"

#include <cstring>

#include <pugixml.hpp>

namespace divrin::server {

namespace {

Attributes attributesOf(const pugi::xml_node &node)
{
    Attributes a;
    for (const pugi::xml_attribute &attr : node.attributes())
        a.entries.emplace_back(QString::fromUtf8(attr.name()), QString::fromUtf8(attr.value()));
    return a;
}

bool isBlank(const QByteArray &text)
{
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    }
    return true;
}

} // namespace

std::optional<QString> Attributes::value(const char *name) const
{
    const QLatin1StringView wanted(name);
    for (const auto &entry : entries) {
        if (entry.first.compare(wanted, Qt::CaseInsensitive) == 0)
            return entry.second;
    }
    return std::nullopt;
}

std::optional<ParamDoc> ParamDoc::parse(const QByteArray &utf8, QString *error)
{
    ParamDoc doc;
    if (isBlank(utf8))
        return doc;
    pugi::xml_document xml;
    // No DOCTYPE or entity declarations are honoured by pugixml, so nothing outside is read.
    const pugi::xml_parse_result parsed =
        xml.load_buffer(utf8.constData(), std::size_t(utf8.size()), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
        *error = QStringLiteral("参数不是有效的XML：%1（位置 %2）")
                     .arg(QString::fromUtf8(parsed.description()))
                     .arg(qlonglong(parsed.offset));
        return std::nullopt;
    }
    const pugi::xml_node root = xml.document_element();
    if (std::strcmp(root.name(), "Param") != 0 && std::strcmp(root.name(), "Params") != 0) {
        *error = QStringLiteral("参数的根元素应为Param或Params，而不是“%1”").arg(QString::fromUtf8(root.name()));
        return std::nullopt;
    }
    doc.root = attributesOf(root);
    for (const pugi::xml_node &item : root.children("Item"))
        doc.items.push_back(attributesOf(item));
    return doc;
}

} // namespace divrin::server
