// The import over the network and the import check: a 65,534-row workbook imported end to end
// through the HTTP transport against a real divrin-server process on loopback, and in process
// (embedded); each with every question asked as the import always did (three calls a row) and
// with each distinct question asked once a run. Then the check of a workbook with 1,000
// problems on both paths. Rounds interleave the variants; every import gets a fresh database.
//
//   bench_import_network [--rows N] [--problems P] [--rounds R]

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include "serverprocess.h"
#include "embeddedtransport.h"
#include "import/importui.h"
#include "import/serverchecks.h"
#include "import/settingsimport.h"
#include "import/silentimportui.h"
#include "zkfa/session.h"

namespace {

// Accepted demo securities that no demo setting uses: internal codes 10013 to 10024.
const char *const kCodes[] = {"002753", "003003", "004137", "004545", "LC0001", "LC0002",
                              "LC0003", "LC0004", "LC0005", "LC0006", "LC0007", "LC0008"};
constexpr int kBooks = 5;
constexpr int kSecurities = 12;
const char *const kTitles[] = {"账套编号", "证券类别", "证券代码", "是否转投", "转投模式", "转投日期"};

// Row i: book, security and a date distinct for each pair. Every step-th row, `problems` of
// them, carries one of five problems in turn: a category, a reinvest flag, an unknown book, an
// unknown code, or the values of the row before it (a duplicate).
void writeWorkbook(const QString &path, int rows, int problems)
{
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    for (int c = 0; c < 6; ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), kTitles[c], nullptr);
    const int step = problems > 0 ? rows / problems : 0;
    int problem = 0;
    for (int i = 0; i < rows; ++i) {
        const bool bad = step > 0 && i % step == step - 1 && problem < problems;
        const int source = bad && problem % 5 == 4 ? i - 1 : i;
        const int pair = source % (kBooks * kSecurities);
        const QDate date = QDate(2000, 1, 1).addDays(source / (kBooks * kSecurities));
        int ztbh = pair % kBooks + 1;
        const int security = pair / kBooks;
        int zqlb = security < 4 ? 4 : 11;
        int sfzt = 1;
        const char *code = kCodes[security];
        if (bad) {
            switch (problem++ % 5) {
            case 0: zqlb = 7; break;
            case 1: sfzt = 2; break;
            case 2: ztbh = 9; break;
            case 3: code = "999999"; break;
            default: break;
            }
        }
        const auto r = lxw_row_t(i + 1);
        worksheet_write_number(sheet, r, 0, ztbh, nullptr);
        worksheet_write_number(sheet, r, 1, zqlb, nullptr);
        worksheet_write_string(sheet, r, 2, code, nullptr);
        worksheet_write_number(sheet, r, 3, sfzt, nullptr);
        worksheet_write_number(sheet, r, 4, 2, nullptr);
        worksheet_write_number(sheet, r, 5, date.year() * 10000 + date.month() * 100 + date.day(), nullptr);
    }
    workbook_close(book);
}


struct Result
{
    double seconds = 0;
    QString outcome;
};

// A fresh database: a server process for HTTP, a copy of the template for the embedded path.
struct Connection
{
    std::unique_ptr<bench::ServerProcess> server;
};

bool connectHttp(Connection &c, QString *error)
{
    c.server = std::make_unique<bench::ServerProcess>();
    if (!c.server->running()) {
        *error = c.server->error();
        return false;
    }
    return zkfa::loginHttp(c.server->url(), 1, QStringLiteral("1"), error);
}

bool connectEmbedded(const QString &dbTemplate, QTemporaryDir &dir, int n, QString *error)
{
    const QString db = dir.filePath(QStringLiteral("run%1.db").arg(n));
    QFile::copy(dbTemplate, db);
    QFile::copy(QFileInfo(dbTemplate).absolutePath() + QStringLiteral("/divrin-server.conf"),
                dir.filePath(QStringLiteral("divrin-server.conf")));
    auto real = divrin::server::EmbeddedTransport::open(db, 1, error);
    return real && zkfa::setTransport(std::move(real), error);
}

enum class Path { Http, Embedded };
enum class Work { ImportEveryCall, ImportOnce, Check };

const char *name(Path p, Work w)
{
    static const char *const names[2][3] = {
        {"HTTP loopback, import, three calls a row (before)", "HTTP loopback, import, each question once (after)",
         "HTTP loopback, check of the workbook with problems"},
        {"embedded, import, three calls a row (before)", "embedded, import, each question once (after)",
         "embedded, check of the workbook with problems"}};
    return names[int(p)][int(w)];
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rows = 65534, problems = 1000, rounds = 2;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--rows"))
            rows = std::max(10, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--problems"))
            problems = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--rounds"))
            rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    problems = std::min(problems, rows / 2);

    QTemporaryDir dir;
    qputenv("FUNDHOST_CONFIG", dir.filePath(QStringLiteral("fundhost.conf")).toUtf8());
    const QString dbTemplate = dir.filePath(QStringLiteral("template/demo.db"));
    QDir().mkpath(dir.filePath(QStringLiteral("template")));
    QString error;
    if (!divrin::server::EmbeddedTransport::open(dbTemplate, 1, &error))
        qFatal("%s", qPrintable(error));
    const QString clean = dir.filePath(QStringLiteral("import.xlsx"));
    const QString faulty = dir.filePath(QStringLiteral("check.xlsx"));
    writeWorkbook(clean, rows, 0);
    writeWorkbook(faulty, rows, problems);

    std::printf("%d data rows (5 books x 12 securities on given dates); the check's workbook has %d problems\n",
                rows, problems);
    std::map<std::pair<int, int>, std::vector<double>> figures;
    std::map<std::pair<int, int>, Result> last;
    int n = 0;
    for (int round = 1; round <= rounds; ++round) {
        for (Work work : {Work::ImportEveryCall, Work::ImportOnce, Work::Check}) {
            for (Path path : {Path::Http, Path::Embedded}) {
                Connection c;
                const bool ok = path == Path::Http ? connectHttp(c, &error)
                                                   : connectEmbedded(dbTemplate, dir, ++n, &error);
                if (!ok)
                    qFatal("%s", qPrintable(error));
                zkimport::SilentImportUi ui;
                zkimport::BusinessServerChecks everyCall;
                QElapsedTimer timer;
                timer.start();
                Result r;
                if (work == Work::Check) {
                    const zkimport::ImportCheckResult check = zkimport::checkImportFile(faulty, false, ui);
                    r.seconds = timer.nsecsElapsed() / 1e9;
                    r.outcome = QStringLiteral("%1 problems").arg(check.problems.size());
                    if (int(check.problems.size()) != problems)
                        qFatal("the check found %d problems, not %d: %s", int(check.problems.size()), problems,
                               qPrintable(ui.last));
                } else {
                    const zkimport::ImportOutcome outcome = zkimport::importSettingsFromFile(
                        clean, false, ui, work == Work::ImportEveryCall ? &everyCall : nullptr);
                    r.seconds = timer.nsecsElapsed() / 1e9;
                    r.outcome = ui.last;
                    if (outcome.end != zkimport::ImportEnd::Normal || outcome.accepted != rows)
                        qFatal("the import failed: %s", qPrintable(ui.last));
                }
                zkfa::setTransport(nullptr);
                figures[{int(path), int(work)}].push_back(r.seconds);
                last[{int(path), int(work)}] = r;
                std::printf("  round %d  %-55s %7.2f s\n", round, name(path, work), r.seconds);
                std::fflush(stdout);
            }
        }
    }
    std::printf("\nmedians of %d rounds\n", rounds);
    for (const auto &[key, values] : figures) {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        std::printf("  %-55s %7.2f s   (%s)\n", name(Path(key.first), Work(key.second)), v[v.size() / 2],
                    qPrintable(last[key].outcome));
    }
    return 0;
}
