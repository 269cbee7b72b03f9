/*
 * Reads a saved workbook by independent routes and reduces the results to maps keyed by zero-based
 * row and column, so that a test can look up the same cell in each. CollectSink takes the cells
 * our own reader pushes, the FreeXL functions walk that library's grid, and xlrdRead runs a Python
 * script and parses its tab-separated output. freexlCells and xlrdRead give nullopt on failure, so
 * check the result before using it.
 */
#pragma once

// What our reader, FreeXL and python3-xlrd make of a file, in forms a test can compare.

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>

#include <freexl.h>

#include "office/workbookcells.h"

namespace oracle {

using Pos = std::pair<int, int>;

class CollectSink : public office::CellSink
{
public:
    // Pairs compare by row, then column, so {1, 0} after {0, 5} is in order while {0, 4} is not. A
    // repeated position also clears rowMajor; it overwrites the map entry but stays twice in
    // order.
    void cell(int row, int col, const office::CellValue &value) override
    {
        if (!order.empty() && order.back() >= Pos{row, col})
            rowMajor = false;
        order.push_back({row, col});
        cells[{row, col}] = value;
    }
    std::map<Pos, office::CellValue> cells;
    std::vector<Pos> order;
    bool rowMajor = true;
};

struct FreeXlCell {
    int type = FREEXL_CELL_NULL;
    double number = 0;
    QString text;
};

// Cells of one sheet as FreeXL gives them; nullopt when FreeXL cannot open the file.
inline std::optional<std::map<Pos, FreeXlCell>> freexlCells(const QString &path, int sheet = 0)
{
    const void *h = nullptr;
    if (freexl_open(QFile::encodeName(path).constData(), &h) != FREEXL_OK)
        return std::nullopt;
    std::map<Pos, FreeXlCell> out;
    unsigned int rows = 0;
    unsigned short cols = 0;
    // A sheet index out of range ends here as nullopt. The handle is already open, so it has to be
    // closed before leaving.
    if (freexl_select_active_worksheet(h, (unsigned short)sheet) != FREEXL_OK
        || freexl_worksheet_dimensions(h, &rows, &cols) != FREEXL_OK) {
        freexl_close(h);
        return std::nullopt;
    }
    for (unsigned r = 0; r < rows; ++r) {
        for (unsigned c = 0; c < cols; ++c) {
            FreeXL_CellValue v;
            // Empty cells are left out, so a position missing from the map means an empty cell.
            if (freexl_get_cell_value(h, r, (unsigned short)c, &v) != FREEXL_OK || v.type == FREEXL_CELL_NULL)
                continue;
            FreeXlCell cell;
            cell.type = v.type;
            // Integers and doubles share one field, with type telling them apart. The other kinds,
            // dates included, come as strings, which are copied because FreeXL's memory goes with
            // the handle.
            if (v.type == FREEXL_CELL_INT)
                cell.number = v.value.int_value;
            else if (v.type == FREEXL_CELL_DOUBLE)
                cell.number = v.value.double_value;
            else
                cell.text = QString::fromUtf8(v.value.text_value);
            out[{int(r), int(c)}] = cell;
        }
    }
    freexl_close(h);
    return out;
}

// An empty list also stands for a file FreeXL cannot open.
inline QStringList freexlSheetNames(const QString &path)
{
    const void *h = nullptr;
    QStringList names;
    if (freexl_open(QFile::encodeName(path).constData(), &h) != FREEXL_OK)
        return names;
    unsigned int count = 0;
    freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &count);
    for (unsigned i = 0; i < count; ++i) {
        const char *name = nullptr;
        if (freexl_get_worksheet_name(h, (unsigned short)i, &name) == FREEXL_OK)
            names << QString::fromUtf8(name);
    }
    freexl_close(h);
    return names;
}

struct XlrdCell {
    int type = 0; // xlrd ctype: 1 text, 2 number, 3 date, 4 bool, 5 error
    QString value;
};
struct XlrdBook {
    QStringList sheets;
    std::map<std::pair<QString, Pos>, XlrdCell> cells; // by sheet name and position
};

inline bool xlrdAvailable()
{
    QProcess p;
    p.start(QStringLiteral(ZK_PYTHON), {QStringLiteral("-c"), QStringLiteral("import xlrd")});
    // A missing interpreter never starts, so waitForFinished gives false; a missing module makes
    // Python exit with a nonzero code.
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// nullopt with the script's complaint in error when xlrd refuses the file.
inline std::optional<XlrdBook> xlrdRead(const QString &path, QString *error)
{
    QProcess p;
    p.start(QStringLiteral(ZK_PYTHON), {QStringLiteral(ZK_XLRD_DUMP), path});
    // A timeout ends here as well, so the error text may be empty. error must not be null, and it
    // is left alone on success.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        *error = QString::fromUtf8(p.readAllStandardError());
        return std::nullopt;
    }
    XlrdBook book;
    QString sheet;
    // An "S" line names a sheet, and the "C" lines after it belong to that sheet with row, column,
    // type and value. Lines of another shape, such as the empty piece after the last newline, are
    // skipped, so values must not contain tabs.
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        const QStringList f = QString::fromUtf8(line).split(QLatin1Char('\t'));
        if (f.size() == 2 && f[0] == QLatin1String("S")) {
            sheet = f[1];
            book.sheets << sheet;
        } else if (f.size() == 5 && f[0] == QLatin1String("C")) {
            book.cells[{sheet, {f[1].toInt(), f[2].toInt()}}] = {f[3].toInt(), f[4]};
        }
    }
    return book;
}

} // namespace oracle
