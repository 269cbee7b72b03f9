#pragma once

#include <memory>

#include <QString>

#include <expat.h>

namespace zkcommon {

class ZipArchive;

// How a handler stops the parse that feeds it.
class XmlControl
{
public:
    virtual ~XmlControl() = default;
    virtual void finish() = 0;                      // stop early: the handler has what it needs
    virtual void fail(const QString &error) = 0;    // stop with an error for the caller
};

// A streaming XML parse of one zip entry through expat, in chunks, with the parser's own memory
// capped (a single giant token cannot make it grow without bound) and document type
// declarations refused (no entity expansion). Element names reach the handlers without their
// namespace prefix.
class XmlStream final : public XmlControl
{
public:
    class Handler
    {
    public:
        virtual ~Handler() = default;
        virtual void startElement(const char *name, const char **attributes) = 0;
        virtual void endElement(const char *name) = 0;
        virtual void characters(const char *data, int length) = 0;

        XmlControl *control = nullptr;   // the parse feeding the handler, set by it
    };

    explicit XmlStream(Handler &handler);
    ~XmlStream();
    XmlStream(const XmlStream &) = delete;
    XmlStream &operator=(const XmlStream &) = delete;

    // Parses the entry to its end or until a handler calls finish() or fail(). False with
    // *error set on malformed XML, a damaged entry, or fail().
    bool parseEntry(ZipArchive &archive, const QString &name, QString *error);

    void finish() override;
    void fail(const QString &error) override;

    // The attribute's value by local name, nullptr when absent.
    static const char *attribute(const char **attributes, const char *localName);
    static const char *localName(const char *name);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace zkcommon
