/*
 * Checks the arguments, converts the UTF-8 strings and lets readWorkbook do the work, then reports
 * the outcome as 1 or 0.
 */
#include "zkcommon.h"

// The module's entry to the workbook reader; nothing may escape into the caller as an exception.
unsigned char ReadExcelFile(const char *query, const char *fileName, unsigned char flag,
                            std::shared_ptr<data::Recordset> *recordset, QString *error)
{
    try {
        // Both outputs are cleared before the checks, so a failed call leaves no earlier recordset
        // behind.
        if (recordset)
            recordset->reset();
        if (error)
            error->clear();
        if (!query || !fileName || !recordset) {
            if (error)
                *error = QStringLiteral("读取 Excel 文件的参数不完整");
            return 0;
        }
        // Any nonzero flag makes the first row of the range name the fields.
        auto read = zkcommon::readWorkbook(QString::fromUtf8(query), QString::fromUtf8(fileName), flag != 0, error);
        if (!read)
            return 0;
        *recordset = std::move(read);
        return 1;
    } catch (...) {
        if (error)
            *error = QStringLiteral("读取 Excel 文件时发生意外错误");
        return 0;
    }
}
