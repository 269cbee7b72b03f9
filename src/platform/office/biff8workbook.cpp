/*
 * Reads an Excel BIFF8 stream in two stages. open() walks the workbook's global records up to
 * their end record and gathers the sheet list, shared strings, date mode and the kinds of the cell
 * formats. readSheet() then starts at one sheet's offset, walks its records and hands the cells to
 * a SheetCells built on the caller's range and sink. It relies on what open() stored, so open()
 * must have succeeded first. Damage found on the way ends either stage with false and a message in
 * error.
 */
#include "biff8workbook_p.h"

#include <algorithm>

#include "biffbook_p.h"
#include "biffcells_p.h"
#include "biffdecrypt_p.h"
#include "continuedstrings_p.h"
#include "sheetcells_p.h"

namespace office {

using biff::damaged;
using bytes::u16;
using bytes::u32;

namespace {

// An XLUnicodeString that lies inside one record, decoded without the CONTINUE machinery.
bool plainString(const unsigned char *p, qsizetype size, QString *out)
{
    // The header is a 16-bit character count and a flag byte whose low bit selects two-byte
    // characters. Five wide characters thus need 3 + 10 = 13 bytes; bytes left over after the text
    // are ignored.
    if (size < 3)
        return false;
    const qsizetype count = u16(p);
    const bool wide = p[2] & 1;
    if (3 + count * (wide ? 2 : 1) > size)
        return false;
    if (wide) {
        *out = QString(count, Qt::Uninitialized);
        std::memcpy(out->data(), p + 3, size_t(count) * 2);
    } else {
        *out = QString::fromLatin1(reinterpret_cast<const char *>(p + 3), count);
    }
    return true;
}

} // namespace

bool Biff8Workbook::open(QByteArrayView stream, QString *error)
{
    m_stream = stream;
    biff::RecordWalker walker(stream, 0);
    biff::RecordView r;
    // Four bytes are needed because the version and the substream type are read from offsets 0 and
    // 2.
    if (!walker.next(&r) || r.id != biff::Bof || r.size < 4) {
        *error = damaged(QStringLiteral("缺少文件起始记录"));
        return false;
    }
    const uint16_t version = u16(r.data);
    if (version != biff::kBiff8 || u16(r.data + 2) != biff::kGlobals) {
        *error = QStringLiteral("不支持的工作簿版本（%1）").arg(version, 4, 16, QLatin1Char('0'));
        return false;
    }

    biff::NumberFormatTable formats;
    biff::ContinuedData sst;
    bool inSst = false;
    uint32_t sstCount = 0;
    qsizetype sstBytes = 0;
    bool sawEof = false;
    while (!sawEof && walker.next(&r)) {
        // A Continue record extends the record before it, so any other record ends the run that
        // belongs to the string table.
        if (r.id != biff::Continue)
            inSst = false;
        switch (r.id) {
        case biff::FilePass: {
            QByteArray clear;
            switch (biff::decryptWithDefaultPassword(stream, r.data, r.size, &clear)) {
            case biff::Decryption::Decrypted:
                // Read again from the start, in clear; that stream has no FILEPASS record.
                m_decrypted = std::move(clear);
                // Drops what records before FilePass may have set, or the second reading would add
                // to it. The strings and format kinds are assigned after the loop, so they need no
                // reset.
                m_sheets.clear();
                m_date1904 = false;
                // The view passed on does not own its bytes; m_decrypted keeps them alive.
                return open(QByteArrayView(m_decrypted), error);
            case biff::Decryption::Damaged:
                *error = damaged(QStringLiteral("加密信息无效"));
                return false;
            case biff::Decryption::OtherPassword:
            case biff::Decryption::Unsupported:
                break;
            }
            *error = QStringLiteral("工作簿已加密（设有打开密码），无法读取");
            return false;
        }
        case biff::DateMode:
            if (r.size >= 2 && u16(r.data) == 1)
                m_date1904 = true;
            break;
        case biff::Format:
            // Two bytes of format index plus the three-byte string header make five. A format text
            // that cannot be read is skipped without failing the workbook.
            if (r.size >= 5) {
                biff::ContinuedData text;
                text.add(r.data + 2, r.size - 2);
                QString format;
                if (text.readString(&format, false))
                    formats.addFormat(u16(r.data), format);
            }
            break;
        case biff::Xf:
            // Cells refer to an XF record by its position, so these are added in stream order.
            if (r.size >= 4)
                formats.addXf(u16(r.data + 2));
            break;
        case biff::BoundSheet: {
            if (r.size < 8)
                break;
            const int count = r.data[6];
            const bool wide = r.data[7] & 1;
            // The name starts at byte 8 and its count is a single byte, unlike the 16-bit one in
            // plainString(). Six wide characters need 8 + 12 = 20 bytes. The check comes before
            // the sheet type is looked at, so an overlong name fails the workbook for a chart
            // sheet too.
            if (8 + count * (wide ? 2 : 1) > r.size) {
                *error = damaged(QStringLiteral("工作表名称越界"));
                return false;
            }
            if (r.data[5] != 0)
                break; // chart, macro and module sheets hold no cells
            biff::SheetEntry sheet;
            sheet.offset = u32(r.data);
            if (wide) {
                sheet.name = QString(count, Qt::Uninitialized);
                std::memcpy(sheet.name.data(), r.data + 8, size_t(count) * 2);
            } else {
                sheet.name = QString::fromLatin1(reinterpret_cast<const char *>(r.data + 8), count);
            }
            m_sheets.push_back(sheet);
            break;
        }
        case biff::Sst:
            if (r.size < 8) {
                *error = damaged(QStringLiteral("共享字符串表过短"));
                return false;
            }
            // The first four bytes count the uses of strings in the workbook; the next four count
            // the distinct strings, which is the number stored here.
            sstCount = u32(r.data + 4);
            sst.clear();
            // Decoding waits until the whole run of records is collected, since a string may be
            // split between two of them, and its flag byte is then repeated at the start of the
            // next.
            sst.add(r.data + 8, r.size - 8);
            sstBytes = r.size - 8;
            inSst = true;
            break;
        case biff::Continue:
            if (inSst) {
                sst.add(r.data, r.size);
                sstBytes += r.size;
            }
            break;
        case biff::Eof:
            sawEof = true;
            break;
        default:
            break;
        }
    }
    if (!sawEof) {
        *error = damaged(walker.truncated() ? QStringLiteral("数据流被截断") : QStringLiteral("缺少结束记录"));
        return false;
    }
    // Every string takes at least three bytes: a count beyond that is a lie, not a reason to reserve.
    if (sstCount > uint64_t(sstBytes) / 3 + 1) {
        *error = damaged(QStringLiteral("共享字符串数 %1 超出记录长度").arg(sstCount));
        return false;
    }
    m_strings.resize(sstCount);
    // Empty strings keep their entry, because cells name a string by its index.
    for (uint32_t i = 0; i < sstCount; ++i) {
        if (!sst.readString(&m_strings[i])) {
            *error = damaged(QStringLiteral("共享字符串表在第 %1 项处中断").arg(i + 1));
            return false;
        }
    }
    // Done after the loop, when all Format and Xf records have been added.
    m_xfKinds = formats.xfKinds(true);
    return true;
}

QStringList Biff8Workbook::worksheetNames() const
{
    return biff::sheetNames(m_sheets);
}

bool Biff8Workbook::readSheet(int worksheet, const SheetRange &range, CellSink &sink, QString *error) const
{
    // The index counts the entries of m_sheets, where open() left out chart, macro and module
    // sheets.
    const biff::SheetEntry &sheet = m_sheets.at(size_t(worksheet));
    biff::RecordWalker walker(m_stream, sheet.offset);
    biff::RecordView r;
    // The offset comes from the file, so it is tested against the stream's size before the walker
    // reads there.
    if (sheet.offset >= uint64_t(m_stream.size()) || !walker.next(&r) || r.id != biff::Bof || r.size < 4
        || u16(r.data + 2) != biff::kWorksheet) {
        *error = damaged(QStringLiteral("工作表“%1”的位置无效").arg(sheet.name));
        return false;
    }

    biff::SheetCells cells(range, m_xfKinds, m_date1904, m_strings, sink,
                           biff::scanSheet(m_stream, sheet.offset, false));
    biff::SheetRecords records(walker, false);
    bool pendingString = false;
    uint32_t pendingRow = 0, pendingCol = 0;
    while (records.next(&r)) {
        const unsigned char *p = r.data;
        // A formula's text result follows in a String record, with certain other records allowed
        // between. Any other record cancels the wait, so that a stray String cannot land in an
        // earlier formula's cell.
        if (!biff::keepsPendingString(r.id))
            pendingString = false;
        if (biff::takeValueCell(r, cells) != biff::CellRecord::Other)
            continue; // a record too short for its cell is passed over
        switch (r.id) {
        case biff::LabelSst:
            // Row, column and XF index take two bytes each and the string index four. The range is
            // tested first, so a bad index in a cell outside it does not fail the sheet.
            if (r.size >= 10 && cells.inRange(u16(p), u16(p + 2))) {
                const uint32_t index = u32(p + 6);
                if (index >= m_strings.size()) {
                    *error = damaged(QStringLiteral("字符串索引 %1 越界").arg(index));
                    return false;
                }
                cells.sharedText(u16(p), u16(p + 2), index, m_strings[index].isEmpty());
            }
            break;
        case biff::Label:
            // Six bytes of cell header and three of string header are the minimum. A shorter
            // record is skipped, but text that overruns its record fails the sheet.
            if (r.size >= 9 && cells.inRange(u16(p), u16(p + 2))) {
                QString text;
                if (!plainString(p + 6, r.size - 6, &text)) {
                    *error = damaged(QStringLiteral("文本单元格过短"));
                    return false;
                }
                cells.text(u16(p), u16(p + 2), text);
            }
            break;
        case biff::Formula:
        case biff::Formula3:
        case biff::Formula4: // older record numbers, still written by some producers
            if (r.size >= 14 && cells.inRange(u16(p), u16(p + 2))) {
                const uint32_t row = u16(p), col = u16(p + 2);
                // A true result means the text is still to come, so the cell's position is
                // remembered for the String case.
                if (biff::takeFormulaResult(cells, row, col, u16(p + 4), p + 6)) {
                    pendingString = true;
                    pendingRow = row;
                    pendingCol = col;
                }
            }
            break;
        case biff::String:
            if (pendingString) {
                pendingString = false;
                biff::ContinuedData data;
                data.add(p, r.size);
                biff::RecordView more;
                // Peeking first leaves a record that is not a Continue in place for the main loop;
                // taking it here would lose it.
                while (walker.peek(&more) && more.id == biff::Continue) {
                    walker.next(&more);
                    data.add(more.data, more.size);
                }
                QString text;
                if (!data.readString(&text, false)) {
                    *error = damaged(QStringLiteral("公式结果文本过短"));
                    return false;
                }
                cells.text(pendingRow, pendingCol, text);
            }
            break;
        default:
            break;
        }
    }
    // The end of the loop does not itself mean success: the return value is what finishSheet()
    // makes of the records and cells.
    return biff::finishSheet(records, cells, sheet.name, error);
}

} // namespace office
