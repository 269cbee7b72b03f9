/*
 * Turns a filter text into a tree of conditions and tests rows of a Store against it. Parser cuts
 * the text into tokens and builds the tree bottom-up in one vector of nodes. Field names are
 * resolved and values converted to the form of their column while parsing, so that testing a row
 * repeats neither. matches() then walks the tree from the root with eval(), which reads the cells
 * straight from the columns. Errors in the text leave parse() as a DataError that quotes the
 * filter.
 */
#include "filterexpr.h"

#include <cmath>
#include <string>
#include <vector>

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>
#include <QTime>

#include "columnstore.h"
#include "dataerror.h"
#include "numerictext.h"
#include "textfold.h"

namespace data::detail {

namespace {

enum class Op : std::uint8_t { Eq, Ne, Lt, Gt, Le, Ge };
enum class Like : std::uint8_t { Equal, Starts, Ends, Contains };
enum class Kind : std::uint8_t { And, Or, Compare, Like, IsNull, NotNull };

// Ident is a bare name, Field one in brackets. Only an Ident is ever taken for a keyword, so a
// field called like or null can be written in brackets.
enum class Tok : std::uint8_t { End, Ident, Field, String, Number, Date, Op, LParen, RParen };

struct Token
{
    Tok kind = Tok::End;
    QString text;
    // Counts from 0; the messages add 1.
    int pos = 0;
};

bool isIdentStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool isIdentPart(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.'); }

// Compares instead of subtracting, so 64-bit values far apart cannot overflow.
template<typename T>
int sign(T a, T b) { return a < b ? -1 : (a > b ? 1 : 0); }

bool test(Op op, int c)
{
    switch (op) {
    case Op::Eq: return c == 0;
    case Op::Ne: return c != 0;
    case Op::Lt: return c < 0;
    case Op::Gt: return c > 0;
    case Op::Le: return c <= 0;
    case Op::Ge: return c >= 0;
    }
    return false;
}

std::u16string toU16(const QString &s)
{
    return std::u16string(reinterpret_cast<const char16_t *>(s.utf16()), std::size_t(s.size()));
}

// Dates between #...#: yyyy-M-d or yyyy/M/d, or M/d/yyyy as ADO reads them, with an optional time.
std::optional<double> parseFilterDate(const QString &text)
{
    const QString t = text.trimmed();
    const QStringList parts = t.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.size() > 2)
        return std::nullopt;
    const QStringList d = parts[0].split(QRegularExpression(QStringLiteral("[-/]")));
    if (d.size() != 3)
        return std::nullopt;
    bool ok1 = false, ok2 = false, ok3 = false;
    int y = 0, m = 0, day = 0;
    // Four characters in front are the year: 2024-3-5 is 5 March 2024. Otherwise the order is
    // month, day, year, so 3/5/2024 is the same day.
    if (d[0].size() == 4) {
        y = d[0].toInt(&ok1);
        m = d[1].toInt(&ok2);
        day = d[2].toInt(&ok3);
    } else {
        m = d[0].toInt(&ok1);
        day = d[1].toInt(&ok2);
        y = d[2].toInt(&ok3);
    }
    const QDate date(y, m, day);
    if (!ok1 || !ok2 || !ok3 || !date.isValid())
        return std::nullopt;
    // Without a time the value is midnight, so "= #2024-3-5#" on a DateTime column does not match
    // a cell at 8:00 that day.
    QTime time(0, 0);
    if (parts.size() == 2) {
        time = QTime::fromString(parts[1], QStringLiteral("H:mm:ss"));
        if (!time.isValid())
            time = QTime::fromString(parts[1], QStringLiteral("H:mm"));
        if (!time.isValid())
            return std::nullopt;
    }
    return toOleDate(QDateTime(date, time));
}

} // namespace

// Either And/Or over two other nodes or a single condition on a field. left and right are indexes
// into the node vector, since pointers would not survive its growth. A condition fills only the
// value members that its kind and column type need.
struct FilterExpr::Node
{
    Kind kind = Kind::Compare;
    int left = -1;
    int right = -1;
    int field = -1;
    Op op = Op::Eq;
    Like like = Like::Equal;
    bool exactInt = false;   // ints columns: compare `i` exactly
    std::int64_t i = 0;      // integer or unscaled decimal at the column's scale
    double d = 0;
    std::u16string text;     // folded for texts and LIKE
    Variant var;             // the value for Variant fields
};

// Recursive descent with one token of look-ahead. Each parse method expects tok on the first token
// of its part, leaves it on the first one behind and returns the index of its node. Or binds
// loosest, then And; a parenthesis starts again at Or.
struct FilterExpr::Parser
{
    // The parser recurses on parentheses and matching recurses on the tree: both are bounded,
    // so that no filter text (a search typed by hand, say) can exhaust the stack.
    static constexpr int kMaxDepth = 32;
    static constexpr std::size_t kMaxNodes = 512;

    const QString &src;
    const Store &store;
    std::vector<Node> &nodes;
    int pos = 0;
    Token tok;
    int depth = 0;

    // The filter as an error text quotes it: cut like every quoted value.
    QString shown() const { return src.size() <= 64 ? src : src.left(64) + QStringLiteral("…"); }

    [[noreturn]] void fail(const QString &why) const
    {
        throw DataError(QStringLiteral("过滤条件“%1”无效：%2").arg(shown(), why));
    }

    void advance()
    {
        while (pos < src.size() && src[pos].isSpace())
            ++pos;
        // Reset before the end test, so at the end of the text tok is an End token.
        tok = Token{};
        tok.pos = pos;
        if (pos >= src.size())
            return;
        const QChar c = src[pos];
        if (c == QLatin1Char('(') || c == QLatin1Char(')')) {
            tok.kind = c == QLatin1Char('(') ? Tok::LParen : Tok::RParen;
            ++pos;
        } else if (c == QLatin1Char('\'')) {
            ++pos;
            for (;;) {
                if (pos >= src.size())
                    fail(QStringLiteral("文本缺少结束的引号"));
                if (src[pos] == QLatin1Char('\'')) {
                    // A doubled quote stands for one: 'O''Neil' gives O'Neil.
                    if (pos + 1 < src.size() && src[pos + 1] == QLatin1Char('\'')) {
                        tok.text += QLatin1Char('\'');
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                tok.text += src[pos++];
            }
            tok.kind = Tok::String;
        } else if (c == QLatin1Char('#')) {
            const int end = src.indexOf(QLatin1Char('#'), pos + 1);
            if (end < 0)
                fail(QStringLiteral("日期缺少结束的 #"));
            tok.text = src.mid(pos + 1, end - pos - 1);
            tok.kind = Tok::Date;
            pos = end + 1;
        } else if (c == QLatin1Char('[')) {
            const int end = src.indexOf(QLatin1Char(']'), pos + 1);
            if (end < 0)
                fail(QStringLiteral("字段名缺少结束的 ]"));
            tok.text = src.mid(pos + 1, end - pos - 1);
            tok.kind = Tok::Field;
            pos = end + 1;
        } else if (c == QLatin1Char('=') || c == QLatin1Char('<') || c == QLatin1Char('>')) {
            tok.kind = Tok::Op;
            tok.text = c;
            ++pos;
            // Takes two characters where they form an operator: "<" can go on with "=" or ">", and
            // ">" with "=". "=" stands alone, so "=<" becomes two tokens and is refused for want
            // of a value.
            if (pos < src.size() && c != QLatin1Char('=')
                && (src[pos] == QLatin1Char('=') || (c == QLatin1Char('<') && src[pos] == QLatin1Char('>')))) {
                tok.text += src[pos];
                ++pos;
            }
        } else if (c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('+') || c == QLatin1Char('.')) {
            // Collects characters loosely and leaves the check to compareNode(). A sign belongs to
            // the number only in front or right after e: "1e-5" is one token, while "3-2" gives 3
            // and -2.
            const int begin = pos++;
            while (pos < src.size()
                   && (src[pos].isDigit() || src[pos] == QLatin1Char('.') || src[pos] == QLatin1Char('e')
                       || src[pos] == QLatin1Char('E')
                       || ((src[pos] == QLatin1Char('-') || src[pos] == QLatin1Char('+'))
                           && (src[pos - 1] == QLatin1Char('e') || src[pos - 1] == QLatin1Char('E')))))
                ++pos;
            tok.text = src.mid(begin, pos - begin);
            tok.kind = Tok::Number;
        } else if (isIdentStart(c)) {
            const int begin = pos++;
            while (pos < src.size() && isIdentPart(src[pos]))
                ++pos;
            tok.text = src.mid(begin, pos - begin);
            tok.kind = Tok::Ident;
        } else {
            fail(QStringLiteral("第 %2 个字符“%1”不合语法").arg(c).arg(pos + 1));
        }
    }

    bool keyword(const char *word) const
    {
        return tok.kind == Tok::Ident && tok.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }

    int add(Node n)
    {
        // n conditions joined by and/or take 2n - 1 nodes: 256 of them need 511, and 257 would
        // need 513. The message therefore names half the limit.
        if (nodes.size() >= kMaxNodes)
            fail(QStringLiteral("条件超过 %1 个").arg(kMaxNodes / 2));
        nodes.push_back(std::move(n));
        return int(nodes.size()) - 1;
    }

    int parseOr()
    {
        int left = parseAnd();
        while (keyword("or")) {
            advance();
            Node n;
            n.kind = Kind::Or;
            n.left = left;
            // parseAnd() takes in all that "and" joins, so "a=1 or b=2 and c=3" puts the last two
            // conditions under one And on the right. Repeated "or" groups from the left.
            n.right = parseAnd();
            left = add(std::move(n));
        }
        return left;
    }

    int parseAnd()
    {
        int left = parsePrimary();
        while (keyword("and")) {
            advance();
            Node n;
            n.kind = Kind::And;
            n.left = left;
            n.right = parsePrimary();
            left = add(std::move(n));
        }
        return left;
    }

    int parsePrimary()
    {
        if (tok.kind == Tok::LParen) {
            // Counts the parentheses open at this point, not all that were read: in "(a=1) or
            // (b=2)" the depth never exceeds 1.
            if (++depth > kMaxDepth)
                fail(QStringLiteral("括号嵌套超过 %1 层").arg(kMaxDepth));
            advance();
            const int inner = parseOr();
            if (tok.kind != Tok::RParen)
                fail(QStringLiteral("第 %1 个字符处缺少“)”").arg(tok.pos + 1));
            advance();
            --depth;
            return inner;
        }
        if (tok.kind != Tok::Ident && tok.kind != Tok::Field)
            fail(QStringLiteral("第 %1 个字符处缺少字段名").arg(tok.pos + 1));
        const QString name = tok.text;
        // An unknown field fails here, even when there is no row to test.
        const int field = store.fieldIndex(name);
        if (field < 0)
            fail(QStringLiteral("字段“%1”不存在").arg(name.size() <= 32 ? name : name.left(32) + QStringLiteral("…")));
        advance();
        if (keyword("like")) {
            advance();
            return parseLike(field);
        }
        if (tok.kind != Tok::Op)
            fail(QStringLiteral("“%1”之后缺少比较运算符").arg(name));
        Op op = Op::Eq;
        if (tok.text == QLatin1String("=")) op = Op::Eq;
        else if (tok.text == QLatin1String("<>")) op = Op::Ne;
        else if (tok.text == QLatin1String("<")) op = Op::Lt;
        else if (tok.text == QLatin1String(">")) op = Op::Gt;
        else if (tok.text == QLatin1String("<=")) op = Op::Le;
        else if (tok.text == QLatin1String(">=")) op = Op::Ge;
        else fail(QStringLiteral("未知的比较运算符“%1”").arg(tok.text));
        advance();
        // Copied because advance() replaces tok. The keyword tests below look at tok itself, so
        // they have to come before that advance().
        const Token value = tok;
        if (value.kind != Tok::String && value.kind != Tok::Number && value.kind != Tok::Date
            && !(value.kind == Tok::Ident
                 && (keyword("null") || keyword("true") || keyword("false"))))
            fail(QStringLiteral("第 %1 个字符处缺少值").arg(value.pos + 1));
        advance();
        return compareNode(field, op, value);
    }

    int parseLike(int field)
    {
        if (tok.kind != Tok::String)
            fail(QStringLiteral("LIKE 需要带引号的模式"));
        QString p = tok.text;
        advance();
        Node n;
        n.kind = Kind::Like;
        n.field = field;
        // A wildcard character in brackets stands for itself: "[%]", "[*]", and "[[]" for "[".
        auto wild = [](QChar c) { return c == QLatin1Char('%') || c == QLatin1Char('*'); };
        QString literal;
        bool head = false;
        bool tail = false;
        // Splits the pattern into literal text and wildcards at the ends. "[%]5%" puts the
        // bracketed "%" into literal and skips to "5"; the last "%" sets tail, so the result is
        // Starts with "%5". "a%b" is refused.
        for (qsizetype i = 0; i < p.size(); ++i) {
            const QChar c = p.at(i);
            if (c == QLatin1Char('[') && i + 2 < p.size() && p.at(i + 2) == QLatin1Char(']')
                && (wild(p.at(i + 1)) || p.at(i + 1) == QLatin1Char('['))) {
                literal += p.at(i + 1);
                i += 2;
            } else if (wild(c) && i == 0) {
                // A pattern of one wildcard ends up here and not in the next branch, which makes
                // it Ends with an empty text.
                head = true;
            } else if (wild(c) && i == p.size() - 1) {
                tail = true;
            } else if (wild(c)) {
                fail(QStringLiteral("LIKE 的通配符只能在开头或末尾"));
            } else {
                literal += c;
            }
        }
        n.like = head && tail ? Like::Contains : head ? Like::Ends : tail ? Like::Starts : Like::Equal;
        // Folded once here, as the cells are matched by textfold against folded text.
        n.text = textfold::folded(toU16(literal));
        return add(std::move(n));
    }

    // Brings the value into the form eval() compares for this column. The branches follow the same
    // order as there: Variant, text, then everything held as a number. A value that cannot be
    // converted fails the whole filter.
    int compareNode(int field, Op op, const Token &value)
    {
        Node n;
        n.field = field;
        n.op = op;
        const Column &col = store.columns[std::size_t(field)];
        const QString fieldName = store.fields[std::size_t(field)].name;
        // Only the bare word counts; a quoted 'null' is ordinary text. The test for Null needs
        // node kinds of its own because a Null cell fails every Compare.
        if (value.kind == Tok::Ident && value.text.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0) {
            if (op != Op::Eq && op != Op::Ne)
                fail(QStringLiteral("Null 只能用 = 或 <> 比较"));
            n.kind = op == Op::Eq ? Kind::IsNull : Kind::NotNull;
            return add(std::move(n));
        }
        n.kind = Kind::Compare;
        // Throws by way of fail(), so the code behind a call, such as the reading of *d, runs only
        // with a good value.
        auto mismatch = [&] {
            fail(QStringLiteral("“%1”不符合字段“%2”的类型").arg(value.text, fieldName));
        };
        if (col.isVariant()) {
            // Kept beside var for cells of a different kind, which compareVariant() compares as
            // text.
            n.text = textfold::folded(toU16(value.text));
            if (value.kind == Tok::String) {
                n.var = Variant(value.text);
            } else if (value.kind == Tok::Date) {
                const auto d = parseFilterDate(value.text);
                if (!d)
                    mismatch();
                n.var = Variant::oleDate(*d);
            } else if (value.kind == Tok::Ident) {
                n.var = Variant(value.text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
            } else {
                bool ok = false;
                const double d = Variant(value.text).toDouble(&ok);
                if (!ok)
                    mismatch();
                n.var = Variant(d);
            }
            return add(std::move(n));
        }
        if (col.isText()) {
            // Numbers and words are compared as written, so 007 looks for the text "007". A date
            // is first given the text form that Variant uses for dates.
            QString t = value.text;
            if (value.kind == Tok::Date) {
                const auto d = parseFilterDate(value.text);
                if (!d)
                    mismatch();
                t = Variant::oleDate(*d).toString();
            }
            n.text = textfold::folded(toU16(t));
            return add(std::move(n));
        }
        // Numbers, Booleans and dates: the value as a number (OLE days for dates).
        double d = 0;
        std::int64_t unscaled = 0;
        int scale = 0;
        bool exact = false;
        if (value.kind == Tok::Date) {
            const auto od = parseFilterDate(value.text);
            if (!od)
                mismatch();
            d = *od;
        } else if (value.kind == Tok::Ident) {
            // The words are the whole numbers 1 and 0, as Boolean columns store them. In a Decimal
            // column of scale 2, true is rescaled to 100 below.
            d = value.text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ? 1 : 0;
            unscaled = std::int64_t(d);
            exact = true;
        } else if (col.usesReals() && col.type != FieldType::Float) {
            // Date columns: quoted text is read as a date, a bare number as OLE days. A text that
            // is no date throws, and the caught error is reported as a mismatch of this filter.
            bool ok = false;
            if (value.kind == Tok::String) {
                try {
                    d = Variant(value.text).toOleDate();
                    ok = true;
                } catch (const DataError &) {
                }
            } else {
                d = Variant(value.text).toDouble(&ok);
            }
            if (!ok)
                mismatch();
        } else {
            // latin has to live as long as sv, which points into it. The value is read twice: as
            // an unscaled integer with its scale for exact tests, and as a double for Float
            // columns and values finer than the column.
            const QByteArray latin = value.text.trimmed().toLatin1();
            const std::string_view sv(latin.constData(), std::size_t(latin.size()));
            exact = numtext::parseDecimalNatural(sv, &unscaled, &scale);
            const auto pd = numtext::parseDouble(sv);
            if (!pd) {
                // Not a number: a Boolean column still takes the quoted words 'true' and 'false'.
                if (value.kind == Tok::String && col.type == FieldType::Boolean
                    && (value.text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
                        || value.text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)) {
                    d = value.text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ? 1 : 0;
                    unscaled = std::int64_t(d);
                    scale = 0;
                    exact = true;
                } else {
                    mismatch();
                }
            } else {
                d = *pd;
            }
        }
        n.d = d;
        // Comparing integers avoids rounding. 1.5 is 15 at scale 1 and becomes 150 for a column of
        // scale 2, the form in which its cells are stored. 2.5 against an Integer column has scale
        // 1 over a target of 0, so exactInt stays false and eval() compares doubles.
        if (exact && col.usesInts()) {
            // Exact when the value has no more digits after the point than the column.
            const int target = col.type == FieldType::Decimal ? col.scale : 0;
            std::int64_t v = 0;
            if (scale <= target && numtext::rescale(unscaled, scale, target, &v)) {
                n.exactInt = true;
                n.i = v;
            }
        }
        return add(std::move(n));
    }
};

// Constructor and destructor are defined here because the node vector needs the complete Node.
FilterExpr::FilterExpr() : m_nodes(std::make_unique<std::vector<Node>>()) {}
FilterExpr::~FilterExpr() = default;

std::unique_ptr<FilterExpr> FilterExpr::parse(const QString &text, const Store &store)
{
    std::unique_ptr<FilterExpr> expr(new FilterExpr);
    Parser p{text, store, *expr->m_nodes, 0, Token{}};
    // Loads the first token, which parseOr() expects to find in tok.
    p.advance();
    expr->m_root = p.parseOr();
    // Anything left behind a whole condition is an error, such as a second condition without
    // and/or. An empty text has failed before this, for want of a field name.
    if (p.tok.kind != Tok::End)
        p.fail(QStringLiteral("第 %2 个字符“%1”不合语法").arg(p.tok.text).arg(p.tok.pos + 1));
    return expr;
}

// The store must have the same fields, types and scales as the one given to parse(), since the
// nodes keep field indexes and values scaled for their columns. The row must exist.
bool FilterExpr::matches(const Store &store, int row) const { return eval(store, m_root, row); }

int FilterExpr::compareVariant(const Variant &cell, const Node &n)
{
    const bool cellNumber = cell.isNumeric();
    const bool litNumber = n.var.isNumeric();
    // Two numbers count as the same kind whatever their types, so an integer cell is compared by
    // value with the double made from the filter.
    if (cell.type() == n.var.type() || (cellNumber && litNumber))
        return Variant::compare(cell, n.var, true);
    // Mixed kinds (a number cell against a quoted text, say): compare the texts.
    const QString text = cell.isArray() ? QString() : cell.toString();
    return textfold::compare(toU16(text), n.text);
}

bool FilterExpr::eval(const Store &store, int index, int row) const
{
    const Node &n = (*m_nodes)[std::size_t(index)];
    switch (n.kind) {
    // The right side is tested only when the left has not decided the result. The depth of this
    // recursion is bounded by the parser's node limit.
    case Kind::And: return eval(store, n.left, row) && eval(store, n.right, row);
    case Kind::Or: return eval(store, n.left, row) || eval(store, n.right, row);
    case Kind::IsNull: return store.columns[std::size_t(n.field)].isNull(row);
    case Kind::NotNull: return !store.columns[std::size_t(n.field)].isNull(row);
    case Kind::Like: {
        const Column &col = store.columns[std::size_t(n.field)];
        if (col.isNull(row))
            return false;
        // Owns the characters that t views when the cell is not text, so it has to outlive t.
        std::u16string other;
        std::u16string_view t;
        if (col.isText()) {
            t = col.text(row);
        } else {
            const Variant cell = col.value(row);
            other = cell.isArray() ? std::u16string() : toU16(cell.toString());
            t = other;
        }
        switch (n.like) {
        // A prefix as long as the cell is the whole cell, so the length test turns startsWith()
        // into equality.
        case Like::Equal: return t.size() == n.text.size() && textfold::startsWith(t, n.text);
        case Like::Starts: return textfold::startsWith(t, n.text);
        case Like::Ends: return textfold::endsWith(t, n.text);
        case Like::Contains: return textfold::contains(t, n.text);
        }
        return false;
    }
    case Kind::Compare: {
        const Column &col = store.columns[std::size_t(n.field)];
        // Null meets no comparison, not even <>: "name <> 'x'" leaves out rows without a name, and
        // adding "or name = null" brings them in.
        if (col.isNull(row))
            return false;
        const auto r = std::size_t(row);
        if (col.isVariant())
            return test(n.op, compareVariant(col.variants[r], n));
        if (col.isText())
            return test(n.op, textfold::compare(col.text(row), n.text));
        if (col.usesReals())
            return test(n.op, sign(col.reals[r], n.d));
        if (n.exactInt)
            return test(n.op, sign(col.ints[r], n.i));
        // Undoes the scale: a cell stored as 1234 at scale 2 is compared as 12.34. Integer, BigInt
        // and Boolean columns have scale 0 and so are divided by 1.
        const double cell = double(col.ints[r]) / double(numtext::pow10(col.scale));
        return test(n.op, sign(cell, n.d));
    }
    }
    return false;
}

} // namespace data::detail
