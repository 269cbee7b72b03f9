/*
 * Streams one zip entry through expat and passes elements and text to a handler, with expat's
 * allocations held under a per-thread cap. The constructor ties the static callbacks to the
 * private state and sets the handler's control pointer. parseEntry then reads chunks straight into
 * expat's buffer, and the handler is called from inside XML_ParseBuffer. finish() and fail() leave
 * flags behind that parseEntry reads once expat returns.
 */
#include "xmlstream.h"

#include <cstdlib>
#include <cstring>

#include "ziparchive.h"

namespace zkcommon {

namespace {

// Bytes expat may hold at once, per thread. Normal sheets need well under a megabyte.
constexpr std::size_t kParserMemoryLimit = 32u * 1024 * 1024;
// Bytes handed out on this thread, headers not counted. A parser must be created, used and freed
// on one thread for the count to stay right.
thread_local std::size_t t_parserMemory = 0;

// Each block carries its size in front so that realloc and free can keep the count.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void *boundedMalloc(std::size_t size)
{
    // The first test keeps the sum from wrapping on a huge size. With 20 MiB in use, a request for
    // 12 MiB passes and one byte more is refused.
    if (size > kParserMemoryLimit || t_parserMemory + size > kParserMemoryLimit)
        return nullptr;
    auto *block = static_cast<unsigned char *>(std::malloc(size + kHeader));
    if (!block)
        return nullptr;
    std::memcpy(block, &size, sizeof size);
    t_parserMemory += size;
    return block + kHeader;
}

void boundedFree(void *ptr)
{
    if (!ptr)
        return;
    auto *block = static_cast<unsigned char *>(ptr) - kHeader;
    std::size_t size;
    std::memcpy(&size, block, sizeof size);
    t_parserMemory -= size;
    std::free(block);
}

void *boundedRealloc(void *ptr, std::size_t size)
{
    if (!ptr)
        return boundedMalloc(size);
    auto *block = static_cast<unsigned char *>(ptr) - kHeader;
    std::size_t old;
    std::memcpy(&old, block, sizeof old);
    // Growth alone is held against the cap, so shrinking passes. With 30 MiB in use, growing a
    // block from 4 to 8 MiB would make 34 and is refused; the old block stays valid and counted.
    if (size > old && (size > kParserMemoryLimit || t_parserMemory + (size - old) > kParserMemoryLimit))
        return nullptr;
    auto *grown = static_cast<unsigned char *>(std::realloc(block, size + kHeader));
    if (!grown)
        return nullptr;
    std::memcpy(grown, &size, sizeof size);
    t_parserMemory = t_parserMemory - old + size;
    return grown + kHeader;
}

const XML_Memory_Handling_Suite kBoundedMemory = {boundedMalloc, boundedRealloc, boundedFree};

} // namespace

struct XmlStream::Private
{
    Handler &handler;
    XML_Parser parser = nullptr;
    bool finished = false;
    bool failed = false;
    QString error;

    explicit Private(Handler &h) : handler(h) {}

    static void XMLCALL onStart(void *user, const XML_Char *name, const XML_Char **attributes)
    {
        auto *p = static_cast<Private *>(user);
        p->handler.startElement(localName(name), attributes);
    }
    static void XMLCALL onEnd(void *user, const XML_Char *name)
    {
        auto *p = static_cast<Private *>(user);
        p->handler.endElement(localName(name));
    }
    static void XMLCALL onCharacters(void *user, const XML_Char *data, int length)
    {
        static_cast<Private *>(user)->handler.characters(data, length);
    }
    static void XMLCALL onDoctype(void *user, const XML_Char *, const XML_Char *, const XML_Char *, int)
    {
        auto *p = static_cast<Private *>(user);
        p->failed = true;
        p->error = QStringLiteral("工作簿已损坏（部件含有文档类型声明）");
        XML_StopParser(p->parser, XML_FALSE);
    }
};

XmlStream::XmlStream(Handler &handler) : d(std::make_unique<Private>(handler))
{
    handler.control = this;
    // A failed creation leaves the parser null, which parseEntry reports before it opens the
    // entry.
    d->parser = XML_ParserCreate_MM(nullptr, &kBoundedMemory, nullptr);
    if (d->parser) {
        XML_SetUserData(d->parser, d.get());
        XML_SetElementHandler(d->parser, &Private::onStart, &Private::onEnd);
        XML_SetCharacterDataHandler(d->parser, &Private::onCharacters);
        XML_SetStartDoctypeDeclHandler(d->parser, &Private::onDoctype);
    }
}

XmlStream::~XmlStream()
{
    if (d->parser)
        XML_ParserFree(d->parser);
}

void XmlStream::finish()
{
    if (d->finished || d->failed)
        return;
    d->finished = true;
    XML_StopParser(d->parser, XML_FALSE);
}

void XmlStream::fail(const QString &error)
{
    if (d->failed)
        return;
    // An error raised after finish() still wins, because parseEntry tests failed before finished.
    // Of several errors the first is kept.
    d->failed = true;
    d->error = error;
    XML_StopParser(d->parser, XML_FALSE);
}

bool XmlStream::parseEntry(ZipArchive &archive, const QString &name, QString *error)
{
    auto report = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (!d->parser)
        return report(QStringLiteral("内存不足，无法读取工作簿"));
    auto entry = archive.open(name, error);
    if (!entry)
        return false;

    constexpr int chunk = 256 * 1024;
    for (;;) {
        void *buffer = XML_GetBuffer(d->parser, chunk);
        // The buffer comes out of the capped memory, so a token that never ends runs into this
        // null.
        if (!buffer)
            return report(QStringLiteral("工作簿部件 %1 过大或已损坏，无法读取").arg(name));
        const qint64 n = entry->read(static_cast<char *>(buffer), chunk);
        if (n < 0)
            return report(entry->errorString());
        // An empty read marks the final call, which lets expat report elements still open at the
        // end.
        const XML_Status status = XML_ParseBuffer(d->parser, int(n), n == 0);
        // The flags come before the status: a stopped parse also returns an error status, and an
        // early finish() would otherwise be reported as damage.
        if (d->failed)
            return report(d->error);
        if (d->finished)
            return true;
        if (status != XML_STATUS_OK) {
            const XML_Error code = XML_GetErrorCode(d->parser);
            if (code == XML_ERROR_NO_MEMORY)
                return report(QStringLiteral("工作簿部件 %1 过大或已损坏，无法读取").arg(name));
            return report(QStringLiteral("工作簿已损坏（%1 第 %2 行：%3）")
                              .arg(name)
                              .arg(XML_GetCurrentLineNumber(d->parser))
                              .arg(QString::fromUtf8(XML_ErrorString(code))));
        }
        if (n == 0)
            return true;
    }
}

const char *XmlStream::attribute(const char **attributes, const char *local)
{
    // Names and values alternate up to a null name. The first local match is returned, so asking
    // for "id" also finds "r:id".
    for (int i = 0; attributes[i]; i += 2) {
        if (std::strcmp(localName(attributes[i]), local) == 0)
            return attributes[i + 1];
    }
    return nullptr;
}

const char *XmlStream::localName(const char *name)
{
    // The result points into the given name and lives as long as it does: "x:row" gives "row".
    const char *colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

} // namespace zkcommon
