/*
 * Reads an XML part from a zip entry in chunks and reports elements and text to a handler without
 * building a tree. parseEntry alternates between fill, which moves the unread rest to the front of
 * the buffer and appends a chunk, and scan, which consumes each complete item and leaves a cut one
 * for the next round. Names, values and text are decoded and ended inside that buffer, so the
 * pointers a handler gets hold only during the call. The handler can end the reading through its
 * control pointer, and parts not in UTF-8 go to XmlStream instead.
 */
#include "xmlscanner.h"

#include <algorithm>
#include <cstring>

#include "ziparchive.h"

namespace zkcommon {

namespace {

// Bytes asked for per read; fill keeps at least this much room behind the data.
constexpr std::size_t kChunk = 256 * 1024;
// The longest single item (a tag, a comment) held at once, as expat's own memory is capped.
constexpr std::size_t kMaxItem = 32u * 1024 * 1024;
// Deeper nesting than any spreadsheet part has.
constexpr std::size_t kMaxDepth = 256;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isNameEnd(char c)
{
    return isSpace(c) || c == '=' || c == '/' || c == '>' || c == '"' || c == '\'' || c == '<';
}

// Looser than XML's own rule: whatever is not a digit, '-', '.' or a delimiter may start a name,
// so the bytes of multi-byte UTF-8 names pass.
bool startsName(char c)
{
    return !(c == '-' || c == '.' || (c >= '0' && c <= '9') || isNameEnd(c));
}

// Returns the position behind the one to four bytes written and adds no terminator. The caller has
// to check the code first. U+4E2D, for example, takes the third branch and becomes E4 B8 AD.
char *encodeUtf8(char *out, unsigned code)
{
    if (code < 0x80) {
        *out++ = char(code);
    } else if (code < 0x800) {
        *out++ = char(0xC0 | (code >> 6));
        *out++ = char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out++ = char(0xE0 | (code >> 12));
        *out++ = char(0x80 | ((code >> 6) & 0x3F));
        *out++ = char(0x80 | (code & 0x3F));
    } else {
        *out++ = char(0xF0 | (code >> 18));
        *out++ = char(0x80 | ((code >> 12) & 0x3F));
        *out++ = char(0x80 | ((code >> 6) & 0x3F));
        *out++ = char(0x80 | (code & 0x3F));
    }
    return out;
}

// Leaves out the surrogates D800 to DFFF, the control characters except tab, line feed and
// carriage return, and FFFE and FFFF.
bool isXmlChar(unsigned code)
{
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF)
        || (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// One reference from '&' to ';' (both excluded) written at out; nullptr when it is none of
// the predefined entities or a character reference to a character XML allows.
char *decodeReference(const char *name, std::size_t length, char *out)
{
    const std::string_view ref(name, length);
    if (ref == "lt") { *out++ = '<'; return out; }
    if (ref == "gt") { *out++ = '>'; return out; }
    if (ref == "amp") { *out++ = '&'; return out; }
    if (ref == "quot") { *out++ = '"'; return out; }
    if (ref == "apos") { *out++ = '\''; return out; }
    if (length < 2 || ref[0] != '#')
        return nullptr;
    // Only a small 'x' marks hexadecimal; a capital 'X' fails below as an invalid digit.
    const bool hex = ref[1] == 'x';
    std::size_t i = hex ? 2 : 1;
    // "&#x;" has no digits and would otherwise pass as code 0 until the last check.
    if (i == length)
        return nullptr;
    unsigned code = 0;
    for (; i < length; ++i) {
        const char c = ref[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return nullptr;
        // "#x41" gives 4, then 4 * 16 + 1 = 65, the letter A. Checking the limit after every digit
        // also keeps the multiplication from overflowing on a long row of digits.
        code = code * (hex ? 16 : 10) + unsigned(digit);
        if (code > 0x10FFFF)
            return nullptr;
    }
    return isXmlChar(code) ? encodeUtf8(out, code) : nullptr;
}

// Decodes references and normalises line ends in place (the result is never longer);
// attribute values also turn tabs and line breaks into blanks, as XML asks. The new end, or
// nullptr for a bad reference.
char *decodeInPlace(char *begin, char *end, bool attribute, bool references)
{
    // Most text needs no change, so the bytes before the first special character stay where they
    // are, and if there is none nothing is written.
    char *first = begin;
    while (first < end && *first != '&' && *first != '\r' && !(attribute && (*first == '\n' || *first == '\t')))
        ++first;
    if (first == end)
        return end;
    char *out = first;
    for (char *in = first; in < end;) {
        const char c = *in;
        if (c == '&' && references) {
            // The ';' has to be among the 12 bytes after the '&'. The longest code needs 9 of them
            // ("#x10FFFF;"), so a stray '&' fails without a search through the rest. scan depends
            // on the same limit when it cuts text.
            char *semicolon = static_cast<char *>(std::memchr(in + 1, ';', std::size_t(std::min<std::ptrdiff_t>(end - in - 1, 12))));
            if (!semicolon)
                return nullptr;
            // Writing behind the read position is possible because a reference is longer than its
            // character: "&#128;" has six bytes and becomes two. A tab written as "&#9;" stays a
            // tab even in an attribute, since only literal ones become blanks.
            out = decodeReference(in + 1, std::size_t(semicolon - in - 1), out);
            if (!out)
                return nullptr;
            in = semicolon + 1;
        } else if (c == '\r') {
            *out++ = attribute ? ' ' : '\n';
            in += (in + 1 < end && in[1] == '\n') ? 2 : 1;
        } else if (attribute && (c == '\n' || c == '\t')) {
            *out++ = ' ';
            ++in;
        } else {
            *out++ = *in++;
        }
    }
    return out;
}

// nullptr when what does not occur, which for scan means that the end of the item has not been
// read yet.
const char *find(const char *begin, const char *end, std::string_view what)
{
    const char *at = std::search(begin, end, what.begin(), what.end());
    return at == end ? nullptr : at;
}

} // namespace

// Gives the handler the means to call finish or fail on this scanner from within its callbacks.
XmlScanner::XmlScanner(XmlStream::Handler &handler) : m_handler(handler)
{
    handler.control = this;
    m_attributes.reserve(16);
}

// Ends the reading early without an error: parseEntry then returns Done, and what follows in the
// part is neither read nor checked.
void XmlScanner::finish()
{
    m_stopped = true;
}

// The first error is kept, as later ones may only follow from it.
void XmlScanner::fail(const QString &error)
{
    if (m_failed)
        return;
    m_failed = true;
    m_stopped = true;
    m_error = error;
}

// Returns false so that callers can report and leave in one statement. The line named is that of
// the item at m_begin, not of the exact spot inside it.
bool XmlScanner::damaged(const char *what)
{
    fail(QStringLiteral("工作簿已损坏（%1 第 %2 行：%3）").arg(m_name).arg(lineAt(m_buffer.data() + m_begin)).arg(QString::fromUtf8(what)));
    return false;
}

int XmlScanner::lineAt(const char *position) const
{
    // Bytes from the position on are still as they were read.
    const char *end = m_buffer.data() + m_end;
    return m_linesRead - int(std::count(position, end, '\n')) + 1;
}

// Invalidates all pointers into the buffer, as it moves the data and may reallocate. Returns true
// even for the read that finds the end, so that scan runs once more with m_atEnd set and can
// settle what it held back; only the next call returns false.
bool XmlScanner::fill()
{
    if (m_atEnd)
        return false;
    if (m_begin > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    // What is left is one item not yet complete.
    if (m_end >= kMaxItem) {
        fail(QStringLiteral("工作簿部件 %1 过大或已损坏，无法读取").arg(m_name));
        return false;
    }
    // Doubling keeps the copying low while a long item grows. The upper bound still leaves room
    // for a whole chunk, since m_end is below kMaxItem here.
    if (m_buffer.size() - m_end < kChunk)
        m_buffer.resize(std::min(std::max(2 * m_buffer.size(), m_end + kChunk), kMaxItem + kChunk));
    const qint64 n = m_entry->read(m_buffer.data() + m_end, qint64(kChunk));
    if (n < 0) {
        fail(m_entry->errorString());
        return false;
    }
    m_linesRead += int(std::count(m_buffer.data() + m_end, m_buffer.data() + m_end + n, '\n'));
    m_end += std::size_t(n);
    m_atEnd = n == 0;
    return true;
}

// Handles a run of text without markup, in place. Outside the root element only white space is
// allowed, and it is not passed on.
bool XmlScanner::text(char *begin, char *end)
{
    if (m_openAt.empty()) {
        if (std::all_of(begin, end, isSpace))
            return true;
        return damaged("根元素之外有文字");
    }
    char *decoded = decodeInPlace(begin, end, false, true);
    if (!decoded)
        return damaged("无效的实体引用");
    if (decoded > begin)
        m_handler.characters(begin, int(decoded - begin));
    return !m_stopped;
}

// Takes one whole tag, from '<' to just behind '>'. Returns false when reading has to stop, be it
// for an error or because the handler asked for it.
bool XmlScanner::element(char *begin, char *end)
{
    char *p = begin + 1;
    char *last = end - 1;   // the '>'
    const bool closing = *p == '/';
    if (closing)
        ++p;
    // For a tag such as <c/> last moves back onto the '/', so the code below sees the same layout
    // as for <c>.
    const bool empty = !closing && last - 1 >= p && last[-1] == '/';
    if (empty)
        --last;
    if (p == last || !startsName(*p))
        return damaged("无效的标记");
    char *name = p;
    const char *local = name;   // behind the prefix, found on the way rather than with strchr
    while (p < last && !isNameEnd(*p)) {
        if (*p == ':')
            local = p + 1;
        ++p;
    }
    const std::size_t nameLength = std::size_t(p - name);
    if (closing) {
        while (p < last && isSpace(*p))
            ++p;
        if (p != last || m_openAt.empty())
            return damaged("无效的结束标记");
        // m_open holds the names of the open elements, each followed by a '\0', and m_openAt where
        // each one starts. With row and c open these are "row\0c\0" and {0, 4}, so the last name
        // has 6 - 4 - 1 = 1 byte. The names are compared with their prefixes.
        const std::size_t at = m_openAt.back();
        if (m_open.size() - at - 1 != nameLength || std::memcmp(m_open.data() + at, name, nameLength) != 0)
            return damaged("结束标记与开始标记不符");
        m_openAt.pop_back();
        m_open.resize(at);
        name[nameLength] = '\0';
        m_handler.endElement(local);
        return !m_stopped;
    }
    if (p < last && !isSpace(*p))
        return damaged("无效的标记");
    m_attributes.clear();
    while (p < last) {
        // p is on the blank after the name or after a value.
        *p++ = '\0';
        while (p < last && isSpace(*p))
            ++p;
        if (p == last)
            break;
        char *attribute = p;
        if (!startsName(*p))
            return damaged("无效的属性");
        while (p < last && !isNameEnd(*p))
            ++p;
        // The terminator has to wait: this may be the '=' itself, which is still to be checked.
        char *nameEnd = p;
        while (p < last && isSpace(*p))
            ++p;
        if (p == last || *p != '=')
            return damaged("无效的属性");
        ++p;
        while (p < last && isSpace(*p))
            ++p;
        if (p == last || (*p != '"' && *p != '\''))
            return damaged("属性值缺少引号");
        const char quote = *p++;
        char *value = p;
        // Searches only for the quote that opened the value, so the other kind may occur inside
        // it. A literal '<' is not allowed in a value.
        char *close = static_cast<char *>(std::memchr(p, quote, std::size_t(last - p)));
        if (!close || std::memchr(value, '<', std::size_t(close - value)))
            return damaged("无效的属性值");
        *nameEnd = '\0';
        // The decoded value is never longer than the source, so its terminator lands on the
        // closing quote at the latest.
        char *valueEnd = decodeInPlace(value, close, true, true);
        if (!valueEnd)
            return damaged("无效的实体引用");
        *valueEnd = '\0';
        m_attributes.push_back(attribute);
        m_attributes.push_back(value);
        p = close + 1;
        if (p < last && !isSpace(*p))
            return damaged("属性之间缺少空白");
    }
    *p = '\0';
    // The handler gets names and values in turn up to this nullptr: r="A1" s="3" becomes r, A1, s,
    // 3, nullptr. Attribute names keep their prefix, unlike the element name.
    m_attributes.push_back(nullptr);
    // No open element means that this tag is a root, and a document has just one.
    if (m_openAt.empty()) {
        if (m_rootSeen)
            return damaged("有多个根元素");
        m_rootSeen = true;
    }
    // The name is copied because the buffer will have moved on by the time the end tag comes. An
    // empty element has no end tag, so it is not put on the stack.
    if (!empty) {
        if (m_openAt.size() >= kMaxDepth) {
            fail(QStringLiteral("工作簿部件 %1 过大或已损坏，无法读取").arg(m_name));
            return false;
        }
        m_openAt.push_back(m_open.size());
        m_open.append(name, nameLength);
        m_open.push_back('\0');
    }
    m_handler.startElement(local, m_attributes.data());
    // A handler that stopped in startElement gets no further call, not even the matching end.
    if (!m_stopped && empty)
        m_handler.endElement(local);
    return !m_stopped;
}

// Returns true when more data is needed and false when reading is over, by error or by request.
// m_begin moves only past finished items, so a cut item is looked at again from its start after
// the next fill.
bool XmlScanner::scan()
{
    for (;;) {
        char *const data = m_buffer.data();
        char *b = data + m_begin;
        char *e = data + m_end;
        if (b == e)
            return true;
        if (*b != '<') {
            char *lt = static_cast<char *>(std::memchr(b, '<', std::size_t(e - b)));
            if (!lt && !m_atEnd) {
                // Hand over what cannot change with the next chunk: not a reference or a line
                // end cut by the chunk's end.
                char *safe = e;
                // Looks back over the 12 bytes in which a reference could still be open. For text
                // ending in "A&am" the "&am" is held back; an '&' further back without a ';' is
                // already invalid. A handler can therefore get one run of text in several calls.
                for (char *q = e - 1; q >= b && q >= e - 12; --q) {
                    if (*q == ';')
                        break;
                    if (*q == '&') {
                        safe = q;
                        break;
                    }
                }
                // A '\n' at the start of the next chunk belongs to this '\r'; decoded apart they
                // would give two line breaks.
                if (safe > b && safe[-1] == '\r')
                    --safe;
                if (safe > b && !text(b, safe))
                    return false;
                m_begin = std::size_t(safe - data);
                return true;
            }
            if (!lt)
                lt = e;
            if (!text(b, lt))
                return false;
            m_begin = std::size_t(lt - data);
            continue;
        }
        if (e - b < 2)
            return true;
        char *next = nullptr;
        if (b[1] == '!') {
            // "<![CDATA[" and "<!DOCTYPE" have nine characters, so fewer cannot tell the kinds
            // apart yet.
            if (e - b < 9 && !m_atEnd)
                return true;
            const std::string_view head(b, std::size_t(std::min<std::ptrdiff_t>(e - b, 9)));
            if (head.starts_with("<!--")) {
                // Starts behind the opening dashes, so that "<!-->" does not count as a closed
                // comment.
                const char *close = find(b + 4, e, "-->");
                if (!close)
                    return m_atEnd ? damaged("注释未结束") : true;
                next = const_cast<char *>(close) + 3;
            } else if (head == "<![CDATA[") {
                const char *close = find(b + 9, e, "]]>");
                if (!close)
                    return m_atEnd ? damaged("CDATA 段未结束") : true;
                if (m_openAt.empty())
                    return damaged("根元素之外有文字");
                char *text = b + 9;
                // References mean nothing in CDATA: "&amp;" stays five characters, while line ends
                // are still normalised.
                char *textEnd = decodeInPlace(text, const_cast<char *>(close), false, false);
                if (textEnd > text)
                    m_handler.characters(text, int(textEnd - text));
                if (m_stopped)
                    return false;
                next = const_cast<char *>(close) + 3;
            } else if (head.starts_with("<!DOCTYPE")) {
                // With no document type there are no entities of the part's own, which is why
                // decodeReference can do with the five predefined ones.
                fail(QStringLiteral("工作簿已损坏（部件含有文档类型声明）"));
                return false;
            } else {
                return damaged("无效的标记");
            }
        } else if (b[1] == '?') {
            const char *close = find(b + 2, e, "?>");
            if (!close)
                return m_atEnd ? damaged("处理指令未结束") : true;
            next = const_cast<char *>(close) + 2;
        } else {
            // A '>' inside a quoted value does not end the tag, so quotes are followed up to the
            // real end.
            char quote = 0;
            char *p = b + 1;
            for (; p < e; ++p) {
                const char c = *p;
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            if (p == e)
                return m_atEnd ? damaged("标记未结束") : true;
            if (!element(b, p + 1))
                return false;
            next = p + 1;
        }
        m_begin = std::size_t(next - data);
    }
}

// Tells whether the part can be read as UTF-8, which is also assumed when nothing is declared.
// Steps over a UTF-8 byte order mark by moving m_begin.
bool XmlScanner::checkEncoding()
{
    const char *b = m_buffer.data();
    const std::size_t n = m_end;
    if (n >= 3 && std::memcmp(b, "\xEF\xBB\xBF", 3) == 0) {
        m_begin = 3;
        b += 3;
    } else if (n >= 2 && (std::memcmp(b, "\xFE\xFF", 2) == 0 || std::memcmp(b, "\xFF\xFE", 2) == 0 || b[0] == 0 || b[1] == 0)) {
        return false;
    }
    const char *e = m_buffer.data() + m_end;
    if (e - b < 5 || std::memcmp(b, "<?xml", 5) != 0)
        return true;
    const char *close = find(b, e, "?>");
    if (!close)
        return true;   // the scan reports it
    const char *at = find(b, close, "encoding");
    if (!at)
        return true;
    // Steps over the eight letters of "encoding", then over the '=' and any blanks.
    at += 8;
    while (at < close && (isSpace(*at) || *at == '='))
        ++at;
    if (at == close || (*at != '"' && *at != '\''))
        return true;
    const char quote = *at++;
    const char *valueEnd = static_cast<const char *>(std::memchr(at, quote, std::size_t(close - at)));
    if (!valueEnd)
        return true;
    const QByteArray encoding = QByteArray(at, valueEnd - at).toLower();
    return encoding == "utf-8" || encoding == "utf8";
}

// Done covers both a part read to its end and one the handler finished early. OtherEncoding is
// returned before the handler has been called at all, so the caller can start over with another
// reader.
XmlScanner::Result XmlScanner::parseEntry(ZipArchive &archive, const QString &name, QString *error)
{
    auto entry = archive.open(name, error);
    if (!entry)
        return Result::Failed;
    m_entry = entry.get();
    m_name = name;
    // Each return after opening goes through here, because m_entry points to the local entry and
    // must not outlive it.
    const auto report = [&](Result result) {
        m_entry = nullptr;
        if (result == Result::Failed && error)
            *error = m_error;
        return result;
    };
    if (!fill())
        return report(Result::Failed);
    // The declaration may come in a later chunk only for an entry that starts tiny.
    while (!m_atEnd && m_end < 64 && fill()) {
    }
    if (m_failed)
        return report(Result::Failed);
    if (!checkEncoding())
        return report(Result::OtherEncoding);
    for (;;) {
        if (!scan())
            return report(m_failed ? Result::Failed : Result::Done);
        if (!fill())
            break;
    }
    if (m_failed)
        return report(Result::Failed);
    // Reached only when the whole part was read. The remaining bytes are an item that never became
    // complete, such as a single '<' at the end.
    if (m_begin < m_end)
        damaged("部件意外结束");
    else if (!m_openAt.empty())
        damaged("元素未结束");
    else if (!m_rootSeen)
        damaged("没有根元素");
    return report(m_failed ? Result::Failed : Result::Done);
}

bool parseXmlEntry(ZipArchive &archive, const QString &name, XmlStream::Handler &handler, QString *error,
                   XmlReading reading)
{
    // Only another encoding leads to XmlStream, which opens the entry again from the start. A
    // failed scan is final, since the handler may already have taken in part of the content.
    if (reading == XmlReading::Scanner) {
        XmlScanner scanner(handler);
        const XmlScanner::Result result = scanner.parseEntry(archive, name, error);
        if (result != XmlScanner::Result::OtherEncoding)
            return result == XmlScanner::Result::Done;
    }
    XmlStream stream(handler);
    return stream.parseEntry(archive, name, error);
}

} // namespace zkcommon
