/*
 * Checks one workbook row and fills an ImportRow, stopping at the first fault with a message that
 * names the row. The cell texts are tested first, from column A to F, and the server checks run
 * only once these hold: the book exists, the user has the right to it, the security is accepted.
 * An empty result means the row passed.
 */
#include "import/rowchecks.h"

#include "import/cellreader.h"
#include "import/importrow.h"
#include "import/serverchecks.h"

namespace zkimport {

namespace {

enum Column { ColZtbh = 0, ColZqlb, ColZqdm, ColSfzt, ColZtms, ColZtrq };

QString rowMessage(int rowNumber, const QString &text)
{
    return QStringLiteral("第") + QString::number(rowNumber) + text;
}

} // namespace

// After a failure row holds only what was filled before the fault. failedColumn may be null; it
// receives the zero-based column and is left alone when the row passes.
QString checkImportRow(const data::Recordset &records, int rowNumber, ServerChecks &checks, ImportRow &row,
                       int *failedColumn)
{
    row = ImportRow();
    int column = ColZtbh;
    // Captures column by reference, so column must be set before each check that can fail.
    const auto fail = [&](const char *text) {
        if (failedColumn)
            *failedColumn = column;
        return rowMessage(rowNumber, QString::fromUtf8(text));
    };

    const auto ztbh = readCellText(records, ColZtbh);
    if (!ztbh)
        return fail("行【账套编号】列读取失败");
    row.ztbh = *ztbh;

    column = ColZqlb;
    const auto zqlb = readCellText(records, ColZqlb);
    if (!zqlb)
        return fail("行【证券类别】列读取失败");
    row.zqlb = *zqlb;
    if (row.zqlb != QLatin1String("4") && row.zqlb != QLatin1String("11"))
        return fail("行【证券类别】内容只能为4（基金），11理财产品");

    column = ColZqdm;
    const auto zqdm = readCellText(records, ColZqdm);
    if (!zqdm)
        return fail("行【证券代码】列读取失败");
    row.zqdm = *zqdm;

    column = ColSfzt;
    const auto sfzt = readCellText(records, ColSfzt);
    if (!sfzt)
        return fail("行【是否转投】列读取失败");
    row.sfzt = *sfzt;
    if (row.sfzt != QLatin1String("0") && row.sfzt != QLatin1String("1"))
        return fail("行【是否转投】格式错误，只能为0或1");

    // Columns E and F are read only when the values before them call for them.
    if (row.sfzt == QLatin1String("1")) {
        column = ColZtms;
        const auto ztms = readCellText(records, ColZtms);
        if (!ztms)
            return fail("行【转投模式】列读取失败");
        row.ztms = *ztms;
        if (row.ztms != QLatin1String("1") && row.ztms != QLatin1String("2"))
            return fail("行【转投模式】格式错误，只能为1或2");
    }
    // ztms is still empty when sfzt is "0", so such a row needs columns A to D only.
    if (row.ztms == QLatin1String("2")) {
        column = ColZtrq;
        const auto ztrq = readCellText(records, ColZtrq);
        if (!ztrq)
            return fail("行【转投日期】列读取失败");
        row.ztrq = dateRuleText(*ztrq);
        // The zero date marks an unreadable text, so a cell that really holds that day is refused
        // as well.
        if (row.ztrq == QLatin1String("18991230"))
            return fail("行【转投日期】列格式不正确，需为8位数字格式");
    }

    column = ColZtbh;
    if (!checks.CheckZtbhExists(row.ztbh))
        return fail("行【账套编号】不存在");
    if (!checks.CheckZtbhRight(row.ztbh)) {
        if (failedColumn)
            *failedColumn = ColZtbh;
        return rowMessage(rowNumber, QStringLiteral("行账套编号为") + row.ztbh
                                         + QStringLiteral("的账套，当前用户没有权限"));
    }
    column = ColZqdm;
    // Also fills row.zqnm, which the duplicate check uses in its key.
    if (!checks.CheckZqdm(row.zqdm, row.zqlb, row.zqnm))
        return fail("行【证券代码】错误，只支持填入交易市场为银行间，证券类别为基金和理财产品，"
                    "且类型为复利型的货币型证券");
    return {};
}

} // namespace zkimport
