#pragma once

// The workbook as our writers hold it before it goes to a file: sheets of cells by position.

#include <cstdint>
#include <map>
#include <vector>

#include <QByteArray>
#include <QString>

#include "workbookcells.h"

namespace office {

struct ModelCell {
    CellValue value;
    QString format; // number format of a date cell
};

struct ModelSheet {
    QString name;
    std::map<uint64_t, ModelCell> cells; // key: row << 16 | column, 0-based; row-major order

    static uint64_t key(int row, int col) { return uint64_t(row) << 16 | uint64_t(col); }
    static int row(uint64_t key) { return int(key >> 16); }
    static int col(uint64_t key) { return int(key & 0xFFFF); }
};

struct ModelWorkbook {
    std::vector<ModelSheet> sheets;
};

// Empty when Excel would take the name; otherwise why it would not.
QString sheetNameProblem(const QString &name);

// The Workbook stream of an Excel 97-2003 file; false when a cell lies outside its 65,536 rows
// by 256 columns.
bool buildBiff8Stream(const ModelWorkbook &book, QByteArray *stream, QString *error);
bool saveXls(const ModelWorkbook &book, const QString &path, QString *error);
bool saveXlsx(const ModelWorkbook &book, const QString &path, QString *error);

} // namespace office
