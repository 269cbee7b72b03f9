/*
 * Parses a request's parameter text with expat as a stream. ParamDoc::parse() ties a Reader to the
 * parser; each start tag calls Reader::start(), which counts depth and nodes, checks the bounds,
 * and stores the attributes of the root and of its Item children. A refusal goes through stop(),
 * which keeps the message and halts expat. The resulting Attributes hold UTF-8 bytes, and value()
 * makes a QString of the one asked for.
 */
#include "paramdoc.h"

#include <cstring>
#include <strings.h>

#include <expat.h>

namespace divrin::server {

namespace {

// What went wrong, in the operator's language.
QString parseProblem(XML_Error code)
{
    switch (code) {
    case XML_ERROR_NO_MEMORY: return QStringLiteral("内存不足");
    case XML_ERROR_NO_ELEMENTS: return QStringLiteral("没有根元素");
    case XML_ERROR_SYNTAX: return QStringLiteral("没有根元素");
    case XML_ERROR_INVALID_TOKEN: return QStringLiteral("无法识别的标记");
    case XML_ERROR_UNCLOSED_TOKEN: return QStringLiteral("标记未结束");
    case XML_ERROR_PARTIAL_CHAR: return QStringLiteral("字符不完整");
    case XML_ERROR_TAG_MISMATCH: return QStringLiteral("开始标记与结束标记不匹配");
    case XML_ERROR_DUPLICATE_ATTRIBUTE: return QStringLiteral("属性重复");
    case XML_ERROR_JUNK_AFTER_DOC_ELEMENT: return QStringLiteral("根元素之后有多余的内容");
    case XML_ERROR_UNDEFINED_ENTITY: return QStringLiteral("未定义的实体");
    case XML_ERROR_BAD_CHAR_REF: return QStringLiteral("字符引用无效");
    case XML_ERROR_UNCLOSED_CDATA_SECTION: return QStringLiteral("CDATA段有误");
    case XML_ERROR_MISPLACED_XML_PI:
    case XML_ERROR_XML_DECL: return QStringLiteral("声明或处理指令有误");
    case XML_ERROR_UNKNOWN_ENCODING:
    case XML_ERROR_INCORRECT_ENCODING: return QStringLiteral("编码有误");
    default: return QStringLiteral("格式错误");
    }
}

// An empty text is blank as well; these four bytes are the white space XML knows.
bool isBlank(const QByteArray &text)
{
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    }
    return true;
}

// One parse: the document as it is read, and the first bound it went past.
struct Reader
{
    XML_Parser parser = nullptr;
    ParamDoc doc;
    int depth = 0;
    std::size_t nodes = 0;
    QString refusal;   // set when the reader stopped the parse itself

    void stop(QString text)
    {
        // expat may still make a callback after a stop, so a later refusal must not replace the
        // first.
        if (refusal.isEmpty())
            refusal = std::move(text);
        XML_StopParser(parser, XML_FALSE);
    }

    // The few names an import repeats on every item are kept once and shared.
    std::vector<QByteArray> names;

    // A linear search is enough, as attributesOf() lets the list grow to 64 names at most. The
    // reference lasts only until the next emplace_back(), so the caller copies it at once; the
    // copy shares the bytes.
    const QByteArray &nameOf(const char *name)
    {
        for (const QByteArray &known : names) {
            if (known == name)
                return known;
        }
        names.emplace_back(name);
        return names.back();
    }

    Attributes attributesOf(const XML_Char **atts)
    {
        Attributes a;
        // atts alternates names and values and ends with a null pointer, hence the step of two.
        // Once 64 names are held the list is no longer consulted and each name gets its own copy,
        // so a text full of different names cannot make the search grow.
        for (const XML_Char **at = atts; *at; at += 2)
            a.entries.emplace_back(names.size() < 64 ? nameOf(at[0]) : QByteArray(at[0]), QByteArray(at[1]));
        return a;
    }

    // Names are read without regard to case: "zqdm" and "ZQDM" in one element would be two
    // values of one field, of which some reader might take the other. The second such name.
    static const XML_Char *sameNameTwice(const XML_Char **atts)
    {
        // Each pair is compared, which stays cheap because start() checks kMaxAttributes first: 32
        // attributes take at most 496 comparisons.
        for (const XML_Char **at = atts; *at; at += 2) {
            for (const XML_Char **other = atts; other != at; other += 2) {
                if (strcasecmp(*at, *other) == 0)
                    return *at;
            }
        }
        return nullptr;
    }

    // The attributes of an element that is read, unless a name comes twice.
    bool readAttributes(const XML_Char **atts, Attributes *out)
    {
        if (const XML_Char *twice = sameNameTwice(atts)) {
            stop(QStringLiteral("参数的属性“%1”重复（不分大小写）").arg(shownValue(QString::fromUtf8(twice))));
            return false;
        }
        *out = attributesOf(atts);
        return true;
    }

    void start(const XML_Char *name, const XML_Char **atts)
    {
        std::size_t count = 0;
        for (const XML_Char **at = atts; *at; at += 2)
            ++count;
        // An element costs one node plus one for each attribute, so an Item with two attributes
        // adds 3. Elements that are not stored count too.
        nodes += 1 + count;
        // The end handler takes this back, so depth is 1 at the root and 2 at its children.
        if (++depth > ParamDoc::kMaxDepth)
            return stop(QStringLiteral("参数的元素嵌套超过%1层").arg(ParamDoc::kMaxDepth));
        if (count > ParamDoc::kMaxAttributes)
            return stop(QStringLiteral("参数的一个元素有%1个以上的属性").arg(ParamDoc::kMaxAttributes));
        if (nodes > ParamDoc::kMaxNodes)
            return stop(QStringLiteral("参数过大：元素和属性超过%1个").arg(ParamDoc::kMaxNodes));
        if (depth == 1) {
            if (std::strcmp(name, "Param") != 0 && std::strcmp(name, "Params") != 0) {
                return stop(QStringLiteral("参数的根元素应为Param或Params，而不是“%1”")
                                .arg(shownValue(QString::fromUtf8(name))));
            }
            readAttributes(atts, &doc.root);
        } else if (depth == 2 && std::strcmp(name, "Item") == 0) {
            // Checked before the push, so 65535 items pass and the next one is refused.
            if (doc.items.size() >= ParamDoc::kMaxItems)
                return stop(QStringLiteral("一次最多导入%1条记录，请分批导入").arg(ParamDoc::kMaxItems));
            Attributes item;
            if (readAttributes(atts, &item))
                doc.items.push_back(std::move(item));
        }
    }
};

} // namespace

QString shownValue(const QString &text)
{
    constexpr qsizetype kShown = 32;
    return text.size() <= kShown ? text : text.left(kShown) + QStringLiteral("…");
}

std::optional<QString> Attributes::value(const char *name) const
{
    // At most one entry matches in a parsed document, since readAttributes() refuses a name that
    // comes twice.
    for (const auto &entry : entries) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(entry.second);
    }
    return std::nullopt;
}

std::optional<ParamDoc> ParamDoc::parse(const QByteArray &utf8, QString *error)
{
    if (isBlank(utf8))
        return ParamDoc();
    Reader reader;
    // The wire is UTF-8 whatever a declaration in the text says.
    reader.parser = XML_ParserCreate("UTF-8");
    if (!reader.parser) {
        *error = QStringLiteral("参数不是有效的XML：内存不足");
        return std::nullopt;
    }
    // expat takes plain C function pointers, so the lambdas capture nothing and get the Reader as
    // user data; it must stay in place until XML_Parse() returns.
    XML_SetUserData(reader.parser, &reader);
    XML_SetStartElementHandler(reader.parser, [](void *data, const XML_Char *name, const XML_Char **atts) {
        static_cast<Reader *>(data)->start(name, atts);
    });
    XML_SetEndElementHandler(reader.parser, [](void *data, const XML_Char *) { --static_cast<Reader *>(data)->depth; });
    XML_SetStartDoctypeDeclHandler(reader.parser, [](void *data, const XML_Char *, const XML_Char *, const XML_Char *, int) {
        static_cast<Reader *>(data)->stop(QStringLiteral("参数不是有效的XML：不接受文档类型声明"));
    });
    // The whole text goes in as one final piece, so a root left open is reported as an error here.
    const XML_Status status = XML_Parse(reader.parser, utf8.constData(), int(utf8.size()), XML_TRUE);
    // The code and the offset live in the parser and have to be read before it is freed.
    const XML_Error code = XML_GetErrorCode(reader.parser);
    const XML_Index offset = XML_GetCurrentByteIndex(reader.parser);
    XML_ParserFree(reader.parser);
    // Tested before the status: a stop makes XML_Parse() fail as well, but expat's code then only
    // says that parsing was aborted, which parseProblem() would show as a general format error.
    if (!reader.refusal.isEmpty()) {
        *error = reader.refusal;
        return std::nullopt;
    }
    if (status != XML_STATUS_OK) {
        *error = QStringLiteral("参数不是有效的XML：%1（位置%2）").arg(parseProblem(code)).arg(qlonglong(offset));
        return std::nullopt;
    }
    return std::move(reader.doc);
}

} // namespace divrin::server
