/*
 * Turns the XML of one worksheet into cell calls on a sink while it is scanned. Start tags set a
 * cell's position, type and style, the text callback gathers its raw value, and the cell's end tag
 * converts the value and hands it on. Rows may not go back and columns must rise within a row;
 * scanning ends at the first row past the range or at the end of the cell table. A value that does
 * not fit its type stops the read with a message naming the cell.
 */
#include "xlsxsheet.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include <QDate>
#include <QDateTime>

#include "office/serialdates.h"
#include "texts.h"
#include "workbookquery.h"
#include "xmlscanner.h"

namespace zkcommon {

namespace {

enum class XType { Number, Shared, Inline, FormulaText, Bool, Error, IsoDate };

// A cell without a type attribute holds a number. An unknown type is taken as one too, so a value
// that is no number fails later in endCell.
XType cellTypeOf(const char *t)
{
    if (!t || !*t || std::strcmp(t, "n") == 0)
        return XType::Number;
    if (std::strcmp(t, "s") == 0)
        return XType::Shared;
    if (std::strcmp(t, "inlineStr") == 0)
        return XType::Inline;
    if (std::strcmp(t, "str") == 0)
        return XType::FormulaText;
    if (std::strcmp(t, "b") == 0)
        return XType::Bool;
    if (std::strcmp(t, "e") == 0)
        return XType::Error;
    if (std::strcmp(t, "d") == 0)
        return XType::IsoDate;
    return XType::Number;
}

// XML's blanks, which Excel and LibreOffice ignore around a value.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The whole text must be used up: " 12 " gives 12, while "12a", "+5", an empty text and one beyond
// 64 bits fail. After false the value is not to be used, since "12a" has already stored 12.
bool parseInt(std::string_view text, long long &value)
{
    text = trimmed(text);
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
}

bool parseNumber(std::string_view text, double &value)
{
    text = trimmed(text);
    // std::from_chars takes a minus sign but no plus. It also reads "inf" and "nan", which the
    // isfinite test below turns away.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size() && std::isfinite(value);
}

// "B7" -> column 1 (0-based); the row part is not needed, the row element gives it.
int columnOf(const char *ref)
{
    int col = 0;
    int letters = 0;
    while (isBlank(*ref))
        ++ref;
    for (const char *p = ref; *p; ++p) {
        char c = *p;
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (c < 'A' || c > 'Z')
            break;
        // Three letters reach ZZZ, index 18277, at most, so col cannot overflow; startCell applies
        // the sheet's tighter limit.
        if (++letters > 3)
            return -1;
        // Letters count from 1 to 26 with no zero digit: "AB" gives 1 * 26 + 2 = 28, so index 27.
        col = col * 26 + (c - 'A' + 1);
    }
    return letters == 0 ? -1 : col - 1;
}

// An ISO 8601 duration ("PT36H", "P1DT2H30M", "-PT0.5S") as days; years and months, which
// have no fixed length, only when zero.
std::optional<double> isoDurationToDays(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() != 'P')
        return std::nullopt;
    text.remove_prefix(1);
    double days = 0;
    bool inTime = false;
    bool any = false;
    while (!text.empty()) {
        // The T decides what M means: months before it, minutes after it. P1DT2H30M adds 1 + 2/24
        // + 30/1440, about 1.104 days.
        if (text.front() == 'T' && !inTime) {
            inTime = true;
            text.remove_prefix(1);
            continue;
        }
        double amount = 0;
        const auto r = std::from_chars(text.data(), text.data() + text.size(), amount, std::chars_format::fixed);
        // An amount needs a unit behind it, so "PT36" is refused. The sign belongs in front of the
        // P; from_chars would accept one here, hence the test for a negative amount.
        if (r.ec != std::errc() || r.ptr == text.data() + text.size() || !std::isfinite(amount) || amount < 0)
            return std::nullopt;
        const char unit = *r.ptr;
        text.remove_prefix(std::size_t(r.ptr - text.data()) + 1);
        any = true;
        if (!inTime && (unit == 'Y' || unit == 'M')) {
            if (amount != 0)
                return std::nullopt;
        } else if (!inTime && unit == 'W') {
            days += amount * 7;
        } else if (!inTime && unit == 'D') {
            days += amount;
        } else if (inTime && unit == 'H') {
            days += amount / 24;
        } else if (inTime && unit == 'M') {
            days += amount / 1440;
        } else if (inTime && unit == 'S') {
            days += amount / 86400;
        } else {
            return std::nullopt;
        }
    }
    // Refuses "P" and "PT", which name no amount at all.
    if (!any || !std::isfinite(days))
        return std::nullopt;
    return negative ? -days : days;
}

std::optional<double> isoToOleDate(std::string_view utf8)
{
    utf8 = trimmed(utf8);
    if (!utf8.empty() && (utf8.front() == 'P' || utf8.starts_with("-P")))
        return isoDurationToDays(utf8);
    // Day 0 of the OLE dates. An ISO date names its calendar day itself, so the workbook's 1904
    // setting plays no part: 1900-01-01T12:00 gives 2 + 0.5 = 2.5.
    static const QDate epoch(1899, 12, 30);
    const QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid()) {
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (date.isValid()) {
            dt = QDateTime(date, QTime(0, 0));
        } else {
            const QTime time = QTime::fromString(text, Qt::ISODateWithMs);
            if (!time.isValid())
                return std::nullopt;
            // A time without a date is a fraction of day 0: 06:00 gives 0.25.
            return time.msecsSinceStartOfDay() / 86400000.0;
        }
    }
    return double(epoch.daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0;
}

// "A1:F9" (or "F9") -> the last row and column, 0-based.
bool dimensionEnd(const char *ref, int &lastRow, int &lastCol)
{
    const char *colon = std::strchr(ref, ':');
    // For "A1:F9" the corner is "F9", which gives column 5 and row 8; a single reference is its
    // own end.
    const char *corner = colon ? colon + 1 : ref;
    lastCol = columnOf(corner);
    const char *digits = corner;
    while (*digits && !(*digits >= '0' && *digits <= '9'))
        ++digits;
    long long row = 0;
    // The row is bounded while still a long long, so the narrowing below loses nothing.
    if (lastCol < 0 || !parseInt(digits, row) || row < 1 || row > kMaxXlsxRow + 1)
        return false;
    lastRow = int(row - 1);
    return true;
}

// Works as a state machine: the m_in flags tell which elements are open, and a tag counts only
// inside its proper parent, so a cell tag outside a row is ignored. m_row and m_col hold the last
// position seen and start at -1, which makes the first row or cell without a reference number 0.
class SheetHandler final : public XmlStream::Handler
{
public:
    SheetHandler(const office::SheetRange &range, const XlsxSheetContext &context, office::CellSink &sink)
        : m_range(range), m_ctx(context), m_sink(sink)
    {
        m_text.reserve(64);
    }

    void startElement(const char *name, const char **attributes) override
    {
        // Branching on the first letter spares most tags a string comparison. One-letter names are
        // confirmed by the terminator in second place.
        switch (name[0]) {
        case 'c':
            if (name[1] == '\0' && m_inRow)
                startCell(attributes);
            break;
        case 'v':
            if (name[1] == '\0' && m_inCell) {
                m_text.clear();
                m_collect = true;
            }
            break;
        case 't':
            // The text is not cleared here but at the enclosing "is", so the runs of a rich inline
            // text are joined. Text inside a phonetic guide is left out.
            if (name[1] == '\0' && m_inInline && m_phonetic == 0)
                m_collect = true;
            break;
        case 'i':
            if (std::strcmp(name, "is") == 0 && m_inCell) {
                m_inInline = true;
                m_text.clear();
            }
            break;
        case 'r':
            if (std::strcmp(name, "row") == 0 && m_inSheetData)
                startRow(attributes);
            else if (std::strcmp(name, "rPh") == 0)
                ++m_phonetic;
            break;
        case 's':
            if (std::strcmp(name, "sheetData") == 0)
                m_inSheetData = true;
            break;
        case 'd':
            // Taken only ahead of the cell table, since a size hint is of use before the cells
            // arrive.
            if (std::strcmp(name, "dimension") == 0 && !m_inSheetData)
                expectSize(XmlStream::attribute(attributes, "ref"));
            break;
        default:
            break;
        }
    }

    void endElement(const char *name) override
    {
        switch (name[0]) {
        case 'c':
            if (name[1] == '\0' && m_inCell) {
                m_inCell = false;
                endCell();
            }
            break;
        case 'v':
            if (name[1] == '\0' && m_collect) {
                m_collect = false;
                m_hasValue = true;
            }
            break;
        case 't':
            if (name[1] == '\0')
                m_collect = false;
            break;
        case 'i':
            if (std::strcmp(name, "is") == 0 && m_inInline) {
                m_inInline = false;
                m_hasValue = true;
            }
            break;
        case 'r':
            if (std::strcmp(name, "row") == 0)
                m_inRow = false;
            else if (std::strcmp(name, "rPh") == 0 && m_phonetic > 0)
                --m_phonetic;
            break;
        case 's':
            // Nothing after the cell table holds values.
            if (std::strcmp(name, "sheetData") == 0)
                control->finish();
            break;
        default:
            break;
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
    void damaged(const QString &what)
    {
        // Callers return together with this call, so a cell reported as damaged never reaches the
        // sink.
        control->fail(QStringLiteral("工作簿已损坏（%1）").arg(what));
    }

    // The sheet's own account of its used area, clipped to the range; a hint only.
    void expectSize(const char *ref)
    {
        int lastRow = 0;
        int lastCol = 0;
        if (!ref || !dimensionEnd(ref, lastRow, lastCol))
            return;
        // For the range B3:D10 and a used area ending at F9 this gives 8 - 2 + 1 = 7 rows and 3 -
        // 1 + 1 = 3 columns. A used area that ends before the range gives zero or less, and then
        // no hint is sent.
        const int rows = std::min(lastRow, m_range.lastRow) - m_range.firstRow + 1;
        const int cols = std::min(lastCol, m_range.lastCol) - m_range.firstCol + 1;
        if (rows > 0 && cols > 0)
            m_sink.expectSize(rows, cols);
    }

    void startRow(const char **attributes)
    {
        // A row without a number follows the last one. The attribute counts from 1, hence the
        // decrement after it is read.
        long long row = m_row + 1;
        if (const char *r = XmlStream::attribute(attributes, "r")) {
            if (!parseInt(r, row) || row < 1)
                return damaged(QStringLiteral("行号 %1 无效").arg(QString::fromUtf8(r)));
            --row;
        }
        // Whatever follows the range is not looked at.
        if (row > m_range.lastRow) {
            control->finish();
            return;
        }
        if (row < m_row)
            return damaged(QStringLiteral("第 %1 行出现在第 %2 行之后").arg(row + 1).arg(m_row + 1));
        // A row written twice goes on where its first element stopped.
        if (row > m_row)
            m_col = -1;
        // The value fits an int, because rows above m_range.lastRow have already ended the scan.
        m_row = int(row);
        m_inRow = true;
    }

    void startCell(const char **attributes)
    {
        int col = m_col + 1;
        const char *type = nullptr;
        const char *style = nullptr;
        // Attributes come as name and value in turn, ended by a null; one pass picks up all three.
        for (int i = 0; attributes[i]; i += 2) {
            const char *attr = attributes[i];
            if (attr[0] == 'r' && attr[1] == '\0') {
                col = columnOf(attributes[i + 1]);
                if (col < 0 || col > kMaxXlsxCol)
                    return damaged(QStringLiteral("单元格引用 %1 无效").arg(QString::fromUtf8(attributes[i + 1])));
            } else if (attr[0] == 't' && attr[1] == '\0') {
                type = attributes[i + 1];
            } else if (attr[0] == 's' && attr[1] == '\0') {
                style = attributes[i + 1];
            }
        }
        // Refuses a repeated or backward column: after C3 a cell without a reference becomes D3,
        // while B3 is an error. The second test catches such a cell counted past the last column.
        if (col <= m_col || col > kMaxXlsxCol)
            return damaged(QStringLiteral("第 %1 行的单元格次序错误").arg(m_row + 1));
        m_col = col;
        m_inCell = true;
        // m_text still holds the previous cell's value here. This flag keeps endCell from using it
        // when the cell has no value element.
        m_hasValue = false;
        m_type = cellTypeOf(type);
        m_shown = NumberShown::Number;
        // A style number that is unreadable or beyond the table leaves the cell a plain number
        // instead of failing the read.
        long long s = 0;
        if (style && parseInt(style, s) && s >= 0 && std::size_t(s) < m_ctx.styles.size())
            m_shown = m_ctx.styles[std::size_t(s)];
    }

    void endCell()
    {
        // Cells outside the range are tracked for their order but dropped before conversion, so a
        // bad value there does not fail the read.
        if (!m_hasValue || m_row < m_range.firstRow || m_col < m_range.firstCol || m_col > m_range.lastCol)
            return;
        // The same object serves each cell, so fields that do not belong to v.type may still hold
        // an earlier cell's data. A sink must go by the type.
        office::CellValue &v = m_value;
        // An empty or blank value is an empty cell, for every type but a text's.
        const std::string_view value = trimmed(m_text);
        // For these types a blank is content: an inline text of one space stays a text. A shared
        // string is not among them, since its value here is an index.
        const bool isText = m_type == XType::Inline || m_type == XType::FormulaText || m_type == XType::Error;
        if (value.empty() && !isText)
            return;
        switch (m_type) {
        case XType::Number: {
            double number = 0;
            if (!parseNumber(value, number))
                return damaged(QStringLiteral("单元格 %1 的数值无效").arg(cellName()));
            // Dates and durations both leave as Date. A 1.5 shown as [h]:mm stays 1.5, which is 36
            // hours.
            v.type = m_shown == NumberShown::Number ? office::CellType::Number : office::CellType::Date;
            // A duration counts from the OLE dates' day 0 in either date system.
            v.number = m_shown == NumberShown::Date ? excelSerialToOleDate(number, m_ctx.date1904) : number;
            v.text.clear();
            break;
        }
        case XType::Shared: {
            long long index = -1;
            if (!parseInt(value, index) || index < 0 || std::size_t(index) >= m_ctx.sharedStrings.size())
                return damaged(QStringLiteral("单元格 %1 的共享字符串编号无效").arg(cellName()));
            v.type = office::CellType::Text;
            // Copying a QString shares its block, so a string used by many cells was charged once,
            // when the table was read.
            v.text = m_ctx.sharedStrings[std::size_t(index)];
            break;
        }
        case XType::Inline:
        case XType::FormulaText:
        case XType::Error:
            // Decodes m_text and not the trimmed value, so blanks at either end of a text are
            // kept.
            v.text = decodeXlsxText(m_text);
            if (!m_ctx.budget.take(v.text))
                return control->fail(QStringLiteral("工作簿的文字内容过大，无法读取"));
            v.type = m_type == XType::Error ? office::CellType::Error : office::CellType::Text;
            break;
        case XType::Bool:
            v.type = office::CellType::Bool;
            v.boolean = value == "1" || value == "true";
            if (!v.boolean && value != "0" && value != "false")
                return damaged(QStringLiteral("单元格 %1 的逻辑值无效").arg(cellName()));
            break;
        case XType::IsoDate: {
            const auto ole = isoToOleDate(value);
            if (!ole)
                return damaged(QStringLiteral("单元格 %1 的日期无效").arg(cellName()));
            v.type = office::CellType::Date;
            v.number = *ole;
            break;
        }
        }
        // Zero-length texts are what an empty cell holds in other producers' files.
        if (v.type == office::CellType::Text && v.text.isEmpty())
            return;
        // The position is the sheet's own, counted from 0; RecordsetBuilder subtracts the start of
        // the range.
        m_sink.cell(m_row, m_col, v);
    }

    QString cellName() const
    {
        QString letters;
        // The reverse of columnOf. For m_col 27, c is 28 and gives B, then 1 and gives A, so the
        // name begins with "AB".
        for (int c = m_col + 1; c > 0; c = (c - 1) / 26)
            letters.prepend(QChar(u'A' + (c - 1) % 26));
        return letters + QString::number(m_row + 1);
    }

    // Held by reference, so range, context and sink must outlive the handler; readXlsxSheet keeps
    // it local to one parse.
    const office::SheetRange &m_range;
    const XlsxSheetContext &m_ctx;
    office::CellSink &m_sink;
    office::CellValue m_value;
    std::string m_text;
    int m_row = -1;
    int m_col = -1;
    XType m_type = XType::Number;
    NumberShown m_shown = NumberShown::Number;
    bool m_inSheetData = false;
    bool m_inRow = false;
    bool m_inCell = false;
    bool m_inInline = false;
    bool m_collect = false;
    bool m_hasValue = false;
    int m_phonetic = 0;
};

} // namespace

double excelSerialToOleDate(double serial, bool date1904)
{
    // The .xls reader converts with the same function: one serial, one date in both formats.
    return office::excelSerialToOleDate(serial, date1904);
}

bool readXlsxSheet(ZipArchive &archive, const QString &part, const office::SheetRange &range,
                   const XlsxSheetContext &context, office::CellSink &sink, QString *error, XmlReading reading)
{
    SheetHandler handler(range, context, sink);
    return parseXmlEntry(archive, part, handler, error, reading);
}

} // namespace zkcommon
