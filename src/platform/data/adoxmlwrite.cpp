/*
 * Writes rows as an ADO XML rowset, either from a whole Recordset at once or value by value
 * through AdoXmlWriter. Both ways settle the attribute names first, because the schema from
 * appendHead and the rows after it must use the same ones; kTail then closes the document. The
 * text grows as UTF-8 in a single std::string. Users of AdoXmlWriter keep the order themselves:
 * beginRow, the row's values, endRow, and finish once at the end.
 */
#include "adoxml.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "adoxml_p.h"
#include "numerictext.h"
#include "recordset_p.h"

namespace data {

namespace {

// XML names that ADO writes as they are; anything else goes through rs:name.
bool isPlainName(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const bool letter = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('_');
        const bool other = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-')
            || c == QLatin1Char('.');
        // Digits, '-' and '.' count only after the first character, so "a1" is plain and "1a" is
        // not. Letters outside ASCII are refused too, although XML allows many of them.
        if (!(letter || (i > 0 && other)))
            return false;
    }
    // Names beginning with "xml" are reserved in XML.
    return !name.startsWith(QLatin1String("xml"), Qt::CaseInsensitive);
}

// Works byte by byte: the bytes of a multi-byte UTF-8 character are all 0x80 or above and pass
// through unchanged. Apostrophes can stay because the attributes are written in double quotes.
void appendEscaped(std::string &out, std::string_view utf8)
{
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            if (c < 0x20) {
                // Line breaks and tabs survive attribute normalisation only as references.
                static const char hex[] = "0123456789ABCDEF";
                out += "&#x";
                // The leading zero is dropped: a line feed becomes "&#xA;", 0x1F becomes "&#x1F;".
                if (c >= 0x10)
                    out += hex[c >> 4];
                out += hex[c & 15];
                out += ';';
            } else {
                out += ch;
            }
        }
    }
}

void appendEscaped(std::string &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    appendEscaped(out, std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

// Escapes and encodes in one pass, so a cell needs no intermediate UTF-8 copy. Its escapes match
// those of appendEscaped.
void appendUtf16(std::string &out, std::u16string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The low half is consumed here,
            // otherwise the next pass would take it for a lone surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;   // a lone surrogate has no UTF-8 form
        }
        if (c < 0x80) {
            switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default:
                if (c < 0x20) {
                    // The longest reference, such as "&#x1F;", takes six characters and the
                    // terminator.
                    char buf[8];
                    const auto n = std::snprintf(buf, sizeof buf, "&#x%X;", unsigned(c));
                    out.append(buf, std::size_t(n));
                } else {
                    out += char(c);
                }
            }
        } else {
            adoxml::appendCodePoint(out, c);
        }
    }
}

void appendInt(std::string &out, std::int64_t v)
{
    // The longest 64-bit value has 20 characters with its sign, so to_chars can't run out of room
    // and its error code needs no check. It writes no terminator, hence the append by range.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void appendDigits(std::string &out, int value, int width)
{
    // Fills from the right, so 7 with width 2 gives "07"; digits beyond the width are lost. The
    // value must not be negative and the width at most 8.
    char buf[8];
    for (int i = width - 1; i >= 0; --i, value /= 10)
        buf[i] = char('0' + value % 10);
    out.append(buf, std::size_t(width));
}

void appendCivil(std::string &out, int year, int month, int day)
{
    // appendDigits handles neither a sign nor a fifth digit. Here 12345 keeps its five digits and
    // -5 becomes "-005".
    if (year < 0 || year > 9999) {
        char buf[16];
        out.append(buf, std::size_t(std::snprintf(buf, sizeof buf, "%04d", year)));
    } else {
        appendDigits(out, year, 4);
    }
    out += '-';
    appendDigits(out, month, 2);
    out += '-';
    appendDigits(out, day, 2);
}

void appendClock(std::string &out, int hour, int minute, int second, int msec)
{
    out += 'T';
    appendDigits(out, hour, 2);
    out += ':';
    appendDigits(out, minute, 2);
    out += ':';
    appendDigits(out, second, 2);
    // Whole seconds get no fraction; 5 ms is written as ".005", with its zeros, because the digits
    // are decimal places.
    if (msec != 0) {
        out += '.';
        appendDigits(out, msec, 3);
    }
}

void appendDate(std::string &out, double days, bool withTime)
{
    const numtext::CivilTime t = numtext::civilFromOle(days);
    appendCivil(out, t.year, t.month, t.day);
    if (withTime)
        appendClock(out, t.hour, t.minute, t.second, t.msec);
}

void appendDecimalTrimmed(std::string &out, std::int64_t unscaled, int scale)
{
    // `out` already holds the document so far; the start of this number is kept so that the "-0"
    // test below sees nothing else.
    const std::size_t begin = out.size();
    numtext::appendDecimal(out, unscaled, scale);
    // Without a fraction the zeros are significant: 100 at scale 0 must stay "100". At scale 4,
    // "12.5000" becomes "12.5" and "10.0000" becomes "10", since the loop stops at the point.
    if (scale > 0) {
        while (out.back() == '0')
            out.pop_back();
        if (out.back() == '.')
            out.pop_back();
    }
    if (out.compare(begin, std::string::npos, "-0") == 0)
        out.replace(begin, std::string::npos, "0");
}

void appendDatatype(std::string &out, const FieldDef &f)
{
    // The quote of dt:type is still open here, so the string in each case starts with the type's
    // name and must close that quote itself.
    out += "<s:datatype dt:type=\"";
    switch (f.type) {
    case FieldType::Integer: out += "int\" dt:maxLength=\"4\" rs:precision=\"10\" rs:fixedlength=\"true\""; break;
    case FieldType::BigInt: out += "i8\" dt:maxLength=\"8\" rs:precision=\"19\" rs:fixedlength=\"true\""; break;
    case FieldType::Decimal:
        out += "number\" rs:dbtype=\"numeric\" dt:maxLength=\"19\" rs:scale=\"";
        appendInt(out, f.scale);
        out += "\" rs:precision=\"";
        // A field with no precision set is declared with 18 digits.
        appendInt(out, f.precision > 0 ? f.precision : 18);
        out += "\" rs:fixedlength=\"true\"";
        break;
    case FieldType::Float: out += "float\" dt:maxLength=\"8\" rs:precision=\"15\" rs:fixedlength=\"true\""; break;
    case FieldType::Text:
        out += "string\" dt:maxLength=\"";
        // A size of 0 or less means text without a declared limit, written as a long field.
        if (f.size > 0) {
            appendInt(out, f.size);
            out += "\"";
        } else {
            out += "2147483647\" rs:long=\"true\"";
        }
        break;
    case FieldType::Date: out += "date\" dt:maxLength=\"6\" rs:fixedlength=\"true\""; break;
    case FieldType::DateTime:
        out += "dateTime\" rs:dbtype=\"timestamp\" dt:maxLength=\"16\" rs:scale=\"0\" rs:precision=\"19\" "
               "rs:fixedlength=\"true\"";
        break;
    case FieldType::Boolean: out += "boolean\" dt:maxLength=\"2\" rs:fixedlength=\"true\""; break;
    case FieldType::Variant: out += "string\" rs:dbtype=\"variant\" dt:maxLength=\"16\""; break;
    }
    if (!f.maybeNull)
        out += " rs:maybenull=\"false\"";
    out += "/>";
}

// Attribute names: the field's own where it is a plain XML name, else c<n> with rs:name.
std::vector<std::string> attributeNames(const std::vector<FieldDef> &fields)
{
    std::vector<std::string> attrNames(fields.size());
    std::set<std::string> taken;
    // Plain names are claimed before any name is generated, so a field keeps its own name even
    // when an earlier field would have been given the same one.
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (isPlainName(fields[i].name))
            taken.insert(attrNames[i] = fields[i].name.toStdString());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (!attrNames[i].empty())
            continue;
        std::string attr = "c" + std::to_string(i);
        // With a field really called "c1", an unplain name at index 1 becomes "c1_".
        while (taken.count(attr))
            attr += '_';
        taken.insert(attrNames[i] = attr);
    }
    return attrNames;
}

// The document up to the first row: the namespaces, the schema and the data element's start.
void appendHead(std::string &out, const std::vector<FieldDef> &fields, const std::vector<std::string> &attrNames)
{
    out += "<xml xmlns:s=\"uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882\" "
           "xmlns:dt=\"uuid:C2F41010-65B3-11d1-A29F-00AA00C14882\" "
           "xmlns:rs=\"urn:schemas-microsoft-com:rowset\" xmlns:z=\"#RowsetSchema\">\n"
           "<s:Schema id=\"RowsetSchema\">\n"
           "\t<s:ElementType name=\"row\" content=\"eltOnly\" rs:updatable=\"true\">\n";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const FieldDef &f = fields[i];
        out += "\t\t<s:AttributeType name=\"";
        out += attrNames[i];
        out += '"';
        // The same test as in attributeNames, so the real name is added just where the attribute
        // got a generated one. That name may hold quotes or '<' and has to be escaped.
        if (!isPlainName(f.name)) {
            out += " rs:name=\"";
            appendEscaped(out, f.name);
            out += '"';
        }
        out += " rs:number=\"";
        // rs:number counts from 1, while generated names count from 0: the first field can be "c0"
        // with number 1.
        appendInt(out, std::int64_t(i) + 1);
        out += '"';
        if (f.maybeNull)
            out += " rs:nullable=\"true\"";
        if (f.hidden)
            out += " rs:hidden=\"true\"";
        out += " rs:writeunknown=\"true\">\n\t\t\t";
        appendDatatype(out, f);
        out += "\n\t\t</s:AttributeType>\n";
    }
    // rs:data stays open for the rows, as does the root element; kTail closes both.
    out += "\t\t<s:extends type=\"rs:rowbase\"/>\n\t</s:ElementType>\n</s:Schema>\n<rs:data>\n";
}

constexpr const char *kTail = "</rs:data>\n</xml>\n";

} // namespace

QByteArray AdoXml::write(const Recordset &recordset)
{
    Recordset::Private &p = *recordset.d;
    p.sync();
    const detail::Store &store = p.store();
    const std::vector<FieldDef> &fields = store.fields;
    const std::vector<std::string> attrNames = attributeNames(fields);
    std::string out;
    // Only an estimate to spare reallocations: 16 bytes a value and 16 a row, so 1000 rows of 10
    // fields reserve 177024 bytes.
    out.reserve(1024 + std::size_t(p.size()) * (fields.size() * 16 + 16));
    appendHead(out, fields, attrNames);
    const int n = p.size();
    for (int pos = 0; pos < n; ++pos) {
        // Rows are written in the order of the view; the position must be mapped to a storage row
        // before the columns are indexed.
        const int row = p.view->rowAt(pos);
        out += "\t<z:row";
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const detail::Column &col = store.columns[i];
            if (col.isNull(row))
                continue;   // Null is an absent attribute
            out += ' ';
            out += attrNames[i];
            out += "=\"";
            const auto r = std::size_t(row);
            switch (col.type) {
            case FieldType::Integer:
            case FieldType::BigInt: appendInt(out, col.ints[r]); break;
            case FieldType::Boolean: out += col.ints[r] ? "True" : "False"; break;
            case FieldType::Decimal:
                appendDecimalTrimmed(out, col.ints[r], col.scale);
                break;
            case FieldType::Float: {
                char buf[32];
                // Without a format, to_chars gives the shortest text that reads back as the same
                // double, with a decimal point in any locale.
                const auto res = std::to_chars(buf, buf + sizeof buf, col.reals[r]);
                out.append(buf, res.ptr);
                break;
            }
            case FieldType::Date:
                // A time on a date field is kept rather than dropped.
                appendDate(out, col.reals[r], col.reals[r] != std::trunc(col.reals[r]));
                break;
            case FieldType::DateTime: appendDate(out, col.reals[r], true); break;
            case FieldType::Text: appendUtf16(out, col.text(row)); break;
            case FieldType::Variant: {
                const Variant &v = col.variants[r];
                // An array has no text form here and is written as an empty attribute, not left
                // out as Null would be.
                const QString text = v.isArray() ? QString() : v.toString();
                appendUtf16(out, std::u16string_view(reinterpret_cast<const char16_t *>(text.utf16()),
                                                     std::size_t(text.size())));
                break;
            }
            }
            out += '"';
        }
        out += "/>\n";
    }
    out += kTail;
    return QByteArray(out.data(), qsizetype(out.size()));
}

// The state between calls: attrNames runs parallel to fields, and `out` is the document up to the
// last thing written.
struct AdoXmlWriter::Private
{
    std::vector<FieldDef> fields;
    std::vector<std::string> attrNames;
    std::string out;
    int rows = 0;
};

// The head is written at once, so a document without rows is complete after finish. expectedBytes
// only sizes the buffer; going past it costs a reallocation.
AdoXmlWriter::AdoXmlWriter(std::vector<FieldDef> fields, std::size_t expectedBytes) : d(std::make_unique<Private>())
{
    d->fields = std::move(fields);
    d->attrNames = attributeNames(d->fields);
    d->out.reserve(1024 + expectedBytes);
    appendHead(d->out, d->fields, d->attrNames);
}

// Defined here because unique_ptr needs the complete Private to delete it.
AdoXmlWriter::~AdoXmlWriter() = default;

void AdoXmlWriter::beginRow()
{
    // The tag is left open, since the values follow as its attributes; endRow closes it.
    d->out += "\t<z:row";
}

void AdoXmlWriter::endRow()
{
    d->out += "/>\n";
    ++d->rows;
}

// `field` is the zero-based index into the constructor's fields and isn't checked. The caller
// closes the quote. A field may come at most once in a row, as XML forbids repeated attributes;
// for Null, no value method is called.
void AdoXmlWriter::beginValue(int field)
{
    d->out += ' ';
    d->out += d->attrNames[std::size_t(field)];
    d->out += "=\"";
}

// The value isn't compared with the type the schema declares for the field; that match is up to
// the caller, here and in the methods below.
void AdoXmlWriter::integer(int field, std::int64_t value)
{
    beginValue(field);
    appendInt(d->out, value);
    d->out += '"';
}

// An empty string still writes its attribute, which keeps it apart from Null.
void AdoXmlWriter::text(int field, const QString &value)
{
    beginValue(field);
    appendUtf16(d->out, std::u16string_view(reinterpret_cast<const char16_t *>(value.utf16()), std::size_t(value.size())));
    d->out += '"';
}

void AdoXmlWriter::date(int field, int year, int month, int day)
{
    beginValue(field);
    appendCivil(d->out, year, month, day);
    d->out += '"';
}

// The parts are written as given, without a calendar check: 2024, 3, 5, 9, 7, 0, 0 gives
// 2024-03-05T09:07:00.
void AdoXmlWriter::dateTime(int field, int year, int month, int day, int hour, int minute, int second, int msec)
{
    beginValue(field);
    appendCivil(d->out, year, month, day);
    appendClock(d->out, hour, minute, second, msec);
    d->out += '"';
}

// Counts rows closed by endRow, and stays valid after finish.
int AdoXmlWriter::rows() const
{
    return d->rows;
}

QByteArray AdoXmlWriter::finish()
{
    d->out += kTail;
    QByteArray xml(d->out.data(), qsizetype(d->out.size()));
    // Gives the buffer up once it is copied. The head goes with it, so the writer can't start a
    // second document.
    d->out = std::string();
    return xml;
}

} // namespace data
