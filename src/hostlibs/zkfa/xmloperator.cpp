/*
 * Holds a small XML document in pugixml and reads or writes single attributes by element path.
 * Names are checked before the tree is touched, the walk to the element is shared by reading and
 * writing, and the text is produced by a writer of its own, which decides what gets escaped. An
 * unreadable input text is replaced by an empty document, so the other methods have a root element
 * to work on.
 */
#include "zkfa/xmloperator.h"

#include <QRegularExpression>

#include <pugixml.hpp>

#include "data/dataerror.h"

struct TXMLOperator::Private
{
    pugi::xml_document doc;
    bool valid = true;

    // Walks from the root one path part at a time; an empty path has no parts and yields the root
    // itself. With create off, the first missing part ends the walk with a null node. With create
    // on, "A/B" on an empty document appends A under the root and then B under A.
    pugi::xml_node element(const QString &path, bool create)
    {
        pugi::xml_node node = doc.document_element();
        for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            const QByteArray name = part.trimmed().toUtf8();
            pugi::xml_node child = node.child(name.constData());
            if (!child && create)
                child = node.append_child(name.constData());
            if (!child)
                return {};
            node = child;
        }
        return node;
    }
};

namespace {

// Element and attribute names come from code; a name that is no XML name is refused rather
// than written into the text.
bool isXmlName(const QString &name)
{
    // Narrower than XML itself: a colon or a letter outside ASCII is refused too.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.-]*$"));
    return pattern.match(name).hasMatch();
}

bool isXmlPath(const QString &path)
{
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (!isXmlName(part.trimmed()))
            return false;
    return true;
}

// Attribute values escape the five characters that could end or break them, and the white
// space that a parser would otherwise fold.
void appendEscaped(std::string &out, const char *text, bool attribute)
{
    // Works character by character into a separate output, so the ampersand of an entity just
    // written is not escaped again.
    for (const char *p = text; *p; ++p) {
        switch (*p) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': if (attribute) out += "&quot;"; else out += '"'; break;
        case '\t': if (attribute) out += "&#9;"; else out += '\t'; break;
        case '\n': if (attribute) out += "&#10;"; else out += '\n'; break;
        // Escaped in element text as well, since an XML parser turns a bare carriage return into a
        // line feed.
        case '\r': out += "&#13;"; break;
        default: out += *p; break;
        }
    }
}

void write(std::string &out, const pugi::xml_node &node)
{
    switch (node.type()) {
    case pugi::node_pcdata:
    case pugi::node_cdata:
        // A CDATA section comes out as ordinary escaped text: same content, without the CDATA
        // marks.
        appendEscaped(out, node.value(), false);
        return;
    case pugi::node_element:
        break;
    default:
        return;   // comments, declarations and instructions are not part of a parameter text
    }
    out += '<';
    out += node.name();
    for (const pugi::xml_attribute &attr : node.attributes()) {
        out += ' ';
        out += attr.name();
        out += "=\"";
        appendEscaped(out, attr.value(), true);
        out += '"';
    }
    if (!node.first_child()) {
        out += "/>";
        return;
    }
    out += '>';
    for (const pugi::xml_node &child : node.children())
        write(out, child);
    out += "</";
    out += node.name();
    out += '>';
}

} // namespace

TXMLOperator::TXMLOperator(const QString &xml) : d(std::make_unique<Private>())
{
    const QByteArray text = xml.toUtf8();
    // load_buffer copies the bytes, so the tree does not depend on the local array after the
    // constructor returns.
    const pugi::xml_parse_result result =
        d->doc.load_buffer(text.constData(), std::size_t(text.size()), pugi::parse_default, pugi::encoding_utf8);
    if (!result || !d->doc.document_element()) {
        d->valid = false;
        // A failed parse can leave part of a tree behind; the reset removes it before the new root
        // is added.
        d->doc.reset();
        d->doc.append_child("Params");
    }
}

TXMLOperator::~TXMLOperator() = default;

bool TXMLOperator::isValid() const
{
    return d->valid;
}

void TXMLOperator::SetElement(const QString &path, const QString &attribute, const data::Variant &value)
{
    // Both names are checked before the walk, so a refused attribute name does not leave newly
    // created empty elements. The call then changes nothing and reports nothing.
    if (!isXmlName(attribute) || !isXmlPath(path))
        return;
    pugi::xml_node node = d->element(path, true);
    if (!node)
        return;
    QString text;
    try {
        text = value.toString();
    } catch (const data::DataError &) {
        text.clear();   // arrays have no text form
    }
    const QByteArray name = attribute.toUtf8();
    // An existing attribute is reused, so setting it twice replaces the value and does not write
    // the name twice.
    pugi::xml_attribute attr = node.attribute(name.constData());
    if (!attr)
        attr = node.append_attribute(name.constData());
    attr.set_value(text.toUtf8().constData());
}

data::Variant TXMLOperator::GetElement(const QString &path, const QString &attribute) const
{
    if (!isXmlName(attribute) || !isXmlPath(path))
        return data::Variant::null();
    const pugi::xml_node node = d->element(path, false);
    const pugi::xml_attribute attr = node ? node.attribute(attribute.toUtf8().constData()) : pugi::xml_attribute();
    // Only a missing element or attribute gives Null here; an attribute that is present but empty
    // is returned as text.
    if (!attr)
        return data::Variant::null();
    return data::Variant(QString::fromUtf8(attr.value()));
}

QString TXMLOperator::XML() const
{
    std::string out;
    write(out, d->doc.document_element());
    return QString::fromStdString(out);
}
