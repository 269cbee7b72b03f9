/*
 * Breaks a query of the one supported form into a sheet name and a 0-based cell range. The table
 * name is taken from its brackets, backquotes or bare word, split at its last dollar sign and
 * freed of quotes. The range is then read corner by corner, and open sides are widened to the
 * .xlsx limits. A query that fails at any step gives nullopt and a message that quotes the part at
 * fault.
 */
#include "workbookquery.h"

#include <QRegularExpression>

namespace zkcommon {

namespace {

struct CellRef
{
    int row = -1;   // -1: a column only ("A")
    int col = -1;   // -1: a row only ("1")
};

// "A1", "IU65535", "A", "3"; 0-based, checked against the .xlsx limits.
std::optional<CellRef> parseCellRef(const QString &text)
{
    // Both halves are optional in the pattern, so it also matches an empty text, which is refused
    // separately below.
    static const QRegularExpression re(QStringLiteral("^\\$?([A-Za-z]{0,3})\\$?([0-9]{0,7})$"));
    const auto m = re.match(text);
    if (!m.hasMatch() || text.isEmpty())
        return std::nullopt;
    CellRef ref;
    const QString letters = m.captured(1).toUpper();
    if (!letters.isEmpty()) {
        // Letters are digits of a base-26 number without a zero: IU is 9 * 26 + 21 = 255, hence
        // index 254.
        int col = 0;
        for (QChar c : letters)
            col = col * 26 + (c.unicode() - u'A' + 1);
        if (col > kMaxXlsxCol + 1)
            return std::nullopt;
        ref.col = col - 1;
    }
    const QString digits = m.captured(2);
    if (!digits.isEmpty()) {
        // At most seven digits get this far, so the conversion cannot overflow.
        const int row = digits.toInt();
        if (row < 1 || row > kMaxXlsxRow + 1)
            return std::nullopt;
        ref.row = row - 1;
    }
    return ref;
}

QString rangeError(const QString &range)
{
    return QStringLiteral("无法识别的单元格区域：%1").arg(range);
}

} // namespace

std::optional<WorkbookQuery> parseWorkbookQuery(const QString &query, QString *error)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*select\\s+\\*\\s+from\\s+(?:\\[([^\\]]*)\\]|`([^`]*)`|(\\S+))\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(query);
    if (!m.hasMatch()) {
        if (error)
            *error = QStringLiteral("不支持的查询语句：%1（只支持 select * from [工作表$区域]）").arg(query);
        return std::nullopt;
    }
    // A group that took no part in the match is null, which tells it from brackets that are
    // present but empty.
    QString table = m.captured(1);
    if (table.isNull())
        table = m.captured(2);
    if (table.isNull())
        table = m.captured(3);

    // A sheet name with blanks comes quoted: ['My Sheet$A1:F9'] or ['My Sheet'$A1:F9].
    const int dollar = table.lastIndexOf(u'$');
    if (dollar < 0) {
        if (error)
            *error = QStringLiteral("查询中缺少工作表或区域（应为 [工作表$区域]）：%1").arg(table);
        return std::nullopt;
    }
    // Splitting at the last dollar sign lets a sheet name contain one itself. When the quotes
    // enclose name and range together, the split leaves the opening quote on the sheet and the
    // closing one on the range, so each side loses one.
    QString sheet = table.left(dollar);
    QString range = table.mid(dollar + 1).trimmed();
    if (sheet.startsWith(u'\'') && range.endsWith(u'\'') && !sheet.endsWith(u'\'')) {
        sheet.remove(0, 1);
        range.chop(1);
    } else if (sheet.size() >= 2 && sheet.startsWith(u'\'') && sheet.endsWith(u'\'')) {
        sheet = sheet.mid(1, sheet.size() - 2);
    }

    WorkbookQuery result;
    result.sheet = sheet;
    if (range.isEmpty()) {
        result.wholeSheet = true;
        // These are the .xlsx limits; readWorkbook cuts them down for an .xls file.
        result.range = {0, kMaxXlsxRow, 0, kMaxXlsxCol};
        return result;
    }

    const QStringList corners = range.split(u':');
    if (corners.size() > 2) {
        if (error)
            *error = rangeError(range);
        return std::nullopt;
    }
    // Without a colon the list has one element, so first and last are the same corner.
    const auto first = parseCellRef(corners.first().trimmed());
    const auto last = parseCellRef(corners.last().trimmed());
    if (!first || !last) {
        if (error)
            *error = rangeError(range);
        return std::nullopt;
    }
    // "A:F" takes whole columns, "2:9" whole rows; a single cell is a range of one.
    const bool firstHasBoth = first->row >= 0 && first->col >= 0;
    const bool lastHasBoth = last->row >= 0 && last->col >= 0;
    const bool columnsOnly = first->row < 0 && last->row < 0 && first->col >= 0 && last->col >= 0;
    const bool rowsOnly = first->col < 0 && last->col < 0 && first->row >= 0 && last->row >= 0;
    // Both corners must be of the same kind. "A1:C" is refused for mixing kinds, and a lone "A"
    // because whole columns or rows need the colon.
    if (!(firstHasBoth && lastHasBoth) && !(corners.size() == 2 && (columnsOnly || rowsOnly))) {
        if (error)
            *error = rangeError(range);
        return std::nullopt;
    }
    office::SheetRange r;
    // A missing half opens the range to the edge: "A:F" becomes rows 0 to 1048575 and columns 0 to
    // 5. Reversed corners such as "B2:A1" are not swapped but refused below.
    r.firstRow = first->row < 0 ? 0 : first->row;
    r.lastRow = last->row < 0 ? kMaxXlsxRow : last->row;
    r.firstCol = first->col < 0 ? 0 : first->col;
    r.lastCol = last->col < 0 ? kMaxXlsxCol : last->col;
    if (r.firstRow > r.lastRow || r.firstCol > r.lastCol) {
        if (error)
            *error = rangeError(range);
        return std::nullopt;
    }
    result.range = r;
    return result;
}

} // namespace zkcommon
