#pragma once

// What a file is, by its first and last bytes: the workbook formats we read, and the table
// formats an operator may pick instead, so that a refusal can say what the file is.

#include <QString>

namespace zkcommon {

enum class FileFormat {
    Xlsx,      // a zip archive (OOXML, or one of the zips below)
    Xls,       // a compound file with a workbook stream, or a bare BIFF2-4 worksheet
    Empty,
    Text,      // CSV, tab-separated or other plain text, UTF-8, UTF-16 or a legacy code page
    Html,      // a web page, Excel's own HTML export included
    SpreadsheetMl, // Excel 2003 XML
    Sylk,
    Ods,       // OpenDocument spreadsheet
    Xlsb,      // Excel's binary workbook
    EncryptedPackage, // an .xlsx with an open password: a compound file around the zip
    Unknown,
};

FileFormat fileFormatOf(const QString &path);

// For the formats we do not read: "这是…文件，请…" saying what the file is and what to do.
QString notReadableText(FileFormat format);

} // namespace zkcommon
