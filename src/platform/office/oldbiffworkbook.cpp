/*
 * Reads workbook streams older than BIFF8, record by record, and feeds the cells of one worksheet
 * at a time to a sink. open() must succeed first: it settles the version, code page, date system,
 * number kinds and sheet positions that readSheet() relies on. A BIFF5 stream gets these from its
 * globals, an older one from its only worksheet, and both ways pass their records through
 * takeGlobalRecord(). readSheet() then starts a fresh walk at the chosen sheet's offset and
 * changes no member. Failures return false with a text for the operator in *error.
 */
#include "oldbiffworkbook_p.h"

#include "biffcells_p.h"
#include "biffrecords_p.h"

namespace office {

using biff::damaged;
using bytes::u16;
using bytes::u32;

namespace {

// Record numbers of the older formats (BIFF2 has its own for most cells).
enum OldRecord : uint16_t {
    Blank2 = 0x0001,
    Integer2 = 0x0002,
    Number2 = 0x0003,
    Label2 = 0x0004,
    BoolErr2 = 0x0005,
    String2 = 0x0007,
    Bof2 = 0x0009,
    Format2 = 0x001E,
    Xf2 = 0x0043,
    Ixfe2 = 0x0044,
    RString = 0x00D6,
    Bof3 = 0x0209,
    Xf3 = 0x0243,
    Bof4 = 0x0409,
    Xf4 = 0x0443,
};

constexpr uint16_t kWorkbook4 = 0x0100; // BIFF4W: several worksheets in one stream

QString xorProtected()
{
    return QStringLiteral("工作簿已加密（Excel 5.0/95 的打开密码保护），无法读取；请在 Excel 中去掉密码后另存为 .xlsx 再导入");
}

// The older BOF records tell the version by their number alone. The BIFF5 record number needs its
// first two bytes checked as well; any other version there gives 0, which open() refuses.
int biffOfBof(uint16_t id, const unsigned char *p, uint16_t size)
{
    switch (id) {
    case Bof2: return 2;
    case Bof3: return 3;
    case Bof4: return 4;
    case biff::Bof: return size >= 2 && u16(p) == biff::kBiff5 ? 5 : 0;
    default: return 0;
    }
}

// A text behind a count of lenBytes (1 or 2) bytes; false when it runs past the record.
bool countedText(const biff::TextCodePage &cp, const unsigned char *p, qsizetype size, int lenBytes, QString *out)
{
    if (size < lenBytes)
        return false;
    const qsizetype n = lenBytes == 1 ? p[0] : u16(p);
    // The count is in bytes here: a one-byte count of 5 needs a record part of at least 6 bytes.
    if (lenBytes + n > size)
        return false;
    *out = cp.decode(p + lenBytes, n);
    return true;
}

} // namespace

bool OldBiffWorkbook::open(QByteArrayView stream, const QString &sheetName, QString *error)
{
    m_stream = stream;
    biff::RecordWalker walker(stream, 0);
    biff::RecordView r;
    // The size test stands before the version test and guards the type field too, which is read
    // from bytes 2 and 3 below.
    if (!walker.next(&r) || r.size < 4 || (m_biff = biffOfBof(r.id, r.data, r.size)) == 0) {
        *error = damaged(QStringLiteral("缺少文件起始记录"));
        return false;
    }
    const uint16_t type = u16(r.data + 2);
    if (m_biff == 5 && type == biff::kGlobals)
        return openGlobals(error);
    if (m_biff < 5 && type == biff::kWorksheet)
        return openWorksheet(sheetName, error);
    if (m_biff == 4 && type == kWorkbook4) {
        *error = QStringLiteral("这是 Excel 4.0 的多工作表工作簿，无法读取；请在 Excel 中另存为 .xls 或 .xlsx 后导入");
        return false;
    }
    *error = QStringLiteral("文件中没有工作表（只有图表或宏表）");
    return false;
}

// Records it has no case for return true, so openWorksheet() can pass it a whole sheet, cells
// included. False stops the opening, with *error set.
bool OldBiffWorkbook::takeGlobalRecord(uint16_t id, const unsigned char *p, uint16_t size, QString *error)
{
    switch (id) {
    case biff::FilePass:
        *error = xorProtected();
        return false;
    // Texts are decoded as they are met, so the code page applies to the format texts and sheet
    // names that follow this record.
    case biff::CodePage:
        if (size >= 2 && !m_codePage->set(u16(p))) {
            *error = QStringLiteral("工作簿使用的代码页 %1 无法识别").arg(u16(p));
            return false;
        }
        break;
    case biff::DateMode:
        if (size >= 2)
            m_date1904 = u16(p) == 1;
        break;
    case Format2:
    case biff::Format: {
        // BIFF5: number, text; BIFF4: two unused bytes, text; BIFF2-3: the text alone.
        const int skip = m_biff >= 4 && id == biff::Format ? 2 : 0;
        QString text;
        if (size < skip || !countedText(*m_codePage, p + skip, size - skip, 1, &text)) {
            *error = damaged(QStringLiteral("数字格式记录过短"));
            return false;
        }
        // A BIFF5 record brings its own number, say 164. Before that the position counts: the
        // first FORMAT record is 0, the second 1, so the counter must advance on every one.
        m_formats.addFormat(m_biff == 5 ? u16(p) : uint16_t(m_formatRecords), text);
        ++m_formatRecords;
        break;
    }
    // The format number sits in a different place in each layout: the low six bits of byte 2 in
    // BIFF2, byte 1 in BIFF3 and 4, bytes 2 and 3 in BIFF5. XFs are added in file order because
    // cells name them by position.
    case Xf2:
        if (size >= 3)
            m_formats.addXf(p[2] & 0x3F);
        break;
    case Xf3:
    case Xf4:
        if (size >= 2)
            m_formats.addXf(p[1]);
        break;
    case biff::Xf:
        if (m_biff == 5 && size >= 4)
            m_formats.addXf(u16(p + 2));
        break;
    default:
        break;
    }
    return true;
}

// Collects the sheet list and formats up to the first EOF record, which ends the globals. The
// first next() only steps over the BOF that open() has checked.
bool OldBiffWorkbook::openGlobals(QString *error)
{
    biff::RecordWalker walker(m_stream, 0);
    biff::RecordView r;
    walker.next(&r);
    bool sawEof = false;
    while (!sawEof && walker.next(&r)) {
        if (r.id == biff::Eof) {
            sawEof = true;
        } else if (r.id == biff::BoundSheet) {
            // Bytes 0 to 3 hold the sheet's offset, byte 5 its type, byte 6 the name's length and
            // the name follows: a 6-byte name needs 13 bytes.
            if (r.size < 7 || 7 + r.data[6] > r.size) {
                *error = damaged(QStringLiteral("工作表名称越界"));
                return false;
            }
            if (r.data[5] == 0) // chart, macro and module sheets hold no cells
                m_sheets.push_back({m_codePage->decode(r.data + 7, r.data[6]), u32(r.data)});
        } else if (!takeGlobalRecord(r.id, r.data, r.size, error)) {
            return false;
        }
    }
    if (!sawEof) {
        *error = damaged(walker.truncated() ? QStringLiteral("数据流被截断") : QStringLiteral("缺少结束记录"));
        return false;
    }
    // Resolved only after the loop, when all formats and XFs are known. BIFF5 numbers may also
    // mean built-in formats, hence true.
    m_xfKinds = m_formats.xfKinds(true);
    return true;
}

bool OldBiffWorkbook::openWorksheet(const QString &sheetName, QString *error)
{
    // Formats and XFs come before the cells; the walk checks the whole stream once.
    biff::RecordWalker walker(m_stream, 0);
    biff::RecordView r;
    walker.next(&r);
    biff::SheetRecords records(walker, true);
    while (records.next(&r)) {
        if (!takeGlobalRecord(r.id, r.data, r.size, error))
            return false;
    }
    if (!records.ended()) {
        *error = damaged(walker.truncated() ? QStringLiteral("数据流被截断") : QStringLiteral("缺少结束记录"));
        return false;
    }
    // Here a format number is only a position, so built-in meanings are off. Without XFs the kinds
    // are indexed by format number instead; 64 entries cover the six bits that xf2 takes from a
    // cell.
    m_sawXf = m_formats.hasXfs();
    m_xfKinds = m_sawXf ? m_formats.xfKinds(false) : m_formats.formatKinds(64);
    // The stream is the worksheet itself, so readSheet() starts again at offset 0.
    m_sheets.push_back({sheetName, 0});
    return true;
}

QStringList OldBiffWorkbook::worksheetNames() const
{
    return biff::sheetNames(m_sheets);
}

// The index counts the entries of m_sheets from 0; one outside them makes at() throw. The sheet is
// walked twice, by scanSheet() for the order and extent of its cells and then here for their
// values.
bool OldBiffWorkbook::readSheet(int worksheet, const SheetRange &range, CellSink &sink, QString *error) const
{
    const biff::SheetEntry &sheet = m_sheets.at(size_t(worksheet));
    biff::RecordWalker walker(m_stream, sheet.offset);
    biff::RecordView r;
    // The offset comes from the file, so it must lie in the stream and lead to a worksheet BOF of
    // the same version as the stream's first one.
    if (sheet.offset >= uint64_t(m_stream.size()) || !walker.next(&r) || r.size < 4
        || biffOfBof(r.id, r.data, r.size) != m_biff || u16(r.data + 2) != biff::kWorksheet) {
        *error = damaged(QStringLiteral("工作表“%1”的位置无效").arg(sheet.name));
        return false;
    }
    const biff::TextCodePage &cp = *m_codePage;
    const std::vector<QString> noSharedStrings;
    biff::SheetCells cells(range, m_xfKinds, m_date1904, noSharedStrings, sink,
                           biff::scanSheet(m_stream, sheet.offset, true));
    // A BIFF2 cell's XF is in its first attribute byte, 63 meaning the last IXFE record's; a
    // file without XF records names the format in the second byte instead.
    uint16_t ixfe = 0;
    // An attribute byte of 0x7F masks to 63 and takes the last IXFE value, which is why IXFE
    // records must be handled in stream order with the cells.
    const auto xf2 = [&](const unsigned char *attr) -> uint16_t {
        if (!m_sawXf)
            return attr[1] & 0x3F;
        const uint16_t xf = attr[0] & 0x3F;
        return xf == 63 ? ixfe : xf;
    };
    const auto tooShort = [&] {
        *error = damaged(QStringLiteral("工作表“%1”中的单元格记录过短").arg(sheet.name));
        return false;
    };
    biff::SheetRecords records(walker, true);
    bool pendingString = false;
    uint32_t pendingRow = 0, pendingCol = 0;
    while (records.next(&r)) {
        const unsigned char *p = r.data;
        // A formula's text result follows in a STRING record. Other records in between cancel the
        // wait, save those keepsPendingString() lets through, so that a stray STRING cannot land
        // in an earlier formula's cell.
        if (r.id != String2 && !biff::keepsPendingString(r.id))
            pendingString = false;
        const biff::CellRecord taken = biff::takeValueCell(r, cells);
        if (taken == biff::CellRecord::TooShort)
            return tooShort();
        if (taken == biff::CellRecord::Taken)
            continue;
        QString text;
        switch (r.id) {
        case Ixfe2:
            if (r.size >= 2)
                ixfe = u16(p);
            break;
        case Integer2:
            if (r.size < 9)
                return tooShort();
            // Row and column take four bytes and the attributes three, so the value starts at byte
            // 7. It is unsigned: 0xFFFF is 65535.
            cells.number(u16(p), u16(p + 2), xf2(p + 4), double(u16(p + 7)));
            break;
        case Number2:
            if (r.size < 15)
                return tooShort();
            cells.number(u16(p), u16(p + 2), xf2(p + 4), bytes::f64(p + 7));
            break;
        case Label2:
            if (r.size < 8 || !countedText(cp, p + 7, r.size - 7, 1, &text))
                return tooShort();
            cells.text(u16(p), u16(p + 2), text);
            break;
        case BoolErr2:
            if (r.size < 9)
                return tooShort();
            // Byte 8 tells whether byte 7 is an error code or a truth value.
            if (p[8])
                cells.error(u16(p), u16(p + 2), p[7]);
            else
                cells.boolean(u16(p), u16(p + 2), p[7] != 0);
            break;
        case biff::Label:
        case RString: // a label with font runs behind its text
            // The two-byte count follows row, column and XF. Only the counted bytes are decoded,
            // which leaves the font runs out.
            if (r.size < 8 || !countedText(cp, p + 6, r.size - 6, 2, &text))
                return tooShort();
            cells.text(u16(p), u16(p + 2), text);
            break;
        case biff::Formula:
        case biff::Formula3:
        case biff::Formula4: {
            // The cached result: 8 bytes behind the XF (BIFF2: behind three attribute bytes).
            const bool old = m_biff == 2 && r.id == biff::Formula;
            // 7 + 8 bytes in BIFF2, 6 + 8 in the later layouts.
            if (r.size < (old ? 15 : 14))
                return tooShort();
            const uint32_t row = u16(p), col = u16(p + 2);
            const uint16_t xf = old ? xf2(p + 4) : u16(p + 4);
            const unsigned char *result = p + (old ? 7 : 6);
            if (biff::takeFormulaResult(cells, row, col, xf, result)) {
                // The STRING record names no cell, so the formula's position is kept for it.
                pendingString = true;
                pendingRow = row;
                pendingCol = col;
            }
            break;
        }
        case String2:
        case biff::String:
            if (pendingString) {
                pendingString = false;
                // The count is in characters, fewer than the bytes in a double-byte code page:
                // the text is the rest of the record.
                const int lenBytes = r.id == String2 ? 1 : 2;
                // A two-byte count of 5 needs at least 7 bytes in the record. More may follow the
                // count, and all of it is decoded.
                if (r.size < lenBytes || (lenBytes == 1 ? p[0] : u16(p)) > r.size - lenBytes) {
                    *error = damaged(QStringLiteral("公式结果文本过短"));
                    return false;
                }
                text = cp.decode(p + lenBytes, r.size - lenBytes);
                cells.text(pendingRow, pendingCol, text);
            }
            break;
        default:
            break;
        }
    }
    return biff::finishSheet(records, cells, sheet.name, error);
}

} // namespace office
