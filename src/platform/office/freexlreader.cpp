/*
 * Reads a workbook through FreeXL and converts its cells to CellValue for the caller's sink. Both
 * entry points open their own Handle, which closes the FreeXL workbook on every return path, and
 * then list the sheet names. read goes on to pick a sheet, makes it the active one and walks the
 * part of the range that the sheet covers. A failure comes back as false with a bare cause in
 * *error, which must not be null here.
 */
#include "freexlreader_p.h"

#include <algorithm>

#include <QDate>
#include <QFile>
#include <QTime>

#include <freexl.h>

namespace office::freexl {

namespace {

// Owns one FreeXL workbook. Pass it by reference: a copy would close the same workbook twice.
class Handle
{
public:
    ~Handle()
    {
        if (m_handle)
            freexl_close(m_handle);
    }
    bool open(const QString &path, QString *error)
    {
        const int rc = freexl_open(QFile::encodeName(path).constData(), &m_handle);
        if (rc != FREEXL_OK) {
            // The destructor closes any handle that is not null, so a failed open has to leave
            // null.
            m_handle = nullptr;
            *error = rc == FREEXL_FILE_NOT_FOUND ? QStringLiteral("文件不存在")
                                                 : QStringLiteral("无法解析工作簿（FreeXL 错误 %1）").arg(rc);
            return false;
        }
        unsigned int password = 0;
        if (freexl_get_info(m_handle, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK
            && password == FREEXL_BIFF_OBFUSCATED) {
            *error = QStringLiteral("工作簿已加密（设有打开密码），无法读取");
            return false;
        }
        return true;
    }
    const void *get() const { return m_handle; }

private:
    const void *m_handle = nullptr;
};

// The position of a name in this list is also the index used to select the sheet. On failure out
// may already hold some of the names.
bool names(const Handle &h, QStringList *out)
{
    unsigned int count = 0;
    if (freexl_get_info(h.get(), FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK)
        return false;
    for (unsigned int i = 0; i < count; ++i) {
        const char *name = nullptr;
        if (freexl_get_worksheet_name(h.get(), (unsigned short)i, &name) != FREEXL_OK)
            return false;
        *out << QString::fromUtf8(name);
    }
    return true;
}

// Takes "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss" or "HH:mm:ss", depending on type, and gives days since
// the epoch with the time as a fraction. "2024-03-01 18:00:00" gives 45352 + 64800000 / 86400000 =
// 45352.75; the time "06:00:00" alone gives 0.25.
double oleDate(const char *text, int type)
{
    const QString s = QString::fromUtf8(text);
    static const QDate epoch(1899, 12, 30);
    double days = 0;
    QString timePart;
    if (type == FREEXL_CELL_TIME) {
        timePart = s;
    } else {
        days = double(epoch.daysTo(QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"))));
        if (type == FREEXL_CELL_DATETIME)
            timePart = s.mid(11);
    }
    if (!timePart.isEmpty())
        days += QTime::fromString(timePart, QStringLiteral("HH:mm:ss")).msecsSinceStartOfDay() / 86400000.0;
    return days;
}

} // namespace

bool sheetNames(const QString &path, QStringList *out, QString *error)
{
    Handle h;
    if (!h.open(path, error))
        return false;
    if (!names(h, out)) {
        *error = QStringLiteral("无法读取工作表列表");
        return false;
    }
    return true;
}

bool read(const QString &path, const QString &sheetName, const SheetRange &range, CellSink &sink,
          QString *error)
{
    Handle h;
    if (!h.open(path, error))
        return false;
    QStringList list;
    if (!names(h, &list) || list.isEmpty()) {
        *error = QStringLiteral("工作簿中没有工作表");
        return false;
    }
    // An empty name keeps index 0, the first sheet. Otherwise an exact match wins over one that
    // differs in case, even when that one comes earlier.
    int index = 0;
    if (!sheetName.isEmpty()) {
        index = int(list.indexOf(sheetName));
        if (index < 0) {
            for (int i = 0; i < list.size() && index < 0; ++i)
                if (list[i].compare(sheetName, Qt::CaseInsensitive) == 0)
                    index = i;
        }
        if (index < 0) {
            *error = QStringLiteral("工作簿中没有名为“%1”的工作表").arg(sheetName);
            return false;
        }
    }
    unsigned int rows = 0;
    unsigned short cols = 0;
    // The dimensions and the cell values are those of the active sheet, so the selection has to
    // come first.
    if (freexl_select_active_worksheet(h.get(), (unsigned short)index) != FREEXL_OK
        || freexl_worksheet_dimensions(h.get(), &rows, &cols) != FREEXL_OK) {
        *error = QStringLiteral("无法读取工作表“%1”").arg(list[index]);
        return false;
    }
    CellValue value;
    // Both ends become exclusive and are cut to the sheet's size: 10 rows against the default
    // lastRow 65534 give min(10, 65535) = 10, so rows 0 to 9 are read. A range that starts past
    // the end visits nothing and still succeeds. The casts need bounds that are not negative,
    // which XlsReader::read checks before it calls.
    const unsigned int lastRow = std::min<unsigned int>(rows, unsigned(range.lastRow) + 1);
    const unsigned int lastCol = std::min<unsigned int>(cols, unsigned(range.lastCol) + 1);
    for (unsigned int r = unsigned(range.firstRow); r < lastRow; ++r) {
        for (unsigned int c = unsigned(range.firstCol); c < lastCol; ++c) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(h.get(), r, (unsigned short)c, &cell) != FREEXL_OK)
                continue;
            // Reset for each cell, so that a number does not carry the text of an earlier cell.
            value = CellValue();
            switch (cell.type) {
            case FREEXL_CELL_INT:
                value.type = CellType::Number;
                value.number = cell.value.int_value;
                break;
            case FREEXL_CELL_DOUBLE:
                value.type = CellType::Number;
                value.number = cell.value.double_value;
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                value.type = CellType::Text;
                value.text = QString::fromUtf8(cell.value.text_value);
                break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                value.type = CellType::Date;
                value.number = oleDate(cell.value.text_value, cell.type);
                break;
            default:
                // This continues the column loop, not the switch, so empty cells and types not
                // listed above never reach the sink.
                continue;
            }
            if (value.type == CellType::Text && value.text.isEmpty())
                continue;
            sink.cell(int(r), int(c), value);
        }
    }
    return true;
}

} // namespace office::freexl
