/*
 * Turns a request's parameter text into a ParamDoc with pugixml. parse() loads the whole text as a
 * tree, checks the root's name, then copies the attributes of the root and of its direct Item
 * children into Attributes, from which callers read fields by name through value(). When parsing
 * fails the caller gets nothing back and a text for the operator in *error, so that pointer must
 * be valid.
 */
#include "paramdoc.h"

#include <cstring>

#include <pugixml.hpp>

namespace divrin::server {

namespace {

// Copies names and values into QStrings, so the result outlives the pugi document it was read
// from.
Attributes attributesOf(const pugi::xml_node &node)
{
    Attributes a;
    for (const pugi::xml_attribute &attr : node.attributes())
        a.entries.emplace_back(QString::fromUtf8(attr.name()), QString::fromUtf8(attr.value()));
    return a;
}

// What went wrong, in the operator's language.
QString parseProblem(pugi::xml_parse_status status)
{
    switch (status) {
    case pugi::status_out_of_memory: return QStringLiteral("内存不足");
    case pugi::status_unrecognized_tag: return QStringLiteral("无法识别的标记");
    case pugi::status_bad_pi: return QStringLiteral("声明或处理指令有误");
    case pugi::status_bad_comment: return QStringLiteral("注释有误");
    case pugi::status_bad_cdata: return QStringLiteral("CDATA段有误");
    case pugi::status_bad_doctype: return QStringLiteral("文档类型声明有误");
    case pugi::status_bad_pcdata: return QStringLiteral("文本内容有误");
    case pugi::status_bad_start_element: return QStringLiteral("开始标记有误");
    case pugi::status_bad_attribute: return QStringLiteral("属性有误");
    case pugi::status_bad_end_element: return QStringLiteral("结束标记有误");
    case pugi::status_end_element_mismatch: return QStringLiteral("开始标记与结束标记不匹配");
    case pugi::status_no_document_element: return QStringLiteral("没有根元素");
    default: return QStringLiteral("格式错误");
    }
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

QString shownValue(const QString &text)
{
    // Counted in UTF-16 units: 32 stay whole, while 40 become the first 32 and the ellipsis, 33 in
    // all.
    constexpr qsizetype kShown = 32;
    return text.size() <= kShown ? text : text.left(kShown) + QStringLiteral("…");
}

std::optional<QString> Attributes::value(const char *name) const
{
    const QLatin1StringView wanted(name);
    // The first match wins when names differ only in case. An attribute that is present but empty
    // gives an empty string, not nullopt.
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
        *error = QStringLiteral("参数不是有效的XML：%1（位置%2）")
                     .arg(parseProblem(parsed.status))
                     .arg(qlonglong(parsed.offset));
        return std::nullopt;
    }
    const pugi::xml_node root = xml.document_element();
    // Unlike attribute names, the root's name is compared with its letter case, so "param" is
    // refused.
    if (std::strcmp(root.name(), "Param") != 0 && std::strcmp(root.name(), "Params") != 0) {
        *error = QStringLiteral("参数的根元素应为Param或Params，而不是“%1”").arg(shownValue(QString::fromUtf8(root.name())));
        return std::nullopt;
    }
    doc.root = attributesOf(root);
    // Only direct children spelled exactly Item are taken; other elements are passed over without
    // an error.
    for (const pugi::xml_node &item : root.children("Item"))
        doc.items.push_back(attributesOf(item));
    return doc;
}

} // namespace divrin::server
