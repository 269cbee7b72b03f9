// Figures of the list frame on 100,000 records with 10,000 selected (offscreen platform):
// select-all by a title click, a Shift range over all records, a reload with pruning, painting
// one screen of rows, and a reload that keeps the current record, each beyond the data
// layer's own load; then painting and node IDs with a key that only the recordset has (a
// hidden column), read through a copy of the recordset. Prints the median of several runs in
// milliseconds.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

#include "data/dataset.h"
#include "data/recordset.h"
#include "listframe/Base_ListFrame.h"

namespace {

constexpr int kRecords = 100000;
constexpr int kSelected = 10000;

// Builds the rows so that l_bh, the hidden l_key and the loading position are all the same number,
// from 1 to kRecords. The steps in main count on this: IDs put in the selection are valid under
// either key, and record numbers can be checked directly. Row 7 gets code "600007", name "security
// 7" and l_xgbz 3 (7 % 4).
std::shared_ptr<data::Recordset> makeRows()
{
    data::FieldDef hiddenKey{"l_key", data::FieldType::Integer};
    hiddenKey.hidden = true;
    auto rs = std::make_shared<data::Recordset>(std::vector<data::FieldDef>{
        {"l_bh", data::FieldType::Integer}, {"vc_zqdm", data::FieldType::Text},
        {"vc_zqjc", data::FieldType::Text}, {"l_xgbz", data::FieldType::Integer},
        {"n_rate", data::FieldType::Decimal, 18, 2}, hiddenKey});
    rs->reserve(kRecords);
    // The values stand in the order of the field definitions above, with the hidden key last.
    for (int i = 1; i <= kRecords; ++i)
        rs->appendRow({i, QString("%1").arg(600000 + i), QString("security %1").arg(i), i % 4,
                       data::Variant::decimal(i, 2), i});
    rs->moveFirst();
    return rs;
}

// Takes a copy, so sorting leaves the caller's figures in the order they were measured. Needs at
// least one value; five give the third smallest, an even count the upper of the middle two.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Calls setup before every run and outside the timer, so each run can start from the same state
// without its cost being counted.
double timeIt(const std::function<void()> &setup, const std::function<void()> &run, int runs = 5)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        setup();
        QElapsedTimer timer;
        timer.start();
        run();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    return median(times);
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed, because the platform plugin is chosen there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // Declared before the frame, so it is destroyed after it: the frame is handed a pointer to
    // this object on each refresh.
    data::DataSet dataSet;
    double loadMs = 0;
    TBaseListFrame frame;
    frame.resize(1000, 700);
    frame.SetLookField("L_BH");
    // Every reload of the frame comes through here and builds a new recordset. The handler times
    // its own work in loadMs, so a caller can subtract the load of that same reload from its
    // total.
    frame.SetOnRefresh([&](data::DataSet *&ds) {
        QElapsedTimer timer;
        timer.start();
        dataSet.setRecordset(makeRows());
        loadMs = timer.nsecsElapsed() / 1e6;
        ds = &dataSet;
    });
    for (const char *field : {"l_bh", "vc_zqdm", "vc_zqjc", "n_rate"})
        frame.ConfigColumn(frame.FindColumn(field, true), "width=120");
    frame.SetSortEnabled(true);
    frame.SetVerifyEnabled(true);
    frame.ReloadData();
    frame.SetMultiSelect(true);
    frame.show();
    (void)QTest::qWaitForWindowExposed(&frame);
    ui::TDBGridEh *grid = frame.DBGridEh1;
    QWidget *titles = grid->horizontalHeader()->viewport();
    const QPoint selectTitle = grid->titlePlace(frame.FindColumn("_Select", false)->index()).rect.center();
    const int codeColumn = frame.FindColumn("vc_zqdm", false)->index();

    // 10,000 selected: every tenth record, by Ctrl-clicks' bookkeeping (the list itself).
    auto selectTenThousand = [&] {
        // What a title click does depends on the selection before it, so the count decides whether
        // a second click is needed. Either way the list is not empty before the last click, which
        // clears it.
        QTest::mouseClick(titles, Qt::LeftButton, {}, selectTitle);
        if (frame.Selected().Count() == 0)
            QTest::mouseClick(titles, Qt::LeftButton, {}, selectTitle);
        QTest::mouseClick(titles, Qt::LeftButton, {}, selectTitle);   // none
        // Adds IDs 10, 20 and so on up to 100,000, straight into the frame's own list. kSelected *
        // 10 must not exceed kRecords, or some IDs would belong to no record and a reload could
        // not keep them all.
        for (int i = 1; i <= kSelected; ++i)
            const_cast<TVariantList &>(frame.Selected()).Add(i * 10);
    };

    // The setup ends with a title click of its own, so the timed click starts from what that click
    // leaves, not from the 10,000. The printed count is the state after the last timed click.
    const double selectAll = timeIt(
        [&] { selectTenThousand(); QTest::mouseClick(titles, Qt::LeftButton, {}, selectTitle); },
        [&] { QTest::mouseClick(titles, Qt::LeftButton, {}, selectTitle); });
    std::printf("select all by title click (%d records): %.1f ms, %d selected\n", kRecords, selectAll,
                frame.Selected().Count());

    // The plain click on record 1 sets the start of the range. Scrolling to the bottom, still
    // untimed, brings the last record on screen so that its cell has a place to click; only the
    // Shift-click is measured.
    const double range = timeIt(
        [&] {
            selectTenThousand();
            grid->scrollToTop();
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellPlace(codeColumn, 1).rect.center());
            grid->scrollToBottom();
        },
        [&] {
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                              grid->cellPlace(codeColumn, kRecords).rect.center());
        });
    std::printf("shift range over all records: %.1f ms, %d selected\n", range, frame.Selected().Count());

    // Timed by hand instead of with timeIt, because each run has to subtract its own loadMs.
    std::vector<double> pruneTimes, keepTimes;
    for (int i = 0; i < 5; ++i) {
        selectTenThousand();
        dataSet.setRecNo(kRecords / 2);
        QElapsedTimer timer;
        timer.start();
        frame.ReloadData();
        const double total = timer.nsecsElapsed() / 1e6;
        pruneTimes.push_back(total - loadMs);
        // All selected IDs exist again in the new rows, so pruning must look at every one and drop
        // none, and record 50,000 must stay current. A mismatch is printed but does not stop the
        // run.
        if (dataSet.recNo() != kRecords / 2 || frame.Selected().Count() != kSelected)
            std::printf("reload lost the current record or the selection\n");
    }
    // The load shown is that of the last reload, while the first figure is the median of five.
    std::printf("reload with pruning of %d selected, beyond the load: %.1f ms (load %.1f ms)\n", kSelected,
                median(pruneTimes), loadMs);

    frame.SetMultiSelect(false);
    // From here on the list is sorted by name, so a record's position need not equal its l_bh.
    frame.SortByField(grid, "vc_zqjc");
    for (int i = 0; i < 5; ++i) {
        // Record 99,993, close to the end of the list, is made current again before each run,
        // outside the timer.
        dataSet.setRecNo(kRecords - 7);
        grid->clearFocus();
        QElapsedTimer timer;
        timer.start();
        frame.RefreshData(data::Variant::null());
        keepTimes.push_back(timer.nsecsElapsed() / 1e6 - loadMs);
    }
    std::printf("reload keeping the current record (sorted), beyond the load: %.1f ms\n", median(keepTimes));

    frame.SetMultiSelect(true);
    selectTenThousand();
    // grab() renders the widget at once into a pixmap, so the painting is timed without waiting
    // for the event loop. No setup is needed, since painting leaves the selection as it is.
    const double paint = timeIt([] {}, [&] { grid->viewport()->grab(); });
    // Last visible row minus first, plus one: rows 0 to 24 make 25. This relies on the rows
    // filling the viewport, because rowAt gives -1 where there is no row.
    std::printf("painting a screen of rows (%d visible): %.1f ms\n",
                grid->rowAt(grid->viewport()->height() - 1) - grid->rowAt(0) + 1, paint);

    // Frozen columns (the selection and status columns and l_bh): the whole grid, both views.
    grid->setFrozenCols(3);
    // Wider than the 1000-pixel frame, so there is something to scroll sideways. The scroll bar's
    // maximum is right only after the layout that the next line lets happen.
    frame.ConfigColumn(frame.FindColumn("vc_zqjc", false), "width=1500");
    QCoreApplication::processEvents();   // the views lay out
    grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
    const double paintFrozen = timeIt([] {}, [&] { grid->grab(); });
    std::printf("painting the grid with 3 frozen columns, scrolled %d px sideways: %.1f ms\n",
                grid->horizontalScrollBar()->value(), paintFrozen);

    // The key in a hidden column: every node ID comes from a copy of the sorted recordset.
    frame.SetLookField("l_key");
    // Reloads under the new key before selecting. The same IDs still fit, because l_key holds the
    // same numbers as l_bh.
    frame.ReloadData();
    selectTenThousand();
    const double paintHidden = timeIt([] {}, [&] { grid->grab(); });
    std::printf("painting the grid, key read through the recordset: %.1f ms\n", paintHidden);
    dataSet.setRecNo(kRecords / 3);
    constexpr int kReads = 10000;
    QElapsedTimer reads;
    reads.start();
    qint64 sum = 0;
    // The current record does not move, so the sum must be kReads times the ID at position 33,333;
    // the line printed below compares the two. Nanoseconds / 1e3 / kReads gives microseconds a
    // call: 50 ms in total would be 5 us.
    for (int i = 0; i < kReads; ++i)
        sum += frame.GetNodeID().toInt();
    std::printf("GetNodeID through the recordset: %.2f us a call (%s)\n", reads.nsecsElapsed() / 1e3 / kReads,
                sum == qint64(kReads) * frame.NodeIDAt(kRecords / 3).toInt() ? "same record" : "WRONG");
    std::vector<double> hiddenKeep;
    for (int i = 0; i < 5; ++i) {
        dataSet.setRecNo(kRecords - 7);
        // Compares the node ID, not the record number, so the check follows the record itself
        // through the reload.
        const data::Variant before = frame.GetNodeID();
        QElapsedTimer timer;
        timer.start();
        frame.RefreshData(data::Variant::null());
        hiddenKeep.push_back(timer.nsecsElapsed() / 1e6 - loadMs);
        if (frame.GetNodeID() != before)
            std::printf("reload lost the current record\n");
    }
    std::printf("reload keeping the current record by the hidden key, beyond the load: %.1f ms\n",
                median(hiddenKeep));
    return 0;
}
