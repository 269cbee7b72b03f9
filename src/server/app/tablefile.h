#pragma once

// A table of texts from a CSV file (UTF-8 with or without its byte-order mark, or GBK) or
// from the first sheet of an .xlsx workbook: the header row's column names and the rows
// after it, each with its line in the file.
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

namespace divrin::server {

struct FileRow
{
    int line = 0;           // in the file, from 1; the header is the first row
    QStringList cells;      // by column, trimmed; shorter than the header when the row ends early
};

struct TableFile
{
    QStringList header;
    std::vector<FileRow> rows;   // rows without any value are left out

    // The column's index, -1 when the header has no such column.
    int column(const QString &name) const { return int(header.indexOf(name)); }
};

// nullopt with *error: the file cannot be read, is neither UTF-8 nor GBK, or has no header.
std::optional<TableFile> readTableFile(const QString &path, QString *error);

// The same over the bytes of a CSV file.
std::optional<TableFile> parseCsv(const QByteArray &bytes, QString *error);

} // namespace divrin::server
