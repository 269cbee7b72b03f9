/*
 * Scans the data element straight from the text into the columns of a store, with no tree in
 * between. One cursor moves forward through nested routines: run takes the data element and what
 * follows it, children the rows, row the attributes, attributeValue the quoted text, and store
 * puts the value into its column. Text outside the plain form makes them return false all the way
 * up, while storeValue throws for a value that does not fit its field. During the scan the columns
 * may be longer than the rows read, so the store is fit for use only after finishRows.
 */
#include "adoxmlrows.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "recordset.h"

namespace data::adoxml {

namespace {

// Classes of the bytes, looked up once a byte in the loops over names and values.
enum : std::uint8_t { kBlank = 1, kNameStart = 2, kNameChar = 4, kValueStop = 8 };

// The table is filled at compile time. A byte may have more than one class: a tab is both kBlank
// and kValueStop, while a space is kBlank alone and so passes through values as it is.
struct ByteClasses
{
    std::uint8_t of[256] = {};
    constexpr ByteClasses()
    {
        for (int c = 0; c < 256; ++c) {
            // The characters of XML names as the general reader's parser takes them.
            const bool start = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
            if (start)
                of[c] |= kNameStart | kNameChar;
            if ((c >= '0' && c <= '9') || c == '-' || c == '.')
                of[c] |= kNameChar;
        }
        for (const char c : {' ', '\t', '\n', '\r'})
            of[static_cast<unsigned char>(c)] |= kBlank;
        // What ends a value or makes it more than its bytes.
        for (const char c : {'"', '\'', '&', '<', '\t', '\n', '\r', '\0'})
            of[static_cast<unsigned char>(c)] |= kValueStop;
    }
};

constexpr ByteClasses kClasses;

bool is(char c, std::uint8_t cls)
{
    return (kClasses.of[static_cast<unsigned char>(c)] & cls) != 0;
}

bool isBlank(char c)
{
    return is(c, kBlank);
}

bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// Appends the UTF-8 form of a character reference; false for no character.
bool appendReference(std::string &out, unsigned long cp)
{
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))
        return false;
    appendCodePoint(out, char32_t(cp));
    return true;
}

// Serves one call of run. It holds references to the names, the schema and the store, so these
// must outlive it; after a false result the cursor and the store are left as they were where the
// scan stopped.
class RowScanner
{
public:
    RowScanner(const char *begin, const char *end, const RowNames &names, const Schema &schema,
               Recordset &recordset, detail::Store &store)
        : m_p(begin), m_end(end), m_names(names), m_schema(schema), m_recordset(recordset), m_store(store)
    {
        for (std::size_t i = 0; i < schema.attrNames.size(); ++i)
            m_byAttr.emplace(schema.attrNames[i], int(i));
    }

    // Accepts the data element, the end tag of xml and blanks around them; anything more, a
    // trailing comment for one, gives false. An empty data element still goes through finishRows,
    // with no rows.
    bool run()
    {
        if (!take("<") || !takeName(m_names.data))
            return false;
        skipBlanks();
        if (!take("/>")) {
            if (!take(">") || !children(m_names.data, true))
                return false;
        }
        finishRows();
        skipBlanks();
        if (!take("</") || !takeName("xml"))
            return false;
        skipBlanks();
        if (!take(">"))
            return false;
        skipBlanks();
        return m_p == m_end;
    }

private:
    void skipBlanks()
    {
        while (m_p < m_end && isBlank(*m_p))
            ++m_p;
    }

    // The cursor moves on success only, here and in takeName, so callers can try one alternative
    // after another from the same place.
    bool take(std::string_view s)
    {
        if (std::size_t(m_end - m_p) < s.size() || std::memcmp(m_p, s.data(), s.size()) != 0)
            return false;
        m_p += s.size();
        return true;
    }

    // The name followed by what may end a name in a tag.
    bool takeName(std::string_view name)
    {
        if (std::size_t(m_end - m_p) <= name.size() || std::memcmp(m_p, name.data(), name.size()) != 0)
            return false;
        const char after = m_p[name.size()];
        if (!isBlank(after) && after != '/' && after != '>')
            return false;
        m_p += name.size();
        return true;
    }

    // The children of the data element, or of an rs:insert within it, up to its end tag.
    bool children(const std::string &element, bool inData)
    {
        for (;;) {
            skipBlanks();
            if (!take("<"))
                return false;   // text, or the end of the document
            if (take("/")) {
                if (!takeName(element))
                    return false;
                skipBlanks();
                return take(">");
            }
            if (takeName(m_names.row)) {
                const char *const rowStart = m_p;
                if (!row())
                    return false;
                if (m_store.rows == 1)
                    reserveLike(rowStart);
            } else if (inData && takeName(m_names.insert)) {
                skipBlanks();
                if (!take("/>") && !(take(">") && children(m_names.insert, false)))
                    return false;
            } else {
                return false;
            }
        }
    }

    // Room for as many rows as the rest of the text holds if they are like the first one.
    void reserveLike(const char *rowStart)
    {
        // For rows like the first this errs on the high side, since the tag name is not counted.
        // With 99 bytes from there to the end of the row and 9900 bytes left, rowBytes is 100,
        // more is 100 and room is made for 101 rows; 8 bytes of text in the first row reserve 808.
        const auto rowBytes = std::size_t(m_p - rowStart) + 1;
        const std::size_t more = std::size_t(m_end - m_p) / rowBytes + 1;
        m_recordset.reserve(int(std::min<std::size_t>(more + 1, std::size_t(1) << 30)));
        for (detail::Column &c : m_store.columns)
            if (c.isText())
                c.chars.reserve(c.chars.size() * (more + 1));
    }

    // The columns grow by blocks of blank rows that the values then fill in.
    void growRows()
    {
        m_grown += kRowBlock;
        for (detail::Column &c : m_store.columns)
            c.resizeBlank(m_grown);
    }

    // The columns cut to the rows read; a Null text starts where the text before it ends.
    void finishRows()
    {
        const auto rows = std::size_t(m_store.rows);
        // Gives memory back only when the spare room is over a quarter of the size: 1000 elements
        // with room for 1250 stay, with room for 1251 they are shrunk.
        auto fit = [](auto &v) {
            if (v.capacity() > v.size() + v.size() / 4)
                v.shrink_to_fit();   // the first row promised more than the rest held
        };
        for (detail::Column &c : m_store.columns) {
            c.resizeBlank(rows);
            fit(c.nulls);
            fit(c.ints);
            fit(c.reals);
            fit(c.variants);
            fit(c.start);
            fit(c.length);
            fit(c.chars);
            if (!c.isText())
                continue;
            std::uint32_t next = 0;
            for (std::size_t r = 0; r < rows; ++r) {
                // For the lengths 3, Null, 2 the starts become 0, 3, 3. A Null before the first
                // text starts at 0.
                if (c.nulls[r])
                    c.start[r] = next;
                else
                    next = c.start[r] + c.length[r];
            }
        }
        ++m_store.rowsVersion;
        ++m_store.valuesVersion;
    }

    // Starts with the cursor just after the row's tag name and on success leaves it after the
    // row's end. The row is counted before its values are read; if they turn out wrong it stays
    // counted, so the recordset must then be dropped.
    bool row()
    {
        const int row = m_store.rows;
        if (std::size_t(row) == m_grown)
            growRows();
        m_store.rows = row + 1;
        const int fieldCount = int(m_schema.attrNames.size());
        int expected = 0;
        for (;;) {
            const char *const before = m_p;
            skipBlanks();
            if (m_p == m_end)
                return false;
            if (*m_p == '/') {
                ++m_p;
                return take(">");
            }
            if (*m_p == '>') {
                // <z:row ...></z:row>
                ++m_p;
                skipBlanks();
                if (!take("</") || !takeName(m_names.row))
                    return false;
                skipBlanks();
                return take(">");
            }
            // a="1"b="2" ends here: no blank has moved the cursor since the value of a.
            if (m_p == before || !is(*m_p, kNameStart))
                return false;   // attributes are apart, and begin a name
            // Attributes come in field order as a rule: the next field's name and '=' first.
            if (expected < fieldCount) {
                const std::string &next = m_schema.attrNames[std::size_t(expected)];
                // Covers the form with '=' right after the name; a blank before '=' goes to the
                // longer path below. The size test comes first because the byte after the name is
                // read.
                if (std::size_t(m_end - m_p) > next.size() && m_p[next.size()] == '='
                    && sameName(next, std::string_view(m_p, next.size()))) {
                    m_p += next.size() + 1;
                    std::string_view value;
                    if (!attributeValue(&value))
                        return false;
                    // The view may point into m_scratch, which the next value with an entity
                    // overwrites, so it is stored before the scan goes on.
                    store(expected, row, value);
                    ++expected;
                    continue;
                }
            }
            const char *const nameStart = m_p;
            while (m_p < m_end && is(*m_p, kNameChar))
                ++m_p;
            const std::string_view name(nameStart, std::size_t(m_p - nameStart));
            skipBlanks();
            if (m_p == m_end || *m_p++ != '=')
                return false;
            skipBlanks();
            std::string_view value;
            if (!attributeValue(&value))
                return false;
            int field = -1;
            if (expected < fieldCount && sameName(m_schema.attrNames[std::size_t(expected)], name)) {
                field = expected;
            } else {
                const auto it = m_byAttr.find(name);
                if (it == m_byAttr.end())
                    continue;   // not a field (rs:forcenull and the like)
                field = it->second;
            }
            // After field 2 the next guess is field 3, so a gap costs one lookup and the
            // attributes after it match directly again.
            expected = field + 1;
            store(field, row, value);
        }
    }

    // Short plain integers, the most common values, are stored here; the rest by storeValue.
    void store(int field, int row, std::string_view value)
    {
        detail::Column &col = m_store.columns[std::size_t(field)];
        // Nine digits reach 999999999 at most, which fits 32 bits, so no range check is needed. A
        // sign, a blank or any other character leaves the value to storeValue.
        if (col.type == FieldType::Integer && !value.empty() && value.size() <= 9) {
            std::int64_t v = 0;
            std::size_t i = 0;
            for (; i < value.size(); ++i) {
                // Unsigned, so that characters below '0' wrap to huge numbers and fail the same
                // test: '-' is 45 - 48, which ends far above 9.
                const unsigned d = unsigned(value[i]) - '0';
                if (d > 9)
                    break;
                v = v * 10 + d;
            }
            if (i == value.size()) {
                col.ints[std::size_t(row)] = v;
                col.nulls[std::size_t(row)] = 0;
                return;
            }
        }
        storeValue(col, m_store.fields[std::size_t(field)], row, row + 1, value);
    }

    // A quoted value with its entities resolved: into the text itself where it has none.
    bool attributeValue(std::string_view *value)
    {
        if (m_p == m_end || (*m_p != '"' && *m_p != '\''))
            return false;
        const char quote = *m_p++;
        const char *const start = m_p;
        // As long as no '&' turns up, the value stays a view of the text and nothing is copied.
        // The other kind of quote is an ordinary character, as in "it's".
        while (m_p < m_end) {
            const char c = *m_p;
            if (!is(c, kValueStop)) {
                ++m_p;
                continue;
            }
            if (c == quote) {
                *value = std::string_view(start, std::size_t(m_p - start));
                ++m_p;
                return true;
            }
            if (c == '&')
                break;
            if (c != '"' && c != '\'')
                return false;   // '<', a blank to be normalised, or a NUL
            ++m_p;
        }
        // Reached at the first '&', or at the end of the text, where the loop below does not run
        // and false follows. A&amp;B grows from "A" over "A&" to "A&B".
        m_scratch.assign(start, m_p);
        while (m_p < m_end) {
            const char c = *m_p;
            if (c == quote) {
                *value = m_scratch;
                ++m_p;
                return true;
            }
            if (c == '&') {
                if (!entity())
                    return false;
                continue;
            }
            // A raw tab is refused, as the general reading turns it into a space; written as &#9;
            // it comes in through entity and stays a tab.
            if (c == '<' || c == '\t' || c == '\n' || c == '\r' || c == '\0')
                return false;
            m_scratch += c;
            ++m_p;
        }
        return false;
    }

    bool entity()
    {
        static constexpr std::pair<std::string_view, char> kNamed[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
        for (const auto &[text, c] : kNamed) {
            if (take(text)) {
                m_scratch += c;
                return true;
            }
        }
        if (!take("&#"))
            return false;
        const bool hex = take("x");
        unsigned long cp = 0;
        int digits = 0;
        // Takes up to nine digits, so that the test below can tell too many from eight. Eight hex
        // digits still fit 32 bits; &#x41; gives 4 * 16 + 1 = 65, which is 'A'.
        for (; m_p < m_end && digits <= 8; ++m_p, ++digits) {
            const char c = *m_p;
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else break;
            cp = cp * (hex ? 16 : 10) + unsigned(d);
        }
        return digits > 0 && digits <= 8 && take(";") && appendReference(m_scratch, cp);
    }

    const char *m_p;
    const char *const m_end;
    const RowNames &m_names;
    const Schema &m_schema;
    Recordset &m_recordset;
    detail::Store &m_store;
    std::unordered_map<std::string_view, int> m_byAttr;
    std::string m_scratch;
    static constexpr std::size_t kRowBlock = 4096;
    std::size_t m_grown = 0;   // rows the columns have room for
};

} // namespace

// begin must point at the '<' of the data element. True means that the whole text up to end was
// taken; on false, or when storeValue throws, the recordset may be half filled and must be
// dropped.
bool readPlainRows(const char *begin, const char *end, const RowNames &names, const Schema &schema,
                   Recordset &recordset, detail::Store &store)
{
    return RowScanner(begin, end, names, schema, recordset, store).run();
}

} // namespace data::adoxml
