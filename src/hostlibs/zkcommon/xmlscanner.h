#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <QString>

#include "xmlstream.h"

namespace zkcommon {

class ZipArchive;

// A streaming scanner of one zip entry for the plain XML that worksheets and shared strings
// are made of: elements, attributes in either quote, the five named entities and character
// references, comments, processing instructions and CDATA sections. It checks what a parser
// must (names matched in pairs, one root, no stray text), hands the same events as XmlStream
// (element names without their prefix, attribute names as written) and holds no more than
// one chunk and the longest tag. A 65,534-row sheet reads in half the time it takes through
// expat, inflate and cells included: it does less. A part in another encoding than UTF-8 is
// left to XmlStream; a document type declaration is refused.
class XmlScanner final : public XmlControl
{
public:
    enum class Result { Done, Failed, OtherEncoding };

    explicit XmlScanner(XmlStream::Handler &handler);

    // OtherEncoding, with nothing handed to the handler, when the part declares or starts
    // with another encoding.
    Result parseEntry(ZipArchive &archive, const QString &name, QString *error);

    void finish() override;
    void fail(const QString &error) override;

private:
    bool fill();                  // more of the entry behind what is left; false at its end
    bool scan();                  // every complete item in the buffer; false when stopped
    bool element(char *begin, char *end);
    bool text(char *begin, char *end);
    bool damaged(const char *what);
    bool checkEncoding();
    int lineAt(const char *position) const;

    XmlStream::Handler &m_handler;
    class ZipEntry *m_entry = nullptr;
    QString m_name;
    std::vector<char> m_buffer;
    std::size_t m_begin = 0;      // first byte not yet scanned
    std::size_t m_end = 0;        // end of the bytes read
    bool m_atEnd = false;
    bool m_stopped = false;
    bool m_failed = false;
    bool m_rootSeen = false;
    QString m_error;
    int m_linesRead = 0;          // line breaks in the bytes read so far
    std::string m_open;           // the names of the open elements, each followed by '\0'
    std::vector<std::size_t> m_openAt;
    std::vector<const char *> m_attributes;
};

enum class XmlReading { Scanner, Expat };

// Parses the entry with the scanner, or with expat when the part is in another encoding or
// when asked (the tests read every form both ways). False with *error set as the parse's.
bool parseXmlEntry(ZipArchive &archive, const QString &name, XmlStream::Handler &handler, QString *error,
                   XmlReading reading = XmlReading::Scanner);

} // namespace zkcommon
