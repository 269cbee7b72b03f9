/*
 * Builds the command line of each reader in the comparison and tests whether that reader can run
 * here; none is started on the file. Each function returns a Reader with its label, its arguments
 * ending in the file, and an installed flag. The flag comes from a file test for programs next to
 * this executable, a PATH search for xlsx2csv, and a trial import for the Python modules.
 */
#include "peers.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace peers {

namespace {

// Debian's python3-openpyxl and python3-xlrd belong to the system interpreter, which another
// python3 earlier on the PATH (pyenv, a virtual environment) would hide.
std::string python()
{
    // With no python3 in either place this is an empty string.
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? "/usr/bin/python3"
                                                             : QStandardPaths::findExecutable(QStringLiteral("python3")).toStdString();
}

bool pythonHas(const char *module)
{
    QProcess probe;
    probe.start(QString::fromStdString(python()), {QStringLiteral("-c"), QStringLiteral("import %1").arg(QString::fromLatin1(module))});
    // A real import also catches a module that is present but fails to load. An interpreter that
    // can't start, or takes over 60 seconds, counts as not having it.
    return probe.waitForFinished(60000) && probe.exitCode() == 0;
}

std::string beside(const char *program)
{
    return (QCoreApplication::applicationDirPath() + u'/' + QString::fromLatin1(program)).toStdString();
}

} // namespace

Reader xlsdump(const QString &file)
{
    const std::string program = beside("xlsdump");
    return {"xlsdump (ours)", {program, file.toStdString()}, QFile::exists(QString::fromStdString(program))};
}

Reader openpyxl(const QString &xlsx)
{
    // With -c, sys.argv[0] is "-c" itself, so the file is sys.argv[1]. Empty cells come as None
    // and aren't counted.
    const char *script =
        "import sys, openpyxl\n"
        "wb = openpyxl.load_workbook(sys.argv[1], read_only=True)\n"
        "n = 0\n"
        "for row in wb.worksheets[0].iter_rows(values_only=True):\n"
        "    n += sum(1 for v in row if v is not None)\n"
        "print(n)\n";
    return {"openpyxl (read-only)", {python(), "-c", script, xlsx.toStdString()}, pythonHas("openpyxl")};
}

Reader xlsx2csv(const QString &xlsx)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xlsx2csv"));
    return {"xlsx2csv", {program.toStdString(), xlsx.toStdString()}, !program.isEmpty()};
}

Reader xlrd(const QString &xls)
{
    // xlrd gives empty cells as '' rather than None, hence the different test from the openpyxl
    // script.
    const char *script =
        "import sys, xlrd\n"
        "sheet = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
        "n = 0\n"
        "for r in range(sheet.nrows):\n"
        "    n += sum(1 for v in sheet.row_values(r) if v != '')\n"
        "print(n)\n";
    return {"xlrd", {python(), "-c", script, xls.toStdString()}, pythonHas("xlrd")};
}

Reader freexl(const QString &xls)
{
    const std::string program = beside("freexlcount");
    return {"FreeXL (freexlcount)", {program, xls.toStdString()}, QFile::exists(QString::fromStdString(program))};
}

} // namespace peers
