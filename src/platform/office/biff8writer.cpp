/*
 * Builds a BIFF8 Workbook stream from a workbook model and saves it inside a compound file.
 * buildBiff8Stream() first goes through the cells to reject those out of bounds and to number the
 * distinct texts and date formats. SheetWriter later refers to cells' texts and formats by these
 * numbers, so the collecting has to be complete before the sheets are written. The records are
 * appended to one byte array that starts empty, which makes its current size the stream position
 * that sheet offsets and string index entries need. saveXls() pads the stream, wraps it and writes
 * it out through a QSaveFile.
 */
#include <cerrno>
#include <cmath>

#include <QHash>
#include <QSaveFile>

#include "biffrecords_p.h"
#include "compoundfile.h"
#include "fileerrors.h"
#include "serialdates.h"
#include "workbookmodel_p.h"

// The records written are the few that Excel, LibreOffice, FreeXL and xlrd need to open a
// workbook: globals with fonts, formats, cell styles, sheets and the shared strings, then one
// substream a sheet with its cells and window settings.

namespace office {

using bytes::put16;
using bytes::put32;
using bytes::putF64;
using bytes::set16;
using bytes::set32;

namespace {

constexpr int kMaxRows = 65536;
constexpr int kMaxCols = 256;
// Custom format i gets number 164 + i, since the numbers below belong to Excel's built-in formats.
constexpr int kFirstCustomFormat = 164;
// An XF's index is its place among the XF records. Fifteen style XFs are written first as 0 to 14,
// so the first cell XF is 15; changing that loop means changing this.
constexpr int kGeneralXf = 15;

// Writes records whose length isn't known in advance. The body is appended straight to the shared
// array, by the caller too, and the length is worked out from how far the array has grown.
class RecordWriter
{
public:
    explicit RecordWriter(QByteArray &out) : m_out(out) {}

    // The length is zero until end() overwrites it, so each begin() needs its end() or the record
    // seems empty to a reader.
    void begin(uint16_t id)
    {
        m_start = m_out.size();
        put16(m_out, id);
        put16(m_out, 0);
    }
    void end() { set16(m_out, m_start + 2, uint16_t(m_out.size() - m_start - 4)); }
    // Body bytes still free in the open record; the 4 header bytes don't count towards the limit.
    qsizetype room() const { return biff::kMaxRecordData - (m_out.size() - m_start - 4); }
    qsizetype recordStart() const { return m_start; }
    // After this call room() is back at its full value, while recordStart() points at the CONTINUE
    // record instead of the one it continues.
    void continued()
    {
        end();
        begin(biff::Continue);
    }
    QByteArray &out() { return m_out; }

private:
    QByteArray &m_out;
    qsizetype m_start = 0;
};

// For bodies already complete. The length field has 16 bits and nothing is split here, so the data
// must fit one record; the string table goes through RecordWriter instead.
void record(QByteArray &out, uint16_t id, const QByteArray &data)
{
    put16(out, id);
    put16(out, uint16_t(data.size()));
    out.append(data);
}

bool fitsLatin1(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

// The narrow form keeps only the low byte of each character, so callers pass wide = false only
// after fitsLatin1() has accepted the whole string.
void appendChars(QByteArray &out, const QString &s, qsizetype from, qsizetype count, bool wide)
{
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = s.at(i).unicode();
        if (wide)
            put16(out, c);
        else
            out.append(char(c));
    }
}

// ShortXLUnicodeString (8-bit count) or XLUnicodeString (16-bit count), not split.
void appendString(QByteArray &out, const QString &s, bool shortCount)
{
    // The count is in UTF-16 units, not bytes, and the flag byte after it gives their width. The
    // two characters of the font name below take 2 + 4 = 6 bytes: count 2, flag 1, then two 16-bit
    // units. With shortCount the length has to stay within 255.
    const bool wide = !fitsLatin1(s);
    if (shortCount)
        out.append(char(s.size()));
    else
        put16(out, uint16_t(s.size()));
    out.append(char(wide ? 1 : 0));
    appendChars(out, s, 0, s.size(), wide);
}

// An RK form of the value when one gives it back exactly.
// A cell's number as the file holds it: dates as Excel's serials.
double storedNumber(const CellValue &value)
{
    return value.type == CellType::Date ? oleDateToExcelSerial(value.number) : value.number;
}

// Tries four encodings in turn: integer, shortened double, and both again for the value times 100.
// Bit 1 marks an integer and bit 0 the factor 100. 12 becomes 12 << 2 | 2 = 50; 0.5 fails as an
// integer and becomes 0x3FE00000; 0.01 succeeds on the third attempt as 1 << 2 | 2 | 1 = 7. On
// false, *rk may hold a rejected attempt and must not be used.
bool toRk(double v, uint32_t *rk)
{
    const auto tryInt = [rk](double x, uint32_t flag) {
        // The range is that of a signed 30-bit integer, -2^29 to 2^29 - 1, because the two low
        // bits of an RK are flags.
        if (x >= -536870912.0 && x <= 536870911.0 && x == std::floor(x)) {
            *rk = (uint32_t(int32_t(x)) << 2) | 2 | flag;
            return true;
        }
        return false;
    };
    const auto tryFloat = [rk](double x, uint32_t flag) {
        uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        // Only the top 30 bits of the double are kept, so the lower 34 must be zero. That also
        // leaves bits 0 and 1 of the upper half clear for the flags.
        if ((bits & 0x3FFFFFFFFull) == 0) {
            *rk = uint32_t(bits >> 32) | flag;
            return true;
        }
        return false;
    };
    // Infinity has zero low bits and would otherwise pass as a shortened double.
    if (std::isnan(v) || std::isinf(v))
        return false;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const bool ok = attempt == 0 ? tryInt(v, 0)
                        : attempt == 1 ? tryFloat(v, 0)
                        : attempt == 2 ? tryInt(v * 100, 1)
                                       : tryFloat(v * 100, 1);
        // Multiplying by 100 can round, so an encoding counts only when decoding it gives back the
        // very same double.
        if (ok && biff::decodeRk(*rk) == v)
            return true;
    }
    return false;
}

// The BIFF code of an error text; a text that isn't in the table is stored as #N/A.
uint8_t errorCode(const QString &text)
{
    static const QHash<QString, uint8_t> codes{{QStringLiteral("#NULL!"), 0x00}, {QStringLiteral("#DIV/0!"), 0x07},
                                               {QStringLiteral("#VALUE!"), 0x0F}, {QStringLiteral("#REF!"), 0x17},
                                               {QStringLiteral("#NAME?"), 0x1D}, {QStringLiteral("#NUM!"), 0x24},
                                               {QStringLiteral("#N/A"), 0x2A}};
    return codes.value(text, 0x2A);
}

// The fields add up to the 20 bytes of a BIFF8 XF body, so their widths and order are fixed.
QByteArray xf(uint16_t font, uint16_t format, bool style)
{
    QByteArray b;
    put16(b, font);
    put16(b, format);
    put16(b, style ? 0xFFF5 : 0x0001); // locked; style XFs have no parent, cell XFs the Normal style
    b.append(char(0x20));              // bottom aligned
    b.append(char(0));
    b.append(char(0));
    b.append(char(style ? (font ? 0xF4 : 0x00) : (format ? 0x04 : 0x00)));
    put32(b, 0);
    put32(b, 0);
    put16(b, 0x20C0); // pattern colours: system foreground and background
    return b;
}

QByteArray font()
{
    QByteArray b;
    put16(b, 200); // 10 points
    put16(b, 0);
    put16(b, 0x7FFF);
    put16(b, 400);
    put16(b, 0);
    b.append(char(0));
    b.append(char(0));
    b.append(char(0x86)); // GB2312 character set
    b.append(char(0));
    appendString(b, QStringLiteral("宋体"), true);
    return b;
}

// Both members are filled together: the format at position n in the list has format number 164 + n
// and XF 16 + n. The second date format met is thus format 165 on XF 17.
struct Styles {
    QHash<QString, uint16_t> xfOfFormat; // date format text -> XF index
    QList<QString> formats;              // custom formats in index order from 164
};

// Writes one worksheet substream, from BOF to EOF, at the end of the shared array. It keeps
// references to the styles and the string index, which must already cover the cells' formats and
// texts and must outlive it.
class SheetWriter
{
public:
    SheetWriter(QByteArray &out, const Styles &styles, const QHash<QString, uint32_t> &sst)
        : m_out(out), m_styles(styles), m_sst(sst)
    {
    }

    void write(const ModelSheet &sheet, bool active)
    {
        record(m_out, biff::Bof, bof(biff::kWorksheet));
        QByteArray dim;
        if (sheet.cells.empty()) {
            dim = QByteArray(14, '\0');
        } else {
            // The cells are ordered by row first, so the first and last keys give the row range,
            // but columns need a look at each cell.
            int lastCol = 0, firstCol = kMaxCols;
            for (const auto &[key, cell] : sheet.cells) {
                firstCol = std::min(firstCol, ModelSheet::col(key));
                lastCol = std::max(lastCol, ModelSheet::col(key));
            }
            // The upper bounds are exclusive: cells from B2 to D5 give rows 1 and 5, columns 1 and
            // 4.
            put32(dim, uint32_t(ModelSheet::row(sheet.cells.begin()->first)));
            put32(dim, uint32_t(ModelSheet::row(sheet.cells.rbegin()->first) + 1));
            put16(dim, uint16_t(firstCol));
            put16(dim, uint16_t(lastCol + 1));
            put16(dim, 0);
        }
        record(m_out, biff::Dimensions, dim);
        writeCells(sheet);
        QByteArray window;
        put16(window, active ? 0x06B6 : 0x00B6); // grid, headers, zeros, outline; the active tab selected
        put16(window, 0);
        put16(window, 0);
        put16(window, 0x40);
        put16(window, 0);
        put16(window, 0);
        put16(window, 0);
        put32(window, 0);
        record(m_out, biff::Window2, window);
        record(m_out, biff::Eof, {});
    }

    // Static, because the globals substream opens with the same 16-byte body and differs only in
    // the type.
    static QByteArray bof(uint16_t type)
    {
        QByteArray b;
        put16(b, biff::kBiff8);
        put16(b, type);
        put16(b, 0x0DBB); // build and year of Excel 97, which readers expect to see
        put16(b, 0x07CC);
        put32(b, 0x000100C1);
        put32(b, 0x00000406);
        return b;
    }

private:
    uint16_t xfOf(const ModelCell &cell) const
    {
        // The format was registered while collecting, so a date finds its own XF; other cells,
        // numbers included, take the General one.
        if (cell.value.type == CellType::Date)
            return m_styles.xfOfFormat.value(cell.format, kGeneralXf);
        return kGeneralXf;
    }

    void writeCells(const ModelSheet &sheet)
    {
        // Numbers that RK holds exactly go as RK; runs of them in one row as MULRK, as Excel does.
        for (auto it = sheet.cells.begin(); it != sheet.cells.end();) {
            // The loop header has no increment: a run of RK numbers moves the iterator past all
            // its cells at once, the other branch by one.
            const int row = ModelSheet::row(it->first);
            const int col = ModelSheet::col(it->first);
            const ModelCell &cell = it->second;
            uint32_t rk;
            const bool numeric = cell.value.type == CellType::Number || cell.value.type == CellType::Date;
            if (numeric && toRk(storedNumber(cell.value), &rk)) {
                std::vector<std::pair<uint16_t, uint32_t>> run{{xfOf(cell), rk}};
                auto last = std::next(it);
                // A run ends at a gap, a new row, or a cell that RK can't hold; that cell is then
                // handled by the next round of the outer loop.
                while (last != sheet.cells.end() && ModelSheet::row(last->first) == row
                       && ModelSheet::col(last->first) == col + int(run.size()) && run.size() < 1000) {
                    const ModelCell &c = last->second;
                    uint32_t r;
                    if (!(c.value.type == CellType::Number || c.value.type == CellType::Date)
                        || !toRk(storedNumber(c.value), &r))
                        break;
                    run.push_back({xfOf(c), r});
                    ++last;
                }
                QByteArray b;
                put16(b, uint16_t(row));
                put16(b, uint16_t(col));
                if (run.size() == 1) {
                    put16(b, run[0].first);
                    put32(b, run[0].second);
                    record(m_out, biff::Rk, b);
                } else {
                    for (const auto &[x, r] : run) {
                        put16(b, x);
                        put32(b, r);
                    }
                    // MULRK closes with its last column. Numbers in A1 and B1 give first column 0,
                    // two pairs of XF and RK, last column 1: 4 + 12 + 2 = 18 bytes.
                    put16(b, uint16_t(col + int(run.size()) - 1));
                    record(m_out, biff::MulRk, b);
                }
                it = last;
                continue;
            }
            QByteArray b;
            put16(b, uint16_t(row));
            put16(b, uint16_t(col));
            put16(b, xfOf(cell));
            switch (cell.value.type) {
            case CellType::Number:
            case CellType::Date:
                // Reached by numbers that have no exact RK form, such as 1/3, at the full 8 bytes.
                putF64(b, storedNumber(cell.value));
                record(m_out, biff::Number, b);
                break;
            case CellType::Text:
                // The index counts distinct texts over all sheets. A text missing from the table
                // would silently point at string 0.
                put32(b, m_sst.value(cell.value.text));
                record(m_out, biff::LabelSst, b);
                break;
            case CellType::Bool:
                // BOOLERR holds the value first, then a byte that tells a boolean (0) from an
                // error (1).
                b.append(char(cell.value.boolean ? 1 : 0));
                b.append(char(0));
                record(m_out, biff::BoolErr, b);
                break;
            case CellType::Error:
                b.append(char(errorCode(cell.value.text)));
                b.append(char(1));
                record(m_out, biff::BoolErr, b);
                break;
            case CellType::Empty:
                // An empty cell leaves no record, although it does count towards the dimensions
                // above.
                break;
            }
            ++it;
        }
    }

    QByteArray &m_out;
    const Styles &m_styles;
    const QHash<QString, uint32_t> &m_sst;
};

// The shared string table split into CONTINUE records at the record limit, with the bucket
// index (EXTSST) that Excel uses to find strings quickly.
void writeSst(QByteArray &out, const QList<QString> &strings, uint32_t total)
{
    RecordWriter w(out);
    w.begin(biff::Sst);
    // First the number of text cells, then that of distinct strings: cells a, b, a give 3 and 2.
    put32(out, total);
    put32(out, uint32_t(strings.size()));
    // Rounding up keeps the index within 128 buckets: 2,000 strings give (2000 + 127) / 128 = 16
    // per bucket and 125 buckets. At 8 bytes each plus 2, EXTSST has at most 1,026 bytes and never
    // needs splitting.
    const int perBucket = std::max<int>(8, int((strings.size() + 127) / 128));
    QByteArray ext;
    put16(ext, uint16_t(perBucket));
    for (qsizetype i = 0; i < strings.size(); ++i) {
        const QString &s = strings[i];
        const bool wide = !fitsLatin1(s);
        const int unit = wide ? 2 : 1;
        // The three header bytes and the first character stay together.
        if (w.room() < 3 + unit)
            w.continued();
        if (i % perBucket == 0) {
            // Each entry holds the string's position in the stream and its distance from the
            // header of the record it lies in. It has to be taken after the check above, which may
            // have moved the string into a new CONTINUE record.
            put32(ext, uint32_t(out.size()));
            put16(ext, uint16_t(out.size() - w.recordStart()));
            put16(ext, 0);
        }
        put16(out, uint16_t(s.size()));
        out.append(char(wide ? 1 : 0));
        qsizetype done = 0;
        while (done < s.size()) {
            // Dividing by the unit rounds down, so a 16-bit character is never cut in half: with 5
            // bytes left, two go in and one byte stays unused. An empty string skips the loop and
            // consists of its three header bytes.
            const qsizetype fit = std::min<qsizetype>(w.room() / unit, s.size() - done);
            if (fit == 0) {
                w.continued();
                out.append(char(wide ? 1 : 0)); // a split character run restates its width
                continue;
            }
            appendChars(out, s, done, fit, wide);
            done += fit;
        }
    }
    w.end();
    record(out, biff::ExtSst, ext);
}

} // namespace

// Goes over the cells twice, first to check and number, then to write. Both ways to fail lie in
// the first part, so on false *stream is left as it was.
bool buildBiff8Stream(const ModelWorkbook &book, QByteArray *stream, QString *error)
{
    if (book.sheets.empty()) {
        *error = QStringLiteral("工作簿中没有工作表");
        return false;
    }
    Styles styles;
    QHash<QString, uint32_t> sstIndex;
    QList<QString> strings;
    uint32_t textCells = 0;
    for (const ModelSheet &sheet : book.sheets) {
        for (const auto &[key, cell] : sheet.cells) {
            // The model counts from zero, hence >= here and the + 1 in the message.
            if (ModelSheet::row(key) >= kMaxRows || ModelSheet::col(key) >= kMaxCols) {
                *error = QStringLiteral("工作表“%1”的单元格（第 %2 行第 %3 列）超出 Excel 97-2003 的 65536 行 256 列")
                             .arg(sheet.name).arg(ModelSheet::row(key) + 1).arg(ModelSheet::col(key) + 1);
                return false;
            }
            if (cell.value.type == CellType::Text) {
                ++textCells;
                if (!sstIndex.contains(cell.value.text)) {
                    // Numbered by first appearance, before the append, so that the index equals
                    // the string's place in the list.
                    sstIndex.insert(cell.value.text, uint32_t(strings.size()));
                    strings.append(cell.value.text);
                }
            } else if (cell.value.type == CellType::Date && !styles.xfOfFormat.contains(cell.format)) {
                styles.xfOfFormat.insert(cell.format, uint16_t(kGeneralXf + 1 + styles.formats.size()));
                styles.formats.append(cell.format);
            }
        }
    }

    // Starting from an empty array matters: positions stored below are plain array sizes.
    QByteArray &out = *stream;
    out.clear();
    record(out, biff::Bof, SheetWriter::bof(biff::kGlobals));
    QByteArray b;
    put16(b, 1200); // UTF-16 code page: every text below is Unicode
    record(out, biff::CodePage, b);
    b.clear();
    for (uint16_t v : {0x0000, 0x0000, 0x4000, 0x2000, 0x0038, 0x0000, 0x0000, 0x0001, 0x0258})
        put16(b, v);
    record(out, biff::Window1, b);
    b.clear();
    put16(b, 0);
    record(out, biff::DateMode, b);
    for (int i = 0; i < 5; ++i) // index 4 is never used, so five records make fonts 0 to 3 and 5
        record(out, biff::Font, font());
    for (qsizetype i = 0; i < styles.formats.size(); ++i) {
        b.clear();
        put16(b, uint16_t(kFirstCustomFormat + i));
        appendString(b, styles.formats[i], false);
        record(out, biff::Format, b);
    }
    // The loop makes XFs 0 to 14, and the General cell XF and the date XFs must follow in exactly
    // this order, since cells refer to them by position.
    for (int i = 0; i < 15; ++i)
        record(out, biff::Xf, xf(i >= 1 && i <= 4 ? (i <= 2 ? 1 : 2) : 0, 0, true));
    record(out, biff::Xf, xf(0, 0, false));
    for (qsizetype i = 0; i < styles.formats.size(); ++i)
        record(out, biff::Xf, xf(0, uint16_t(kFirstCustomFormat + i), false));
    b.clear();
    put16(b, 0x8000); // built-in style 0, Normal, on XF 0
    b.append(char(0));
    b.append(char(0xFF));
    record(out, biff::Style, b);
    std::vector<qsizetype> sheetOffsets;
    for (const ModelSheet &sheet : book.sheets) {
        // The position field opens the record's body, 4 bytes past the header that is about to be
        // written.
        sheetOffsets.push_back(out.size() + 4);
        b.clear();
        put32(b, 0); // stream position of the sheet's BOF, filled in below
        b.append(char(0));
        b.append(char(0));
        appendString(b, sheet.name, true);
        record(out, biff::BoundSheet, b);
    }
    writeSst(out, strings, textCells);
    record(out, biff::Eof, {});

    for (size_t i = 0; i < book.sheets.size(); ++i) {
        // The array now ends where this sheet's BOF will go, so its size is the position
        // BOUNDSHEET was waiting for. Sheets are written in the order of their BOUNDSHEET records.
        set32(out, sheetOffsets[i], uint32_t(out.size()));
        SheetWriter(out, styles, sstIndex).write(book.sheets[i], i == 0);
    }
    return true;
}

// On failure the QSaveFile is dropped without a commit, so a file already at the path keeps its
// contents.
bool saveXls(const ModelWorkbook &book, const QString &path, QString *error)
{
    QByteArray stream;
    if (!buildBiff8Stream(book, &stream, error))
        return false;
    // Excel's own files keep the workbook out of the mini stream; readers stop at the last EOF.
    if (stream.size() < 4096)
        stream.append(QByteArray(4096 - stream.size(), '\0'));
    const QByteArray file = buildCompoundFile({{QStringLiteral("Workbook"), stream}});
    // Unbuffered: a write the disk cuts short shows in the count; through the buffer, commit()
    // would report it as a success.
    QSaveFile out(path);
    // Cleared so that an older error isn't reported, and copied right after each step because
    // later calls may change it.
    errno = 0;
    bool written = out.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    int cause = errno;
    if (written) {
        written = out.write(file) == file.size();
        cause = errno;
    }
    if (written) {
        written = out.commit();
        cause = errno;
    }
    if (!written) {
        *error = writeErrorText(path, cause);
        return false;
    }
    return true;
}

} // namespace office
