// bench_workbook [ROWS] [--rounds R] [--write DIR]: writes a ROWS-row (default 65,534) by 6-column import
// workbook of mixed text, number and date cells as .xlsx (libxlsxwriter) and .xls
// (office::XlsWriter). The figures are whole processes: our xlsdump against each installed
// peer's command line on the same file, rounds interleaved (the order turns each round), with
// each process's peak resident memory. Then ReadExcelFile in-process as the module calls it
// (dlopen, recordset included), warm, for the module's own figure. --write DIR only writes the
// two workbooks into DIR (import.xlsx, import.xls), for a profiler or a side-by-side timer.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <dlfcn.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include "moduleapi/zkcommonprocs.h"
#include "office/xlswriter.h"
#include "measuredrun.h"
#include "peers.h"

namespace {

// Both writers and their title arrays use this width, so a new column needs a title and a cell in
// each of them.
constexpr int kColumns = 6;
constexpr int kRuns = 5;

// Row r: book number (text), category (number), code (text), flag (number), mode (text), date.
QString bookText(int r) { return QStringLiteral("%1").arg(r % 5 + 1); }
// The remainder is padded to five digits after a leading 5: row 123 gives "500123", and row 100123
// gives the same code again.
QString codeText(int r) { return QStringLiteral("5%1").arg(r % 100000, 5, 10, QLatin1Char('0')); }
double category(int r) { return r % 2 ? 4 : 11; }
// Serial day numbers from 43466 to 47115; row 3650 starts again at 43466.
double dateSerial(int r) { return 43466 + r % 3650; }

// rows counts the title row, so 65534 rows hold 65533 records. The cell values come from the same
// row formulas as in writeXls, which keeps the two formats comparable.
bool writeXlsx(const QString &path, int rows)
{
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *ws = workbook_add_worksheet(book, "数据");
    lxw_format *date = workbook_add_format(book);
    // A date cell in .xlsx is a plain number; only this format marks it as a date for the readers.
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
    // Closing is what assembles and writes the file, so its result is the one that tells whether
    // the workbook exists.
    return workbook_close(book) == LXW_NO_ERROR;
}

// Mirrors writeXlsx cell by cell; a change to the contents of one belongs in the other too.
// Success is known only after save.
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

// Times are in seconds; records is the count from the last run.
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
        // Declared inside the loop so that each run builds its own recordset. It is released at
        // the end of the pass, after the timer was read, so the release is not part of the figure.
        std::shared_ptr<data::Recordset> recordset;
        QString error;
        QElapsedTimer timer;
        timer.start();
        // The temporary from toUtf8 lives until the end of this full expression, which covers the
        // whole call.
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
    // With five runs this is index 2, the middle of the sorted times.
    t.median = seconds[seconds.size() / 2];
    return t;
}

// One reader's medians over all rounds, and the number of rounds in which it did not exit with 0.
struct Figures
{
    double seconds = 0;
    double peakMiB = 0;
    int failures = 0;
};

// Takes a copy because it sorts. An even count gives the upper of the two middle values: 1, 2, 3,
// 4 gives 3.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Every reader `rounds` times, the order turned by one each round; medians of time and peak.
std::vector<Figures> interleaved(const std::vector<peers::Reader> &readers, int rounds)
{
    std::vector<std::vector<double>> seconds(readers.size()), peaks(readers.size());
    std::vector<Figures> out(readers.size());
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t k = 0; k < readers.size(); ++k) {
            // With three readers, round 0 runs 0, 1, 2 and round 1 runs 1, 2, 0, so no reader
            // keeps the same place and a drift in the machine's load is spread over them.
            const std::size_t i = (k + std::size_t(r)) % readers.size();
            const bench::ProcessFigures f = bench::runMeasured(readers[i].argv);
            // A failed run still adds its time and peak below; compare uses the count to mark a
            // peer's goal as missed.
            if (f.exitCode != 0)
                ++out[i].failures;
            seconds[i].push_back(f.seconds);
            peaks[i].push_back(f.peakMiB);
        }
    }
    for (std::size_t i = 0; i < readers.size(); ++i) {
        out[i].seconds = median(seconds[i]);
        out[i].peakMiB = median(peaks[i]);
    }
    return out;
}

// Starts true and is only ever combined with and, so one missed goal in compare or main holds to
// the end and decides the exit code.
bool s_allMet = true;

// A whole dump of the sheet may take this much memory at its peak, Qt and the libraries included.
constexpr double kPeakGoalMiB = 30;

// Our reader against the peers on one file: time ratio goals per peer, and a peak memory goal
// with the leanest peer's peak beside it.
void compare(const char *kind, peers::Reader ours, std::vector<std::pair<peers::Reader, double>> peersWithGoal, int rounds)
{
    std::vector<peers::Reader> readers{ours};
    std::vector<double> goals{0};
    for (auto &[peer, goal] : peersWithGoal) {
        if (peer.installed) {
            readers.push_back(peer);
            goals.push_back(goal);
        } else {
            std::printf("  %-22s not installed, skipped (ZK_WITH_PEERS=1 scripts/deps.sh)\n", peer.name.c_str());
        }
    }
    const std::vector<Figures> f = interleaved(readers, rounds);
    std::printf("%s, %d rounds interleaved, whole processes:\n", kind, rounds);
    std::printf("  %-22s %7.3f s  peak %6.1f MiB%s\n", ours.name.c_str(), f[0].seconds, f[0].peakMiB,
                f[0].failures ? "  FAILED" : "");
    double leanest = 0;
    for (std::size_t i = 1; i < readers.size(); ++i) {
        const double ratio = f[i].seconds / f[0].seconds;
        const bool met = ratio >= goals[i] && f[i].failures == 0;
        s_allMet = s_allMet && met;
        leanest = leanest == 0 ? f[i].peakMiB : std::min(leanest, f[i].peakMiB);
        std::printf("  %-22s %7.3f s  peak %6.1f MiB  ours is %.1fx faster  [goal >= %.0fx: %s]%s\n",
                    readers[i].name.c_str(), f[i].seconds, f[i].peakMiB, ratio, goals[i], met ? "met" : "MISSED",
                    f[i].failures ? "  (the peer failed)" : "");
    }
    const bool met = f[0].peakMiB <= kPeakGoalMiB && f[0].failures == 0;
    s_allMet = s_allMet && met;
    std::printf("  peak memory: ours %.1f MiB  [goal <= %.0f MiB: %s]", f[0].peakMiB, kPeakGoalMiB, met ? "met" : "MISSED");
    if (leanest > 0)
        std::printf("; the leanest peer's %.1f MiB", leanest);
    std::printf("\n");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int rows = 65534, rounds = 5;
    QString writeOnly;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--write") && i + 1 < argc)
            writeOnly = QString::fromLocal8Bit(argv[++i]);
        else
            rows = std::max(2, std::atoi(argv[i]));
    }
    if (!writeOnly.isEmpty()) {
        const QDir into(writeOnly);
        return writeXlsx(into.filePath(QStringLiteral("import.xlsx")), rows)
                && writeXls(into.filePath(QStringLiteral("import.xls")), rows)
            ? 0
            : 2;
    }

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

    compare(".xlsx", peers::xlsdump(xlsx), {{peers::openpyxl(xlsx), 10}, {peers::xlsx2csv(xlsx), 6}}, rounds);
    compare(".xls", peers::xlsdump(xls), {{peers::xlrd(xls), 5}, {peers::freexl(xls), 2}}, rounds);

    const auto oursXlsx = timeOurs(read, xlsx);
    const auto oursXls = timeOurs(read, xls);
    if (!oursXlsx || !oursXls)
        return 2;
    const bool xlsxMet = oursXlsx->median <= 0.4;
    const bool xlsMet = oursXls->median <= 0.3;
    s_allMet = s_allMet && xlsxMet && xlsMet;
    std::printf("\nReadExcelFile in-process, warm (the module's call, recordset included), %d runs:\n", kRuns);
    std::printf("  .xlsx median %.3f s, best %.3f s, %d records  [target <= 0.4 s: %s]\n", oursXlsx->median,
                oursXlsx->best, oursXlsx->records, xlsxMet ? "met" : "MISSED");
    std::printf("  .xls  median %.3f s, best %.3f s, %d records  [target <= 0.3 s: %s]\n", oursXls->median,
                oursXls->best, oursXls->records, xlsMet ? "met" : "MISSED");
    std::printf("\n%s\n", s_allMet ? "all targets met" : "some targets MISSED");
    dlclose(library);
    return s_allMet ? 0 : 1;
}
