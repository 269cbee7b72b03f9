#include "peers.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <freexl.h>

namespace peers {

namespace {

// Runs a program to its end; its standard output is the count it prints (cells or bytes).
std::optional<double> runTimed(const QString &program, const QStringList &args, qint64 *count)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return std::nullopt;
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (count)
        *count = process.readAllStandardOutput().trimmed().toLongLong();
    return seconds;
}

// Debian's python3-openpyxl and python3-xlrd belong to the system interpreter, which another
// python3 earlier on the PATH (pyenv, a virtual environment) would hide.
QString python()
{
    const QString system = QStringLiteral("/usr/bin/python3");
    return QFile::exists(system) ? system : QStringLiteral("python3");
}

bool pythonHas(const char *module)
{
    QProcess probe;
    probe.start(python(), {QStringLiteral("-c"), QStringLiteral("import %1").arg(QString::fromLatin1(module))});
    return probe.waitForFinished(60000) && probe.exitCode() == 0;
}

} // namespace

std::optional<double> openpyxlSeconds(const QString &xlsx, qint64 *cells)
{
    if (!pythonHas("openpyxl"))
        return std::nullopt;
    const QString script = QStringLiteral(
        "import sys, openpyxl\n"
        "wb = openpyxl.load_workbook(sys.argv[1], read_only=True)\n"
        "n = 0\n"
        "for row in wb.worksheets[0].iter_rows(values_only=True):\n"
        "    n += sum(1 for v in row if v is not None)\n"
        "print(n)\n");
    return runTimed(python(), {QStringLiteral("-c"), script, xlsx}, cells);
}

std::optional<double> xlsx2csvSeconds(const QString &xlsx, qint64 *bytes)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xlsx2csv")).isEmpty())
        return std::nullopt;
    const QString csv = xlsx + QStringLiteral(".csv");
    const auto seconds = runTimed(QStringLiteral("xlsx2csv"), {xlsx, csv}, nullptr);
    if (bytes)
        *bytes = QFile(csv).size();
    QFile::remove(csv);
    return seconds;
}

std::optional<double> xlrdSeconds(const QString &xls, qint64 *cells)
{
    if (!pythonHas("xlrd"))
        return std::nullopt;
    const QString script = QStringLiteral(
        "import sys, xlrd\n"
        "sheet = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
        "n = 0\n"
        "for r in range(sheet.nrows):\n"
        "    n += sum(1 for v in sheet.row_values(r) if v != '')\n"
        "print(n)\n");
    return runTimed(python(), {QStringLiteral("-c"), script, xls}, cells);
}

std::optional<double> freexlSeconds(const QString &xls, qint64 *cells)
{
    QElapsedTimer timer;
    timer.start();
    const void *handle = nullptr;
    if (freexl_open(QFile::encodeName(xls).constData(), &handle) != FREEXL_OK)
        return std::nullopt;
    unsigned int rows = 0;
    unsigned short columns = 0;
    qint64 n = 0;
    if (freexl_select_active_worksheet(handle, 0) == FREEXL_OK
        && freexl_worksheet_dimensions(handle, &rows, &columns) == FREEXL_OK) {
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue value;
                if (freexl_get_cell_value(handle, r, c, &value) == FREEXL_OK && value.type != FREEXL_CELL_NULL)
                    ++n;
            }
        }
    }
    freexl_close(handle);
    if (cells)
        *cells = n;
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace peers
