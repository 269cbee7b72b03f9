// bench_workbook [ROWS]: writes a ROWS-row (default 65,534) by 6-column import workbook of mixed
// text, number and date cells as .xlsx (libxlsxwriter) and .xls (office::XlsWriter), reads both
// through ReadExcelFile as the module does (dlopen, recordset included), then with the peers
// that are installed, and prints the times, the ratios and whether the targets are met.

#include <algorithm>
#include <cstdio>
#include <vector>

#include <dlfcn.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include "moduleapi/zkcommonprocs.h"
#include "office/xlswriter.h"
#include "peers.h"

namespace {

constexpr int kColumns = 6;
constexpr int kRuns = 5;

// Row r: book number (text), category (number), code (text), flag (number), mode (text), date.
QString bookText(int r) { return QStringLiteral("%1").arg(r % 5 + 1); }
QString codeText(int r) { return QStringLiteral("5%1").arg(r % 100000, 5, 10, QLatin1Char('0')); }
double category(int r) { return r % 2 ? 4 : 11; }
double dateSerial(int r) { return 43466 + r % 3650; }

bool writeXlsx(const QString &path, int rows)
{
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *ws = workbook_add_worksheet(book, "数据");
    lxw_format *date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    const char *titles[kColumns] = {"账套编号", "证券类别", "证券代码", "是否转投", "转投模式", "转投日期"};
    for (int c = 0; c < kColumns; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), titles[c], nullptr);
    for (int r = 1; r < rows; ++r) {
        worksheet_write_string(ws, lxw_row_t(r), 0, bookText(r).toUtf8().constData(), nullptr);
        worksheet_write_number(ws, lxw_row_t(r), 1, category(r), nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 2, codeText(r).toUtf8().constData(), nullptr);
        worksheet_write_number(ws, lxw_row_t(r), 3, r % 2, nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 4, r % 3 ? "2" : "1", nullptr);
        worksheet_write_number(ws, lxw_row_t(r), 5, dateSerial(r), date);
    }
    return workbook_close(book) == LXW_NO_ERROR;
}

bool writeXls(const QString &path, int rows)
{
    office::XlsWriter book;
    const int sheet = book.addSheet(QStringLiteral("数据"));
    const char *titles[kColumns] = {"账套编号", "证券类别", "证券代码", "是否转投", "转投模式", "转投日期"};
    for (int c = 0; c < kColumns; ++c)
        book.setText(sheet, 0, c, QString::fromUtf8(titles[c]));
    for (int r = 1; r < rows; ++r) {
        book.setText(sheet, r, 0, bookText(r));
        book.setNumber(sheet, r, 1, category(r));
        book.setText(sheet, r, 2, codeText(r));
        book.setNumber(sheet, r, 3, r % 2);
        book.setText(sheet, r, 4, r % 3 ? QStringLiteral("2") : QStringLiteral("1"));
        book.setDate(sheet, r, 5, dateSerial(r));
    }
    QString error;
    if (!book.save(path, &error)) {
        std::fprintf(stderr, "cannot write the .xls: %s\n", error.toUtf8().constData());
        return false;
    }
    return true;
}

struct Timing
{
    double best = 0;
    double median = 0;
    int records = 0;
};

// The best and the median of several full reads; the recordset is built and released each time.
std::optional<Timing> timeOurs(TReadExcelFile read, const QString &path)
{
    std::vector<double> seconds;
    Timing t;
    for (int i = 0; i < kRuns; ++i) {
        std::shared_ptr<data::Recordset> recordset;
        QString error;
        QElapsedTimer timer;
        timer.start();
        const bool ok = read("select * from [$A1:IU65535]", path.toUtf8().constData(), 0, &recordset, &error) == 1;
        seconds.push_back(double(timer.nsecsElapsed()) / 1e9);
        if (!ok) {
            std::fprintf(stderr, "ReadExcelFile failed: %s\n", error.toUtf8().constData());
            return std::nullopt;
        }
        t.records = recordset->recordCount();
    }
    std::sort(seconds.begin(), seconds.end());
    t.best = seconds.front();
    t.median = seconds[seconds.size() / 2];
    return t;
}

bool s_allMet = true;

void printPeer(const char *name, const std::optional<double> &peer, double ours, double factor, const char *unit,
               qint64 count)
{
    if (!peer) {
        std::printf("  %-22s not installed, skipped\n", name);
        return;
    }
    const double ratio = *peer / ours;
    const bool met = ratio >= factor;
    s_allMet = s_allMet && met;
    std::printf("  %-22s %8.3f s  (%lld %s)  ours is %.1fx faster  [target >= %.0fx: %s]\n", name, *peer,
                static_cast<long long>(count), unit, ratio, factor, met ? "met" : "MISSED");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(2, std::atoi(argv[1])) : 65534;

    void *library = dlopen(ZKCOMMON_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "cannot load libzkCommon.so: %s\n", dlerror());
        return 2;
    }
    auto read = reinterpret_cast<TReadExcelFile>(dlsym(library, "ReadExcelFile"));
    if (!read) {
        std::fprintf(stderr, "libzkCommon.so has no ReadExcelFile\n");
        return 2;
    }

    QTemporaryDir dir;
    const QString xlsx = dir.filePath(QStringLiteral("import.xlsx"));
    const QString xls = dir.filePath(QStringLiteral("import.xls"));
    if (!writeXlsx(xlsx, rows) || !writeXls(xls, rows))
        return 2;
    std::printf("workbook: %d rows x %d columns; .xlsx %lld bytes, .xls %lld bytes\n", rows, kColumns,
                static_cast<long long>(QFile(xlsx).size()), static_cast<long long>(QFile(xls).size()));

    const auto oursXlsx = timeOurs(read, xlsx);
    const auto oursXls = timeOurs(read, xls);
    if (!oursXlsx || !oursXls)
        return 2;

    const bool xlsxMet = oursXlsx->median <= 0.4;
    const bool xlsMet = oursXls->median <= 0.3;
    s_allMet = xlsxMet && xlsMet;
    std::printf("\n.xlsx  ReadExcelFile: median %.3f s, best %.3f s of %d runs, %d records  [target <= 0.4 s: %s]\n",
                oursXlsx->median, oursXlsx->best, kRuns, oursXlsx->records, xlsxMet ? "met" : "MISSED");
    qint64 count = 0;
    const auto openpyxl = peers::openpyxlSeconds(xlsx, &count);
    printPeer("openpyxl (read-only)", openpyxl, oursXlsx->median, 5, "cells", count);
    const auto xlsx2csv = peers::xlsx2csvSeconds(xlsx, &count);
    printPeer("xlsx2csv", xlsx2csv, oursXlsx->median, 5, "CSV bytes", count);

    std::printf("\n.xls   ReadExcelFile: median %.3f s, best %.3f s of %d runs, %d records  [target <= 0.3 s: %s]\n",
                oursXls->median, oursXls->best, kRuns, oursXls->records, xlsMet ? "met" : "MISSED");
    const auto xlrd = peers::xlrdSeconds(xls, &count);
    printPeer("xlrd", xlrd, oursXls->median, 2, "cells", count);
    const auto freexl = peers::freexlSeconds(xls, &count);
    printPeer("FreeXL (linked)", freexl, oursXls->median, 2, "cells", count);

    std::printf("\n%s\n", s_allMet ? "all targets met" : "some targets MISSED");
    dlclose(library);
    return s_allMet ? 0 : 1;
}
