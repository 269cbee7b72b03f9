/*
 * Turns a CSV file or an xlsx workbook into a header and its rows that are not blank, each with
 * its line number for messages. readTableFile chooses the reader, and both ways end in tableOf,
 * which insists on the header. Failures return nullopt with the reason in *error, which must
 * therefore point to a string.
 */
#include "tablefile.h"

#include <cmath>
#include <map>

#include <iconv.h>

#include <QFile>
#include <QStringDecoder>

#include "data/variant.h"
#include "office/workbookcells.h"
#include "xlsxreader.h"

namespace divrin::server {

namespace {

// Strict GBK (as GB18030, its superset): nullopt when a byte sequence is not one of its characters.
std::optional<QString> decodeGbk(const QByteArray &bytes)
{
    const iconv_t cd = iconv_open("UTF-8", "GB18030");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    // Twice the input is enough: two GB18030 bytes become at most three in UTF-8, and four become
    // four. 100 bytes of Chinese text, 50 characters, fill 150 of the 204 bytes, and the truncate
    // below cuts off the 54 left.
    QByteArray out(bytes.size() * 2 + 4, Qt::Uninitialized);
    char *in = const_cast<char *>(bytes.constData());
    std::size_t inLeft = std::size_t(bytes.size());
    char *to = out.data();
    std::size_t outLeft = std::size_t(out.size());
    const std::size_t done = iconv(cd, &in, &inLeft, &to, &outLeft);
    iconv_close(cd);
    if (done == std::size_t(-1) || inLeft != 0)
        return std::nullopt;
    out.truncate(out.size() - qsizetype(outLeft));
    return QString::fromUtf8(out);
}

std::optional<QString> decodeText(const QByteArray &bytes, QString *error)
{
    // This comes first because ASCII text in UTF-16 without a byte order mark is also valid UTF-8,
    // only with zero bytes in it, and would pass the decoding below.
    if (bytes.contains('\0')) {
        *error = QStringLiteral("the file is not text in UTF-8 or GBK (it holds zero bytes; UTF-16 is not read)");
        return std::nullopt;
    }
    // The mark settles the encoding, so GBK is not tried as a fallback here.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8.decode(bytes.mid(3));
        if (utf8.hasError()) {
            *error = QStringLiteral("the file begins as UTF-8 but is not UTF-8 throughout");
            return std::nullopt;
        }
        return text;
    }
    // UTF-8 is tried before GBK, since GB18030 accepts many byte sequences of UTF-8 text and would
    // turn them into wrong characters.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    if (auto gbk = decodeGbk(bytes))
        return gbk;
    *error = QStringLiteral("the file is in neither UTF-8 nor GBK");
    return std::nullopt;
}

bool blank(const QStringList &cells)
{
    for (const QString &cell : cells) {
        if (!cell.isEmpty())
            return false;
    }
    return true;
}

// The very first row must be the header; a blank one before it is not skipped. Later blank rows
// are dropped, and the others keep the line numbers they came with.
std::optional<TableFile> tableOf(std::vector<FileRow> rows, QString *error)
{
    if (rows.empty() || blank(rows.front().cells)) {
        *error = QStringLiteral("the file has no header row of column names");
        return std::nullopt;
    }
    TableFile table;
    table.header = rows.front().cells;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (!blank(rows[i].cells))
            table.rows.push_back(std::move(rows[i]));
    }
    return table;
}

// A cell as text: whole numbers without a fraction, other numbers in their shortest form,
// dates as yyyy-MM-dd (with the time when they have one).
QString cellText(const office::CellValue &value)
{
    switch (value.type) {
    case office::CellType::Number:
        // Below 9.0e15, just under 2^53, a double holds whole numbers exactly. 12.0 becomes "12",
        // a form that checks for whole numbers accept.
        if (std::floor(value.number) == value.number && std::fabs(value.number) < 9.0e15)
            return QString::number(qint64(value.number));
        return QString::number(value.number, 'g', QLocale::FloatingPointShortest);
    case office::CellType::Date: {
        const QDateTime time = data::fromOleDate(value.number);
        return time.time() == QTime(0, 0) ? time.date().toString(Qt::ISODate) : time.toString(Qt::ISODate);
    }
    case office::CellType::Bool:
        return value.boolean ? QStringLiteral("1") : QStringLiteral("0");
    case office::CellType::Text:
    case office::CellType::Error:
        return value.text.trimmed();
    case office::CellType::Empty:
        break;
    }
    return {};
}

// Collects the cells of a sheet by row number. The map puts the rows in order, and a row for which
// no cell arrives is left out.
class RowCollector final : public office::CellSink
{
public:
    void cell(int row, int col, const office::CellValue &value) override
    {
        QStringList &cells = m_rows[row];
        // Fills the gap up to the column so that indexes match the header: a first cell in column
        // 3 makes a list of four, three of them empty.
        while (cells.size() <= col)
            cells.append(QString());
        cells[col] = cellText(value);
    }

    std::vector<FileRow> rows() const
    {
        std::vector<FileRow> result;
        // Rows count from 0 here, but from 1 in the messages.
        for (const auto &[row, cells] : m_rows)
            result.push_back(FileRow{row + 1, cells});
        return result;
    }

private:
    std::map<int, QStringList> m_rows;
};

} // namespace

// Goes through the text once. quoted says whether the position is inside quotes, where commas and
// line ends are content; wasQuoted remembers until the end of the cell that it had quotes.
std::optional<TableFile> parseCsv(const QByteArray &bytes, QString *error)
{
    const std::optional<QString> decoded = decodeText(bytes, error);
    if (!decoded)
        return std::nullopt;
    const QString &text = *decoded;
    std::vector<FileRow> rows;
    FileRow row{1, {}};
    QString cell;
    bool quoted = false, wasQuoted = false;
    int line = 1;
    const auto endCell = [&] {
        // Spaces inside quotes are meant and stay; around a plain value they go.
        row.cells.append(wasQuoted ? cell : cell.trimmed());
        cell.clear();
        wasQuoted = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // A doubled quote inside quotes stands for one: "a""b" gives a"b.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                cell += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                if (c == u'\n')
                    ++line;
                cell += c;
            }
        } else if (c == u'"' && cell.trimmed().isEmpty()) {
            // A quote opens a quoted value only at the start of a cell, and spaces before it are
            // dropped. After other text, as in 5", it is an ordinary character.
            quoted = wasQuoted = true;
            cell.clear();
        } else if (c == u',') {
            endCell();
        } else if (c == u'\n' || c == u'\r') {
            // CR LF is one line end; taken as two, it would add an empty row and put the line
            // numbers out.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            endCell();
            rows.push_back(std::move(row));
            row = FileRow{++line, {}};
        } else {
            cell += c;
        }
    }
    if (quoted) {
        *error = QStringLiteral("line %1: a quoted value is not closed").arg(row.line);
        return std::nullopt;
    }
    // Takes in a last line without a line end. wasQuoted covers one that holds only "", while a
    // file ending in a line end adds no row.
    if (!cell.isEmpty() || wasQuoted || !row.cells.isEmpty()) {
        endCell();
        rows.push_back(std::move(row));
    }
    return tableOf(std::move(rows), error);
}

std::optional<TableFile> readTableFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the file: %1").arg(file.errorString());
        return std::nullopt;
    }
    if (zkcommon::XlsxReader::looksLikeXlsx(path)) {
        // Opening the file first gave a plain reason for an unreadable one; the workbook reader
        // opens it again by its path.
        file.close();
        RowCollector collector;
        office::SheetRange range;
        // The last row and column an xlsx sheet can have, counted from 0, so the whole sheet is
        // read.
        range.lastRow = 1048575;
        range.lastCol = 16383;
        QString reason;
        if (!zkcommon::XlsxReader::read(path, QString(), range, collector, &reason)) {
            *error = QStringLiteral("cannot read the workbook: %1").arg(reason);
            return std::nullopt;
        }
        return tableOf(collector.rows(), error);
    }
    return parseCsv(file.readAll(), error);
}

} // namespace divrin::server
