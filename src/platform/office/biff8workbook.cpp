#include "biff8workbook_p.h"

#include <algorithm>
#include <map>

#include "biffrecords_p.h"
#include "continuedstrings_p.h"
#include "numberformats.h"

namespace office {

using bytes::u16;
using bytes::u32;

namespace {

QString damaged(const QString &what)
{
    return QStringLiteral("工作簿数据已损坏（%1）").arg(what);
}

QString errorText(uint8_t code)
{
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    case 0x2A: return QStringLiteral("#N/A");
    case 0x2B: return QStringLiteral("#GETTING_DATA");
    default: return QStringLiteral("#ERR%1").arg(code);
    }
}

// An XLUnicodeString that lies inside one record, decoded without the CONTINUE machinery.
bool plainString(const unsigned char *p, qsizetype size, QString *out)
{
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

// A cell as found in the records; texts stay indexes until the cell is handed on.
struct FoundCell {
    uint32_t key; // row << 16 | column: the sort order of the sink
    CellType type;
    bool ownText; // index into the sheet's own texts, else into the shared strings
    uint32_t index;
    double number;
};

} // namespace

Biff8Workbook::Opened Biff8Workbook::open(QByteArrayView stream, QString *error)
{
    m_stream = stream;
    biff::RecordWalker walker(stream, 0);
    biff::RecordView r;
    if (!walker.next(&r) || r.id != biff::Bof || r.size < 4) {
        *error = damaged(QStringLiteral("缺少文件起始记录"));
        return Opened::Failed;
    }
    const uint16_t version = u16(r.data);
    if (version < biff::kBiff8)
        return Opened::OlderBiff;
    if (version != biff::kBiff8 || u16(r.data + 2) != biff::kGlobals) {
        *error = QStringLiteral("不支持的工作簿版本（%1）").arg(version, 4, 16, QLatin1Char('0'));
        return Opened::Failed;
    }

    std::map<uint16_t, bool> formatIsDate;
    std::vector<uint16_t> xfFormats;
    biff::ContinuedData sst;
    bool inSst = false;
    uint32_t sstCount = 0;
    qsizetype sstBytes = 0;
    bool sawEof = false;
    while (!sawEof && walker.next(&r)) {
        if (r.id != biff::Continue)
            inSst = false;
        switch (r.id) {
        case biff::FilePass:
            *error = QStringLiteral("工作簿已加密（设有打开密码），无法读取");
            return Opened::Failed;
        case biff::DateMode:
            if (r.size >= 2 && u16(r.data) == 1)
                m_dateShift = 1462; // days from 1899-12-30 to the 1904 system's day 0
            break;
        case biff::Format:
            if (r.size >= 5) {
                biff::ContinuedData text;
                text.add(r.data + 2, r.size - 2);
                QString format;
                if (text.readString(&format, false))
                    formatIsDate[u16(r.data)] = isDateFormatText(format);
            }
            break;
        case biff::Xf:
            if (r.size >= 4)
                xfFormats.push_back(u16(r.data + 2));
            break;
        case biff::BoundSheet: {
            if (r.size < 8)
                break;
            const int count = r.data[6];
            const bool wide = r.data[7] & 1;
            if (8 + count * (wide ? 2 : 1) > r.size) {
                *error = damaged(QStringLiteral("工作表名称越界"));
                return Opened::Failed;
            }
            if (r.data[5] != 0)
                break; // chart, macro and module sheets hold no cells
            Sheet sheet;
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
                return Opened::Failed;
            }
            sstCount = u32(r.data + 4);
            sst.clear();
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
        return Opened::Failed;
    }
    // Every string takes at least three bytes: a count beyond that is a lie, not a reason to reserve.
    if (sstCount > uint64_t(sstBytes) / 3 + 1) {
        *error = damaged(QStringLiteral("共享字符串数 %1 超出记录长度").arg(sstCount));
        return Opened::Failed;
    }
    m_strings.resize(sstCount);
    for (uint32_t i = 0; i < sstCount; ++i) {
        if (!sst.readString(&m_strings[i])) {
            *error = damaged(QStringLiteral("共享字符串表在第 %1 项处中断").arg(i + 1));
            return Opened::Failed;
        }
    }
    m_xfIsDate.reserve(xfFormats.size());
    for (uint16_t f : xfFormats) {
        const auto it = formatIsDate.find(f);
        m_xfIsDate.push_back(it != formatIsDate.end() ? it->second : isBuiltinDateFormat(f));
    }
    return Opened::Ok;
}

QStringList Biff8Workbook::worksheetNames() const
{
    QStringList names;
    for (const Sheet &s : m_sheets)
        names << s.name;
    return names;
}

bool Biff8Workbook::readSheet(int worksheet, const SheetRange &range, CellSink &sink, QString *error) const
{
    const Sheet &sheet = m_sheets.at(size_t(worksheet));
    biff::RecordWalker walker(m_stream, sheet.offset);
    biff::RecordView r;
    if (sheet.offset >= uint64_t(m_stream.size()) || !walker.next(&r) || r.id != biff::Bof || r.size < 4
        || u16(r.data + 2) != biff::kWorksheet) {
        *error = damaged(QStringLiteral("工作表“%1”的位置无效").arg(sheet.name));
        return false;
    }

    std::vector<FoundCell> cells;
    std::vector<QString> texts;
    const auto inRange = [&range](uint32_t row, uint32_t col) {
        return int(row) >= range.firstRow && int(row) <= range.lastRow && int(col) >= range.firstCol
               && int(col) <= range.lastCol;
    };
    const auto numberType = [this](uint16_t xf) {
        return xf < m_xfIsDate.size() && m_xfIsDate[xf] ? CellType::Date : CellType::Number;
    };
    const auto addNumber = [&](uint32_t row, uint32_t col, uint16_t xf, double v) {
        if (inRange(row, col))
            cells.push_back({row << 16 | col, numberType(xf), false, 0, v});
    };
    int depth = 1; // embedded chart substreams have their own BOF ... EOF
    bool pendingString = false;
    uint32_t pendingKey = 0;
    while (depth > 0 && walker.next(&r)) {
        const unsigned char *p = r.data;
        if (r.id == biff::Bof) {
            ++depth;
            continue;
        }
        if (r.id == biff::Eof) {
            --depth;
            continue;
        }
        if (depth != 1)
            continue;
        // The STRING record follows its formula, with at most ARRAY, SHRFMLA or TABLE between.
        if (r.id != biff::String && r.id != biff::Array && r.id != biff::ShrFmla && r.id != biff::Table)
            pendingString = false;
        switch (r.id) {
        case biff::LabelSst:
            if (r.size >= 10 && inRange(u16(p), u16(p + 2))) {
                const uint32_t index = u32(p + 6);
                if (index >= m_strings.size()) {
                    *error = damaged(QStringLiteral("字符串索引 %1 越界").arg(index));
                    return false;
                }
                if (!m_strings[index].isEmpty())
                    cells.push_back({uint32_t(u16(p)) << 16 | u16(p + 2), CellType::Text, false, index, 0});
            }
            break;
        case biff::Label:
            if (r.size >= 9 && inRange(u16(p), u16(p + 2))) {
                QString text;
                if (!plainString(p + 6, r.size - 6, &text)) {
                    *error = damaged(QStringLiteral("文本单元格过短"));
                    return false;
                }
                if (!text.isEmpty()) {
                    cells.push_back({uint32_t(u16(p)) << 16 | u16(p + 2), CellType::Text, true,
                                     uint32_t(texts.size()), 0});
                    texts.push_back(text);
                }
            }
            break;
        case biff::Number:
            if (r.size >= 14)
                addNumber(u16(p), u16(p + 2), u16(p + 4), bytes::f64(p + 6));
            break;
        case biff::Rk:
            if (r.size >= 10)
                addNumber(u16(p), u16(p + 2), u16(p + 4), biff::decodeRk(u32(p + 6)));
            break;
        case biff::MulRk:
            if (r.size >= 6) {
                const uint32_t row = u16(p);
                const uint32_t first = u16(p + 2);
                const int n = (r.size - 6) / 6;
                for (int i = 0; i < n; ++i)
                    addNumber(row, first + uint32_t(i), u16(p + 4 + 6 * i), biff::decodeRk(u32(p + 6 + 6 * i)));
            }
            break;
        case biff::BoolErr:
            if (r.size >= 8 && inRange(u16(p), u16(p + 2))) {
                const uint32_t key = uint32_t(u16(p)) << 16 | u16(p + 2);
                if (p[7]) {
                    cells.push_back({key, CellType::Error, true, uint32_t(texts.size()), 0});
                    texts.push_back(errorText(p[6]));
                } else {
                    cells.push_back({key, CellType::Bool, false, 0, double(p[6] != 0)});
                }
            }
            break;
        case biff::Formula:
            if (r.size >= 14 && inRange(u16(p), u16(p + 2))) {
                const uint32_t key = uint32_t(u16(p)) << 16 | u16(p + 2);
                if (u16(p + 12) != 0xFFFF) {
                    addNumber(u16(p), u16(p + 2), u16(p + 4), bytes::f64(p + 6));
                } else if (p[6] == 0) {
                    pendingString = true;
                    pendingKey = key;
                } else if (p[6] == 1) {
                    cells.push_back({key, CellType::Bool, false, 0, double(p[8] != 0)});
                } else if (p[6] == 2) {
                    cells.push_back({key, CellType::Error, true, uint32_t(texts.size()), 0});
                    texts.push_back(errorText(p[8]));
                }
            }
            break;
        case biff::String:
            if (pendingString) {
                pendingString = false;
                biff::ContinuedData data;
                data.add(p, r.size);
                biff::RecordView more;
                while (walker.peek(&more) && more.id == biff::Continue) {
                    walker.next(&more);
                    data.add(more.data, more.size);
                }
                QString text;
                if (!data.readString(&text, false)) {
                    *error = damaged(QStringLiteral("公式结果文本过短"));
                    return false;
                }
                if (!text.isEmpty()) {
                    cells.push_back({pendingKey, CellType::Text, true, uint32_t(texts.size()), 0});
                    texts.push_back(text);
                }
            }
            break;
        default:
            break;
        }
    }
    if (depth > 0 && walker.truncated()) {
        *error = damaged(QStringLiteral("工作表“%1”被截断").arg(sheet.name));
        return false;
    }

    // Writers keep cells in row order, but nothing forces them to; a later duplicate wins.
    const bool sorted = std::is_sorted(cells.begin(), cells.end(),
                                       [](const FoundCell &a, const FoundCell &b) { return a.key < b.key; });
    if (!sorted)
        std::stable_sort(cells.begin(), cells.end(),
                         [](const FoundCell &a, const FoundCell &b) { return a.key < b.key; });
    CellValue value;
    for (size_t i = 0; i < cells.size(); ++i) {
        const FoundCell &c = cells[i];
        if (i + 1 < cells.size() && cells[i + 1].key == c.key)
            continue;
        value.type = c.type;
        switch (c.type) {
        case CellType::Text:
        case CellType::Error:
            value.text = c.ownText ? texts[c.index] : m_strings[c.index];
            value.number = 0;
            value.boolean = false;
            break;
        case CellType::Bool:
            value.text.clear();
            value.boolean = c.number != 0;
            value.number = 0;
            break;
        case CellType::Date:
            value.text.clear();
            value.number = c.number + m_dateShift;
            value.boolean = false;
            break;
        default:
            value.text.clear();
            value.number = c.number;
            value.boolean = false;
            break;
        }
        sink.cell(int(c.key >> 16), int(c.key & 0xFFFF), value);
    }
    return true;
}

} // namespace office
