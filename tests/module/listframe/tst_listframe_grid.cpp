// Sorting by title clicks, the column menu, row colours, copying, shortcut precedence and
// filter-or-locate.
#include <QtTest>
#include <QClipboard>
#include <QMenu>
#include <QScrollBar>

#include "fixture.h"
#include "ui/fonts.h"

using fixture::Harness;
using ui::TSortMarkerEh;

// Lets lists of sort markers be used as a column of the test data table.
Q_DECLARE_METATYPE(QList<TSortMarkerEh>)

class TestListFrameGrid : public QObject
{
    Q_OBJECT

    static QList<TSortMarkerEh> markers(Harness &h)
    {
        // The code column comes first and the name column second; the expected lists in
        // sortMarkers_data follow this order.
        return {h.frame->FindColumn("vc_zqdm", false)->title().sortMarker(),
                h.frame->FindColumn("vc_zqjc", false)->title().sortMarker()};
    }
    // Opens the grid's menu over the grid, as a right click would, and closes it again.
    static void openMenu(Harness &h)
    {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 40), h.grid()->mapToGlobal(QPoint(20, 40)));
        QApplication::sendEvent(h.grid()->viewport(), &event);
        // The menu is closed again so that it does not stay open over the grid and take the input
        // meant for the grid.
        h.frame->PopupMenu1->hide();
    }
    // Finds the item for showing columns by its caption; null when the menu has none.
    static QAction *showItem(Harness &h)
    {
        for (QAction *item : h.frame->PopupMenu1->actions())
            if (item->text() == "显示")
                return item;
        return nullptr;
    }

private slots:
    void sortMarkers_data()
    {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QList<TSortMarkerEh>>("expected");
        const auto N = TSortMarkerEh::None, U = TSortMarkerEh::Up, D = TSortMarkerEh::Down;
        QTest::newRow("first click ascends") << QStringList{"vc_zqdm"} << "vc_zqdm ASC" << QList{U, N};
        QTest::newRow("second descends") << QStringList{"vc_zqdm", "vc_zqdm"} << "vc_zqdm DESC" << QList{D, N};
        QTest::newRow("third ascends") << QStringList{"vc_zqdm", "vc_zqdm", "vc_zqdm"} << "vc_zqdm ASC" << QList{U, N};
        // A click on another title takes over the direction in force instead of starting anew: two
        // clicks left the code descending, so the name starts descending and the marker moves to
        // it.
        QTest::newRow("other takes the order") << QStringList{"vc_zqdm", "vc_zqdm", "vc_zqjc"} << "vc_zqjc DESC"
                                               << QList{N, D};
        QTest::newRow("other after ascending") << QStringList{"vc_zqdm", "vc_zqjc"} << "vc_zqjc ASC" << QList{N, U};
    }
    void sortMarkers()
    {
        Harness h;
        h.frame->SetSortEnabled(true);
        // Sorting gives the records new positions. Choosing one that is not first lets the last
        // check show that the frame follows the record and not the position.
        h.dataSet.setRecNo(4);
        for (const QString &field : FETCH(QStringList, clicks))
            h.clickTitle(field);
        QCOMPARE(h.dataSet.sort(), FETCH(QString, sort));
        QCOMPARE(markers(h), FETCH(QList<TSortMarkerEh>, expected));
        QCOMPARE(h.frame->GetNodeID().toInt(), 40);   // the same record stays current
    }

    void sortNeedsSwitchAndField()
    {
        Harness h;
        // Sorting is off by default, so this click must not set an order.
        h.clickTitle("vc_zqdm");
        QVERIFY(h.dataSet.sort().isEmpty());
        h.frame->SetSortEnabled(true);
        h.frame->SetMultiSelect(true);
        // The selection column has no field to sort by, so its title leaves the order alone even
        // with sorting on.
        h.clickTitle("_Select");
        QVERIFY(h.dataSet.sort().isEmpty());
        h.frame->SetSortEnabled(false);
        // Switching sorting off takes back both the clickable titles and the handler behind them.
        QVERIFY(!h.grid()->titleButtons() && !h.grid()->onTitleBtnClick);
    }

    void columnMenu()
    {
        Harness h;
        // Added before the column item exists, so the frame has to place its own separator and
        // item behind it.
        QAction *copy = h.frame->PopupMenu1->addAction("复制");   // an owner's item stays
        h.frame->SetColVisibility(true);
        openMenu(h);
        QAction *show = showItem(h);
        QVERIFY(show && show->isVisible() && show->menu());
        const QList<QAction *> items = h.frame->PopupMenu1->actions();
        QVERIFY(items[items.indexOf(show) - 1]->isSeparator());
        // The order is the owner's item, the separator, the item for the columns, hence a distance
        // of two.
        QCOMPARE(items.indexOf(copy), items.indexOf(show) - 2);
        const QList<QAction *> subs = show->menu()->actions();
        // One entry per column in grid order, so subs[i] belongs to column i.
        QCOMPARE(subs.size(), h.grid()->columnCount());
        QCOMPARE(subs[1]->text(), QString("证券代码"));
        QVERIFY(subs[1]->isChecked());

        subs[1]->trigger();   // hides its column
        QVERIFY(!h.frame->FindColumn("vc_zqdm", false)->visible());
        // The check marks are read after opening the menu again, when they have been brought in
        // line with the columns' visibility.
        openMenu(h);
        QVERIFY(!subs[1]->isChecked());
        QCOMPARE(show->menu()->actions().size(), subs.size());   // reused, not added again
        subs[1]->trigger();
        QVERIFY(h.frame->FindColumn("vc_zqdm", false)->visible());

        // Leaves column 0 as the one visible column, so that its entry is the next to be tried.
        for (int i = 1; i < h.grid()->columnCount(); ++i)
            h.grid()->column(i)->setVisible(false);
        openMenu(h);
        subs[0]->trigger();   // the last visible column stays
        QVERIFY(h.grid()->column(0)->visible());

        // Switching off hides the item and its separator but does not delete them, so the pointers
        // in show and items stay usable below.
        h.frame->SetColVisibility(false);
        QVERIFY(!show->isVisible());
        QVERIFY(!items[items.indexOf(show) - 1]->isVisible());
        // Opening the menu brings its entries up to date; that must not bring back the hidden
        // item.
        openMenu(h);
        QVERIFY(!show->isVisible());
        h.frame->SetColVisibility(true);
        openMenu(h);
        QVERIFY(show->isVisible() && items[items.indexOf(show) - 1]->isVisible());
    }

    void findMenuItem()
    {
        Harness h;
        QMenu menu;
        int clicks = 0;
        // The path is trimmed and split at the bars. With the create flag the missing levels are
        // added, here submenus a and b with the item c, and the last one is returned.
        QAction *leaf = h.frame->FindMenuItem(&menu, " a|b|c ", true, [&](QAction *) { ++clicks; });
        QVERIFY(leaf);
        // Finding an existing item also installs the handler passed in, in place of the earlier
        // one, so the trigger below adds 10 and not 11.
        QCOMPARE(h.frame->FindMenuItem(&menu, "a|b|c", false, [&](QAction *) { clicks += 10; }), leaf);
        leaf->trigger();
        QCOMPARE(clicks, 10);   // the handler was replaced
        QVERIFY(!h.frame->FindMenuItem(&menu, "a|x", false, nullptr));
        // An empty part makes the path invalid, and null comes back even though creating is
        // allowed.
        QVERIFY(!h.frame->FindMenuItem(&menu, "a||c", true, nullptr));
        // Only "a" stands at the top level, so the lookups after the first added nothing there.
        QCOMPARE(menu.actions().size(), 1);
    }

    // The rows combine both selection modes with the review on and off, because the background
    // depends on the mode and the text colour on the review.
    void rowColours_data()
    {
        QTest::addColumn<bool>("verify");
        QTest::addColumn<bool>("multi");
        QTest::addColumn<QList<int>>("selected");   // record numbers clicked with Ctrl (multi)
        QTest::addColumn<int>("current");
        QTest::newRow("single") << false << false << QList<int>{} << 3;
        QTest::newRow("single with review") << true << false << QList<int>{} << 6;
        QTest::newRow("multi") << false << true << QList<int>{2, 5} << 5;
        QTest::newRow("multi with review") << true << true << QList<int>{4} << 4;
    }
    void rowColours()
    {
        QFETCH(QList<int>, selected);
        QFETCH(int, current);
        const bool verify = FETCH(bool, verify);
        const bool multi = FETCH(bool, multi);
        Harness h;
        h.frame->SetVerifyEnabled(verify);
        h.frame->SetMultiSelect(multi);
        if (multi) {
            h.clickTitle("_Select");   // the current record was selected: none now
            for (int recNo : selected)
                h.click(recNo, "vc_zqdm", Qt::LeftButton, Qt::ControlModifier);
        }
        // In multi-select the current record is clicked twice with Ctrl. For {2, 5} with 5
        // current, the first click takes 5 out and the second puts it back: the record is current
        // and the selection is as listed.
        h.click(current, "vc_zqjc", Qt::LeftButton, multi ? Qt::ControlModifier : Qt::KeyboardModifiers());
        if (multi)
            h.click(current, "vc_zqjc", Qt::LeftButton, Qt::ControlModifier);   // toggled back
        ui::TColumnEh *column = h.frame->FindColumn("vc_zqdm", false);
        const auto rows = fixture::settings();
        for (int recNo = 1; recNo <= 8; ++recNo) {
            const QModelIndex index = h.grid()->gridModel()->index(recNo - 1, column->index());
            // The grid row counts from 0 and recNo from 1. Only the current row is passed as
            // selected, as when painting.
            const ui::GridDrawState state = recNo == h.grid()->currentIndex().row() + 1 ? ui::gdSelected : 0;
            const ui::GridCellParams params = h.grid()->cellParams(column, recNo, state);
            // In multi-select the highlight follows the selection and not the current record; in
            // single mode it is the current record alone.
            const bool highlighted = multi ? selected.contains(recNo) : recNo == current;
            // The highlight comes before the stripes: an even row is tinted only when it is not
            // highlighted, and an odd one is then white.
            const QColor background = highlighted ? QColor(223, 232, 246)
                                      : recNo % 2 == 0 ? QColor(245, 255, 240) : QColor(Qt::white);
            QCOMPARE(params.background, background);
            // Red text marks a nonzero status while the review is on. It does not depend on the
            // background, so a highlighted row can be red as well.
            const bool red = verify && rows[recNo - 1].xgbz != 0;
            QCOMPARE(params.fontColor, red ? QColor(255, 0, 0) : QColor(Qt::black));
            QVERIFY(index.isValid());
        }
        // The painted screen agrees: a pixel of a highlighted and of an even row.
        const QImage image = h.grid()->viewport()->grab().toImage();
        // The sample lies one pixel inside the cell's corner, clear of the edge and away from the
        // text.
        const QRect cell = h.grid()->cellPlace(column->index(), multi ? selected.first() : current).rect;
        QCOMPARE(QColor(image.pixel(cell.left() + 1, cell.top() + 1)), QColor(223, 232, 246));
        QCOMPARE(h.dataSet.recNo(), current);   // painting did not move the data set
    }

    void copyCell_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("mods");
        QTest::addColumn<QString>("clipboard");
        // Ctrl+C takes the stored value and Ctrl+Shift+C the displayed one: the same status cell
        // gives "1" or its caption.
        QTest::newRow("status stored") << "L_XGBZ" << int(Qt::ControlModifier) << "1";
        QTest::newRow("status shown") << "L_XGBZ" << int(Qt::ControlModifier | Qt::ShiftModifier) << "新增";
        QTest::newRow("decimal stored") << "n_rate" << int(Qt::ControlModifier) << "2.25";
        QTest::newRow("decimal shown") << "n_rate" << int(Qt::ControlModifier | Qt::ShiftModifier) << "2.250";
        // The selection column has no field, so the clipboard keeps the text put there before.
        QTest::newRow("no field: nothing") << "_Select" << int(Qt::ControlModifier) << "before";
    }
    void copyCell()
    {
        Harness h;
        h.frame->SetVerifyEnabled(true);
        h.frame->SetMultiSelect(true);
        QGuiApplication::clipboard()->setText("before");
        // The click makes this cell the current one, which is the cell the shortcut copies.
        h.click(2, FETCH(QString, field));
        h.grid()->setFocus();
        QTest::keyClick(h.grid(), Qt::Key_C, Qt::KeyboardModifiers(FETCH(int, mods)));
        QCOMPARE(QGuiApplication::clipboard()->text(), FETCH(QString, clipboard));
    }

    void filterData_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("contains");
        QTest::addColumn<bool>("filter");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("currentBh");
        QTest::addColumn<bool>("cleared");   // the selection emptied by a filter
        // Before: filtered on l_ztbh <= 2 (four records), record 3 (l_bh 30) current and selected.
        QTest::newRow("filter contains") << " 60 " << "VC_ZQDM" << "VC_ZQDM" << true << 5 << 10 << true;
        // The last argument decides the kind of match. When it names the filtered field the text
        // may stand anywhere; here it names another, so the code has to begin with "60", and four
        // records are left.
        QTest::newRow("filter begins") << "60" << "VC_ZQDM" << "VC_ZQJC" << true << 4 << 10 << true;
        // No record is left; the expected 0 stands for a null node ID.
        QTest::newRow("filter nothing matches") << "999" << "VC_ZQDM" << "VC_ZQDM" << true << 0 << 0 << true;
        // Locating removes the filter, so eight records are back, then goes to the first match,
        // 40. The selection stays.
        QTest::newRow("locate contains") << "60" << "VC_ZQJC" << "VC_ZQJC" << false << 8 << 40 << false;
        QTest::newRow("locate none: unfiltered") << "zzz" << "VC_ZQJC" << "VC_ZQJC" << false << 8 << 10 << false;
        // Locating ignores case, unlike the find dialog, which tells "gamma" from "GAMMA".
        QTest::newRow("locate ignores case") << "EPSI" << "VC_ZQJC" << "VC_ZQJC" << false << 8 << 50 << false;
        // The quote is taken as part of the text sought and does not end the string in the filter
        // expression; no name contains it.
        QTest::newRow("quote is data") << "a'b" << "VC_ZQJC" << "VC_ZQJC" << true << 0 << 0 << true;
        // For an unknown field the call changes nothing: the old filter with its four records, the
        // current record and the selection stay.
        QTest::newRow("unknown field: nothing") << "60" << "VC_NONE" << "VC_NONE" << true << 4 << 30 << false;
        QTest::newRow("empty removes filter") << "  " << "VC_ZQDM" << "VC_ZQDM" << true << 8 << 10 << false;
    }
    void filterData()
    {
        QFETCH(int, currentBh);
        Harness h;
        h.frame->SetMultiSelect(true);
        h.dataSet.setFilter("l_ztbh <= 2");   // a filter from before
        h.dataSet.setFiltered(true);
        // Clicked after filtering, so this is the third of the four records left; the click also
        // selects it.
        h.click(3, "vc_zqdm");
        QFETCH(bool, filter);
        h.frame->FilterData(FETCH(QString, value), FETCH(QString, field), filter, FETCH(QString, contains));
        QCOMPARE(h.dataSet.recordCount(), FETCH(int, count));
        QCOMPARE(h.frame->GetNodeID().isNull() ? 0 : h.frame->GetNodeID().toInt(), currentBh);
        QCOMPARE(h.frame->Selected().Count(), FETCH(bool, cleared) ? 0 : 1);
        // The grid has to show as many rows as the data set has after filtering.
        QCOMPARE(h.grid()->gridModel()->rowCount(), h.dataSet.recordCount());
    }

    // The frame in multi-select mode with the review on, as the operator sees it, scrolled
    // sideways past its frozen columns (selection, status and number); written to
    // $ZK_SCREENSHOT_DIR when that is set.
    void screenshotMultiSelectWithReview()
    {
        ui::installFontSubstitutions();
        Harness h;
        h.window.setFont(ui::hostFont());
        // Both lists run in parallel, the code at a position belonging to the name at the same
        // position, and the return value is the number of entries.
        h.frame->SetFillDictionary([](const QString &, QStringList *values, QStringList *texts) {
            *values = QStringList{"1", "2", "3"};
            *texts = QStringList{"张三", "李四", "王五"};
            return 3;
        });
        // Freezes the number column first; the status and selection columns added below then join
        // the frozen part.
        h.grid()->setFrozenCols(1);
        h.frame->SetVerifyEnabled(true);
        h.frame->SetMultiSelect(true);
        h.frame->SetSortEnabled(true);
        h.clickTitle("vc_zqdm");
        h.click(2, "vc_zqdm", Qt::LeftButton, Qt::ControlModifier);
        h.click(5, "vc_zqdm", Qt::LeftButton, Qt::ControlModifier);
        // Made narrower than the columns together, so that there is something to scroll sideways.
        h.window.resize(460, 230);
        h.frame->resize(460, 230);
        QScrollBar *sideways = h.grid()->horizontalScrollBar();
        // The scroll range is worked out after the resize has been handled, so the test waits for
        // it instead of reading it at once.
        QTRY_VERIFY(sideways->maximum() > 0 && sideways->isVisible());
        sideways->setValue(sideways->maximum());
        const QImage image = h.window.grab().toImage();
        int red = 0;
        // Pixels of exactly this red are counted. Smoothed edges of letters have mixed colours and
        // do not count, so the limit below is set low.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                red += QColor(image.pixel(x, y)) == QColor(255, 0, 0);
        QVERIFY(red > 20);   // the pending rows' text
        // Guards the picture against a font that has no glyphs for the Chinese titles.
        QVERIFY(ui::fontRenders(h.grid()->font(), "状态修改人复核人"));
        // Without the variable nothing is written; with it, a picture that cannot be saved fails
        // the test.
        if (const QByteArray dir = qgetenv("ZK_SCREENSHOT_DIR"); !dir.isEmpty())
            QVERIFY(image.save(QString::fromLocal8Bit(dir) + "/listframe_multiselect_review.png"));
    }

    void frontFrameTakesShortcuts()
    {
        QWidget window;
        // Both frames sit in one window and use the same keys, so the window alone cannot tell
        // which of them is meant.
        auto *left = new TBaseListFrame(&window);
        auto *right = new TBaseListFrame(&window);
        right->move(400, 0);
        int leftAdds = 0, rightAdds = 0;
        // The handlers only count and return false, so no record is added.
        left->SetOnAddNode([&](data::Variant &) { ++leftAdds; return false; });
        right->SetOnAddNode([&](data::Variant &) { ++rightAdds; return false; });
        window.show();
        window.activateWindow();
        // Shortcuts work in the active window only, so the keys must not be sent before it is
        // active.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        right->SetZOrder(true);
        QVERIFY(right->DBGridEh1->hasFocus());
        // The key goes to whatever widget has the focus, as from a real keyboard, so the result
        // depends on SetZOrder having moved it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Insert);
        QCOMPARE(rightAdds, 1);
        left->SetZOrder(true);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Insert);
        QCOMPARE(leftAdds, 1);
        // The count on the right is checked again: the second key press must reach the left frame
        // alone.
        QCOMPARE(rightAdds, 1);
    }
};

QTEST_MAIN(TestListFrameGrid)
#include "tst_listframe_grid.moc"
