// bench_office: reading and writing a 65,534-row by 6-column workbook of text, number and date cells.

#include <QDate>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <freexl.h>

#include "office/xlsreader.h"
#include "office/xlswriter.h"

namespace {

// Counts the title row, so the data rows are 1 to 65533 and a sheet holds 6 x 65534 = 393,204
// cells.
constexpr int kRows = 65534;

void fill(office::XlsWriter &w)
{
    const int s = w.addSheet(QStringLiteral("红利转投资频率设置数据"));
    const QStringList titles = {QStringLiteral("账套编号"), QStringLiteral("证券类别"), QStringLiteral("证券代码"),
                                QStringLiteral("是否转投"), QStringLiteral("转投模式"), QStringLiteral("转投日期")};
    for (int c = 0; c < 6; ++c)
        w.setText(s, 0, c, titles[c]);
    // Dates are written as day numbers counted from 1899-12-30: 2019-01-01 is 43466, so row 1 gets
    // 43467, and the dates repeat every 400 rows.
    const double base = double(QDate(1899, 12, 30).daysTo(QDate(2019, 1, 1)));
    for (int r = 1; r < kRows; ++r) {
        w.setText(s, r, 0, QStringLiteral("%1").arg(1000 + r % 5));
        w.setNumber(s, r, 1, r % 2 ? 4 : 11);
        // Row 1 gives 510001.IB and the last row 575533.IB, so nearly every text in this column is
        // different, while column 0 repeats five.
        w.setText(s, r, 2, QStringLiteral("%1.IB").arg(510000 + r, 6, 10, QLatin1Char('0')));
        w.setNumber(s, r, 3, r % 3 ? 1 : 0);
        w.setNumber(s, r, 4, 1.5 + r % 2);
        w.setDate(s, r, 5, base + r % 400);
    }
}

// Builds the workbook on the first call and hands both read benchmarks the same file. The
// directory is a static too, so the file lasts until the process ends.
const QString &fixture()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        office::XlsWriter w;
        fill(w);
        const QString p = dir.filePath(QStringLiteral("rows.xls"));
        w.save(p, nullptr);
        return p;
    }();
    return path;
}

// Looks at each cell's text size but stores no cell, so the reader's own work dominates the
// figure.
class CountingSink final : public office::CellSink
{
public:
    void cell(int, int, const office::CellValue &value) override
    {
        ++cells;
        chars += value.text.size();
    }
    long cells = 0;
    long chars = 0;
};

void BM_ReadXls(benchmark::State &state)
{
    // Fetched before the loop, which keeps the writing of the workbook out of the read times.
    const QString &path = fixture();
    for (auto _ : state) {
        CountingSink sink;
        QString error;
        if (!office::XlsReader::read(path, QString(), {}, sink, &error))
            state.SkipWithError(qPrintable(error));
        benchmark::DoNotOptimize(sink.cells);
        state.counters["cells"] = double(sink.cells);
    }
}
BENCHMARK(BM_ReadXls)->Unit(benchmark::kMillisecond);

void BM_WriteXls(benchmark::State &state)
{
    QTemporaryDir dir;
    for (auto _ : state) {
        // A new writer each time, so the figure covers filling the cells as well as saving them.
        office::XlsWriter w;
        fill(w);
        w.save(dir.filePath(QStringLiteral("w.xls")), nullptr);
    }
}
BENCHMARK(BM_WriteXls)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadXlsFreeXl(benchmark::State &state)
{
    const QByteArray path = fixture().toLocal8Bit();
    for (auto _ : state) {
        const void *h = nullptr;
        long cells = 0;
        if (freexl_open(path.constData(), &h) == FREEXL_OK && h) {
            unsigned rows = 0;
            unsigned short cols = 0;
            freexl_select_active_worksheet(h, 0);
            freexl_worksheet_dimensions(h, &rows, &cols);
            for (unsigned r = 0; r < rows; ++r)
                for (unsigned short c = 0; c < cols; ++c) {
                    FreeXL_CellValue v;
                    // Empty cells are left out of the count; a file that does not open leaves it
                    // at 0.
                    cells += freexl_get_cell_value(h, r, c, &v) == FREEXL_OK && v.type != FREEXL_CELL_NULL;
                }
            freexl_close(h);
        }
        state.counters["cells"] = double(cells);
    }
}
BENCHMARK(BM_ReadXlsFreeXl)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
