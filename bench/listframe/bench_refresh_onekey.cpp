// The list frame's refresh of a list whose records all share one l_bh (a hostile or broken
// server's answer), against the same number of records with distinct keys, rounds interleaved.
// A refresh loads the rows (here: hands over a recordset made beforehand, whose key index a
// change of one value drops) and then finds the current record and the selected ones again by
// their key. Offscreen; prints medians in milliseconds.
//
//   bench_refresh_onekey [ROWS]      (3,000,008 by default)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>

#include "data/dataset.h"
#include "data/recordset.h"
#include "listframe/Base_ListFrame.h"

namespace {

std::shared_ptr<data::Recordset> makeRows(int rows, bool oneKey)
{
    auto rs = std::make_shared<data::Recordset>(std::vector<data::FieldDef>{
        {"l_bh", data::FieldType::Integer}, {"vc_zqdm", data::FieldType::Text}, {"l_xgbz", data::FieldType::Integer}});
    rs->reserve(rows);
    for (int i = 1; i <= rows; ++i)
        rs->appendRow({oneKey ? 7 : i, QString::number(600000 + i % 1000), i % 4});
    rs->moveFirst();
    return rs;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(10, std::atoi(argv[1])) : 3000008;
    const std::shared_ptr<data::Recordset> lists[] = {makeRows(rows, false), makeRows(rows, true)};

    data::DataSet dataSet;
    std::shared_ptr<data::Recordset> next;
    TBaseListFrame frame;
    frame.resize(1000, 700);
    frame.SetLookField("L_BH");
    frame.SetOnRefresh([&](data::DataSet *&ds) {
        next->setValue(2, next->value(2));   // the index of the last round goes
        dataSet.setRecordset(next);
        ds = &dataSet;
    });
    frame.SetMultiSelect(true);

    // Each round: the frame shows the list, its last record current and selected; then a refresh.
    std::vector<double> times[2];
    bool kept = true;
    for (int round = 0; round < 6; ++round) {
        const int which = (round / 2 + round) % 2;   // distinct, one key, one key, distinct, ...
        next = lists[which];
        frame.ReloadData();
        dataSet.setRecNo(rows);
        const data::Variant current = frame.GetNodeID();
        const_cast<TVariantList &>(frame.Selected()).Add(current);
        const int selected = frame.Selected().Count();
        QElapsedTimer timer;
        timer.start();
        frame.RefreshData(data::Variant::null());
        times[which].push_back(timer.nsecsElapsed() / 1e6);
        if (frame.Selected().Count() != selected || frame.GetNodeID() != current) {
            std::printf("the refresh lost the current record or the selection\n");
            kept = false;
        }
    }
    const double distinct = median(times[0]), oneKey = median(times[1]);
    std::printf("refresh of %d records, the current one and the selection found again: one l_bh %.0f ms "
                "against %.0f ms with distinct keys (%.2f x; limit 2)\n",
                rows, oneKey, distinct, oneKey / distinct);
    return kept ? 0 : 1;
}
