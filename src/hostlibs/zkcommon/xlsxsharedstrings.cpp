/*
 * Builds the shared string table while its XML is scanned. The text of an item gathers as UTF-8
 * over its runs and is decoded when the item ends; its place in the vector is the index by which
 * cells refer to it. Memory is charged to the caller's budget before the vector grows, so an
 * oversized table stops the parse early.
 */
#include "xlsxsharedstrings.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "texts.h"
#include "xmlscanner.h"

namespace zkcommon {

namespace {

class SharedStringsHandler final : public XmlStream::Handler
{
public:
    SharedStringsHandler(TextBudget &budget) : m_budget(budget) {}

    std::vector<QString> strings;

    void startElement(const char *name, const char **) override
    {
        if (std::strcmp(name, "si") == 0) {
            m_inItem = true;
            // Cleared for each item and not for each run, so runs "ab" and "cd" of one item give
            // "abcd".
            m_text.clear();
        } else if (std::strcmp(name, "rPh") == 0) {
            ++m_phonetic;
        } else if (std::strcmp(name, "t") == 0 && m_inItem && m_phonetic == 0) {
            m_collect = true;
        }
    }

    void endElement(const char *name) override
    {
        if (std::strcmp(name, "t") == 0) {
            m_collect = false;
        } else if (std::strcmp(name, "rPh") == 0) {
            if (m_phonetic > 0)
                --m_phonetic;
        } else if (std::strcmp(name, "si") == 0 && m_inItem) {
            m_inItem = false;
            QString text = decodeXlsxText(m_text);
            // The vector's places count as they are made: it grows by more than one at a time.
            const std::size_t places = strings.capacity();
            // With 4 of 4 places filled, grown is 8 and four more places are charged; with 5 of 8
            // filled, only the text's own block is.
            const bool grows = strings.size() == places;
            const std::size_t grown = grows ? std::max<std::size_t>(1, 2 * places) : places;
            if (!m_budget.takeBytes(qint64((grown - places) * sizeof(QString))) || !m_budget.takeBlock(text)) {
                control->fail(QStringLiteral("工作簿的文字内容过大，无法读取"));
                return;
            }
            // Reserving here makes the vector grow by what was just charged, not by the library's
            // own growth factor.
            if (grows)
                strings.reserve(grown);
            // An empty item is stored too; leaving it out would shift the index of those after it.
            strings.push_back(std::move(text));
        }
    }

    void characters(const char *data, int length) override
    {
        if (!m_collect)
            return;
        if (!appendCellText(m_text, data, length))
            control->fail(QStringLiteral("工作簿中有过长的单元格文字，无法读取"));
    }

private:
    TextBudget &m_budget;
    std::string m_text;
    bool m_inItem = false;
    bool m_collect = false;
    int m_phonetic = 0;
};

} // namespace

std::optional<std::vector<QString>> readSharedStrings(ZipArchive &archive, const QString &part,
                                                      TextBudget &budget, QString *error, XmlReading reading)
{
    SharedStringsHandler handler(budget);
    if (!parseXmlEntry(archive, part, handler, error, reading))
        return std::nullopt;
    // The move is needed: a member of a local object would otherwise be copied, the whole table
    // with it.
    return std::move(handler.strings);
}

} // namespace zkcommon
