// Figures of the list screen (offscreen platform) against the server code in-process on a
// demo database with 100,000 extra settings: the four CollectEligible runs that every idle
// update makes with 10,000 records selected, the whole idle update, and FiltrateData per
// keystroke in locate and in filter mode. Prints the median of several runs in milliseconds.
//
//   bench_listscreen [--rows 100000] [--selected 10000] [--runs 9]
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include "config.h"
#include "demodata.h"
#include "embeddedtransport.h"
#include "listscreen/zkShowDivrinForm.h"
#include "ui/action.h"
#include "ui/fonts.h"
#include "zkfa/combobook.h"
#include "zkfa/session.h"
#include "zklib/comboboxvalue.h"
#include "zklib/interactionhook.h"

namespace {

// Takes its own copy, so sorting leaves the caller's order alone. An even count gives the upper of
// the two middle values: four runs give index 2, the third smallest. The vector must not be empty,
// which timeIt ensures through g_runs.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Set once in main from --runs, before the first timeIt call, and kept at 1 or more there.
int g_runs = 9;

// Calls setup before every run but starts the timer after it, so restoring the starting state
// costs nothing in the figure. The result is the median in milliseconds.
double timeIt(const std::function<void()> &run, const std::function<void()> &setup = {})
{
    const int runs = g_runs;
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        if (setup)
            setup();
        QElapsedTimer timer;
        timer.start();
        run();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return median(times);
}

// Message boxes answer OK; nothing is expected to ask.
class QuietHook final : public zk::InteractionHook
{
public:
    // The text goes to stderr, which keeps an unexpected message apart from the figures on stdout.
    int messageBox(const QString &text, const QString &, int) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return 1;
    }
    QString openFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(const QString &, const QString &, const QString &) override { return {}; }
    int execModal(QDialog *) override { return 2; }
};

// The fallback stands in when the name is absent or is the last argument with nothing after it. A
// value that is not a number comes back as 0 from toInt, not as the fallback.
int argValue(const QStringList &args, const QString &name, int fallback)
{
    const int at = int(args.indexOf(name));
    return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
}

} // namespace

int main(int argc, char **argv)
{
    // Qt reads the platform when QApplication is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    // Both configuration locations point into the temporary folder before anything below asks for
    // them, which keeps the run apart from the user's own settings.
    qputenv("FUNDHOST_CONFIG", dir.filePath("fundhost.conf").toUtf8());
    qputenv("XDG_CONFIG_HOME", dir.filePath("xdg").toUtf8());
    QApplication app(argc, argv);
    ui::installFontSubstitutions();
    const QStringList args = app.arguments();
    const int rows = argValue(args, "--rows", 100000);
    const int selectedCount = argValue(args, "--selected", 10000);
    g_runs = std::max(1, argValue(args, "--runs", 9));

    // Runs until the window has been waited for, so the setup figure covers seeding the database,
    // opening the transport and the first load.
    QElapsedTimer setupTimer;
    setupTimer.start();
    const QString db = dir.filePath("bench.db");
    divrin::server::InitOptions options;
    options.demo = true;
    options.demoRows = rows;
    divrin::server::InitResult seeded;
    const QString failure = divrin::server::initDemoDeployment(db, options, divrin::server::defaultConfigPath(db),
                                                                  divrin::server::hostConfigPath(), &seeded);
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "database: %s\n", qPrintable(failure));
        return 1;
    }
    QString error;
    auto transport = divrin::server::EmbeddedTransport::open(db, 1, &error);
    // A null transport stops at the first test and is never moved from. On success the session
    // owns it, until setTransport(nullptr) at the end.
    if (!transport || !zkfa::setTransport(std::move(transport), &error)) {
        std::fprintf(stderr, "transport: %s\n", qPrintable(error));
        return 1;
    }
    QuietHook hook;
    zk::setInteractionHook(&hook);
    zkfa::setCurrentAccountBook("1");

    // The extra settings are spread over the five books: the list shows them all.
    auto *screen = new TShowDivrinForm(nullptr);
    screen->resize(1100, 600);
    screen->cbbZtbh->SetValue(screen->cbbZtbh->BookCodes().join(','));
    screen->ListFrame->ReloadData();
    screen->show();
    (void)QTest::qWaitForWindowExposed(screen);
    const int records = screen->AccountListDataSet->recordCount();
    std::printf("setup (database, first load): %.0f ms; %d records listed, review %s\n",
                double(setupTimer.nsecsElapsed()) / 1e6, records, screen->FVerifyOn ? "on" : "off");

    // Select records 1..n by a click and a Shift-click, as the operator does.
    screen->N_MultiSelect->trigger();
    ui::TDBGridEh *grid = screen->ListFrame->DBGridEh1;
    const int column = screen->ListFrame->FindColumn("vc_zqdm", false)->index();
    auto clickRow = [&](int recNo, Qt::KeyboardModifiers mods) {
        // Record numbers start at 1 and model rows at 0, hence the minus one. Scrolling comes
        // before cellPlace because the click needs the cell's position in the visible grid.
        grid->scrollTo(grid->gridModel()->index(recNo - 1, column));
        const ui::GridPlace place = grid->cellPlace(column, recNo);
        QTest::mouseClick(place.widget, Qt::LeftButton, mods, place.rect.center());
    };
    clickRow(1, {});
    clickRow(selectedCount, Qt::ShiftModifier);
    std::printf("selected: %d\n", screen->ListFrame->Selected().Count());

    int eligible[4] = {};
    const char *words[4] = {"edit", "delete", "verify", "undo"};
    const double collect = timeIt([&] {
        for (int i = 0; i < 4; ++i) {
            data::Variant set;
            screen->CollectEligible(screen->ListFrame, set, words[i]);
            // The first element of the returned array is read as the number of eligible records; a
            // result that is no array counts as 0.
            eligible[i] = set.isArray() ? set.at(0).toInt() : 0;
        }
    });
    std::printf("CollectEligible x4 (edit %d, delete %d, verify %d, undo %d eligible): %.2f ms\n", eligible[0],
                eligible[1], eligible[2], eligible[3], collect);
    std::printf("idle update of every action: %.2f ms\n", timeIt([] { ui::runActionUpdates(); }));

    // One keystroke: the text grows by one character, from a list that the last one left.
    auto keystroke = [&](bool filter, const QString &before, const QString &typed) {
        (filter ? screen->rbFilter : screen->rbPos)->setChecked(true);
        // Setup puts the earlier text back untimed. Without it, the second run would set the text
        // already there and no change would be left to measure.
        return timeIt([&] { screen->edtCodePos->setText(typed); }, [&] { screen->edtCodePos->setText(before); });
    };
    std::printf("FiltrateData locate, code keystroke: %.2f ms\n", keystroke(false, "06", "062"));
    std::printf("FiltrateData locate, no match: %.2f ms\n", keystroke(false, "x", "xy"));
    // Kept in a variable because C++ does not fix the order in which arguments are evaluated: the
    // record count must be read after the filter has run.
    const double filterCode = keystroke(true, "06", "062");
    std::printf("FiltrateData filter, code keystroke: %.2f ms (%d shown)\n", filterCode,
                screen->AccountListDataSet->recordCount());
    std::printf("FiltrateData filter, name keystroke: %.2f ms\n", [&] {
        screen->cbbPosType->SetItemIndex(1);
        return keystroke(true, "货", "货币");
    }());
    std::printf("FiltrateData filter cleared: %.2f ms\n", keystroke(true, "062", ""));

    // The form has no parent, so it is deleted here, while the hook and transport it may use are
    // still in place. The hook lives on the stack and is unregistered before main returns.
    delete screen;
    zk::setInteractionHook(nullptr);
    zkfa::setTransport(nullptr);
    return 0;
}
