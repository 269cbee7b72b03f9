// Multi-select by real clicks on the grid: the check-box column, toggles, ranges, select-all,
// refusals and pruning after reloads.
#include <QtTest>
#include <QScrollBar>

#include "fixture.h"

using fixture::Harness;

namespace {

// One click of a clicks() row, replayed in order through the fixture. The rows fill it by position
// in braces, so the order of the members must stay as it is.
struct Click
{
    // Counted from 1. In the fixture's rows record n has the key 10 * n, so a click on record 4
    // concerns key 40.
    int recNo;
    const char *field;   // "_Select" for the check-box column
    Qt::MouseButton button;
    Qt::KeyboardModifiers mods;
};

} // namespace

// Lets addColumn and QFETCH carry the click lists through QVariant. It must stand at global scope,
// hence after the unnamed namespace.
Q_DECLARE_METATYPE(QList<Click>)

class TestListFrameSelect : public QObject
{
    Q_OBJECT
private slots:
    // Switching on puts the check-box column first and selects the current record. Switching off
    // takes away the column, the selection and both grid handlers.
    void switchingOnAndOff()
    {
        Harness h;
        // Record 3 is made current before the switch, so the expected {30} shows that the first
        // selection follows the current record and not the first row.
        h.dataSet.setRecNo(3);
        h.grid()->setFrozenCols(2);
        h.frame->SetMultiSelect(true);
        ui::TColumnEh *select = h.grid()->column(0);
        QCOMPARE(select->fieldName(), QString("_Select"));
        QCOMPARE(select->width(), 30);
        QCOMPARE(select->title().caption(), QString("选择"));
        QVERIFY(select->checkboxes());
        QCOMPARE(h.grid()->frozenCols(), 3);
        QCOMPARE(h.selectedKeys(), QList<int>{30});
        QCOMPARE(h.grid()->cellParams(select, 3, 0).checkState, Qt::Checked);
        QCOMPARE(h.grid()->cellParams(select, 4, 0).checkState, Qt::Unchecked);

        // Adds 50 to 30 and makes record 5 current. After switching off and on only 50 is
        // selected, so the old pair was not kept.
        h.click(5, "vc_zqdm", Qt::LeftButton, Qt::ControlModifier);
        h.frame->SetMultiSelect(false);
        QVERIFY(!h.frame->FindColumn("_Select", false));
        QCOMPARE(h.grid()->frozenCols(), 2);
        QCOMPARE(h.frame->Selected().Count(), 0);
        QVERIFY(!h.grid()->onMouseDown && !h.grid()->onTitleClick);
        h.frame->SetMultiSelect(true);
        QCOMPARE(h.selectedKeys(), QList<int>{50});   // only the current record again

        // The frozen count grows by one only when columns are frozen already: 2 became 3 above,
        // while 0 stays 0 here.
        h.frame->SetMultiSelect(false);
        h.grid()->setFrozenCols(0);
        h.frame->SetMultiSelect(true);
        QCOMPARE(h.grid()->frozenCols(), 0);
    }

    // The selection column and the review's status column join the frozen columns and stay at
    // the left, clickable, when the grid has scrolled sideways.
    void frozenSelectAndStatusColumns()
    {
        Harness h;
        // At 900 pixels this column makes the grid wider than its viewport, so there is something
        // to scroll. The scroll bar's range may come later, hence the QTRY_VERIFY below.
        h.frame->ConfigColumn(h.frame->FindColumn("vc_zqjc", false), "width=900");
        QList<int> edits;
        h.frame->SetOnEditNode([&](const data::Variant &id) { edits << id.toInt(); return false; });
        h.grid()->setFrozenCols(1);   // l_bh
        h.frame->SetVerifyEnabled(true);
        h.frame->SetMultiSelect(true);
        // One column frozen by the test, one for the status and one for the check boxes.
        QCOMPARE(h.grid()->frozenCols(), 3);
        QScrollBar *sideways = h.grid()->horizontalScrollBar();
        QTRY_VERIFY(sideways->maximum() > 0);
        sideways->setValue(sideways->maximum());

        // Left edges in grid coordinates of the columns' cells in record 3.
        auto leftOf = [&](const QString &field) {
            // cellPlace() gives the widget that shows the cell. A frozen cell lies in a widget
            // other than the viewport, so -1 stands for "scrolls with the rest"; otherwise the
            // left edge is mapped to the grid.
            const ui::GridPlace place = h.grid()->cellPlace(h.columnOf(field), 3);
            return place.widget == h.grid()->viewport() ? -1 : place.widget->mapTo(h.grid(), place.rect.topLeft()).x();
        };
        const int left = h.grid()->viewport()->x();
        QCOMPARE((QList<int>{leftOf("_Select"), leftOf("L_XGBZ"), leftOf("l_bh")}),
                 (QList<int>{left, left + 30, left + 60}));
        QCOMPARE(leftOf("vc_zqdm"), -1);

        // Starting from {10}, the box click toggles 40 in and the Ctrl click adds 60, both on
        // frozen cells while the grid is scrolled to its right end.
        h.click(4, "_Select");
        h.click(6, "l_bh", Qt::LeftButton, Qt::ControlModifier);
        QCOMPARE(h.selectedKeys(), (QList<int>{10, 40, 60}));
        const QImage image = h.grid()->grab().toImage();
        // Pixels of a cell (inside its check box, for check boxes) that pass a test.
        auto pixels = [&](const QString &field, int recNo, auto &&counts) {
            const ui::GridPlace place = h.grid()->cellPlace(h.columnOf(field), recNo);
            // The rectangle is relative to the cell's own widget but the image shows the whole
            // grid, so it is moved by that widget's offset.
            QRect area = place.rect.translated(place.widget->mapTo(h.grid(), QPoint()));
            // The margins keep the box's frame and the cell's edges out of the count; otherwise an
            // unticked box could not be expected to give exactly 0 dark pixels.
            area = h.grid()->column(h.columnOf(field))->checkboxes() ? ui::checkBoxRect(area).adjusted(3, 3, -3, -3)
                                                                     : area.adjusted(1, 1, -1, -1);
            int n = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    n += counts(QColor(image.pixel(x, y)));
            return n;
        };
        auto dark = [](const QColor &c) { return qGray(c.rgb()) < 100; };
        auto red = [](const QColor &c) { return c.red() > 200 && c.green() < 80 && c.blue() < 80; };
        QVERIFY(pixels("_Select", 4, dark) > 3);     // ticked
        QCOMPARE(pixels("_Select", 5, dark), 0);
        QVERIFY(pixels("L_XGBZ", 2, red) > 3);       // "新增", pending
        QCOMPARE(pixels("L_XGBZ", 5, red), 0);

        // The status column is frozen but has no check boxes, so a plain click there replaces {10,
        // 40, 60} by {20} instead of toggling.
        h.click(2, "L_XGBZ");
        QCOMPARE(h.selectedKeys(), QList<int>{20});
        ui::runActionUpdates();
        const ui::GridPlace bh5 = h.grid()->cellPlace(h.columnOf("l_bh"), 5);
        QTest::mouseDClick(bh5.widget, Qt::LeftButton, {}, bh5.rect.center());
        QCOMPARE(edits, QList<int>{50});
        // None of the clicks on frozen cells may have scrolled the grid back.
        QCOMPARE(sideways->value(), sideways->maximum());

        // The remaining frozen columns must close up: the status column moves to the left edge and
        // l_bh to 30, then l_bh to the edge once the status column goes too.
        h.frame->SetMultiSelect(false);
        QCOMPARE(h.grid()->frozenCols(), 2);
        QTRY_COMPARE((QList<int>{leftOf("L_XGBZ"), leftOf("l_bh")}), (QList<int>{left, left + 30}));
        h.frame->SetVerifyEnabled(false);
        QCOMPARE(h.grid()->frozenCols(), 1);
        QTRY_COMPARE(leftOf("l_bh"), left);
        QCOMPARE(leftOf("vc_zqdm"), -1);
    }

    // Switching off must clear a grid handler only while it is the frame's own. One put in after
    // switching on stays set and still gets its click.
    void ownerHandlersLeftAloneWhenNotOurs()
    {
        Harness h;
        h.frame->SetMultiSelect(true);
        int calls = 0;
        h.grid()->onMouseDown.set([&](Qt::MouseButton, Qt::KeyboardModifiers, int, int) { ++calls; }, &h);
        h.frame->SetMultiSelect(false);
        QVERIFY(bool(h.grid()->onMouseDown));
        h.click(2, "vc_zqdm");
        QCOMPARE(calls, 1);
    }

    // Each row gives the clicks and the keys selected after them. A plain left click sets the
    // anchor that a later Shift click ranges from; at the start there is none.
    void clicks_data()
    {
        QTest::addColumn<bool>("multiSelectEx");
        QTest::addColumn<QList<Click>>("clicks");
        QTest::addColumn<QList<int>>("selected");
        const auto L = Qt::LeftButton, R = Qt::RightButton;
        const Qt::KeyboardModifiers none, ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier,
                                          ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
        // The frame starts with record 1 (l_bh 10) selected.
        QTest::newRow("plain replaces") << false << QList<Click>{{4, "vc_zqdm", L, none}} << QList<int>{40};
        // In this mode a plain click toggles as Ctrl does: 40 joins 10 here, and the second click
        // of the next row takes it out again.
        QTest::newRow("plain ex adds") << true << QList<Click>{{4, "vc_zqdm", L, none}} << QList<int>{10, 40};
        QTest::newRow("plain ex twice removes") << true
            << QList<Click>{{4, "vc_zqdm", L, none}, {4, "vc_zqdm", L, none}} << QList<int>{10};
        QTest::newRow("ctrl adds") << false << QList<Click>{{3, "vc_zqjc", L, ctrl}} << QList<int>{10, 30};
        QTest::newRow("ctrl removes") << false << QList<Click>{{3, "vc_zqjc", L, ctrl}, {1, "vc_zqjc", L, ctrl}}
                                      << QList<int>{30};
        // With Alt held as well, Ctrl no longer toggles, so 10 is replaced and not kept.
        QTest::newRow("ctrl+alt is plain") << false << QList<Click>{{3, "vc_zqjc", L, ctrlAlt}} << QList<int>{30};
        // Without an anchor there is no range to select: the click leaves {10} alone and only
        // marks record 4, from which the next row's second click ranges to 6.
        QTest::newRow("shift without anchor only anchors") << false
            << QList<Click>{{4, "vc_zqdm", L, shift}} << QList<int>{10};
        QTest::newRow("shift after anchor") << false
            << QList<Click>{{4, "vc_zqdm", L, shift}, {6, "vc_zqdm", L, shift}} << QList<int>{40, 50, 60};
        QTest::newRow("plain 5 then shift 2 then shift 7") << false
            << QList<Click>{{5, "vc_zqdm", L, none}, {2, "vc_zqdm", L, shift}} << QList<int>{20, 30, 40, 50};
        // The anchor stays at 5 through Shift clicks. The first gives 20 to 50; the second
        // replaces that with 50 to 70 and does not extend it to 20 to 70.
        QTest::newRow("further shift from same anchor") << false
            << QList<Click>{{5, "vc_zqdm", L, none}, {2, "vc_zqdm", L, shift}, {7, "vc_zqdm", L, shift}}
            << QList<int>{50, 60, 70};
        QTest::newRow("shift+ctrl ranges") << false
            << QList<Click>{{2, "vc_zqdm", L, none}, {3, "vc_zqdm", L, shift | ctrl}} << QList<int>{20, 30};
        QTest::newRow("box click toggles") << false << QList<Click>{{2, "_Select", L, none}} << QList<int>{10, 20};
        // The right button toggles on a box too, so the only selected key goes and the selection
        // may end up empty.
        QTest::newRow("right on box toggles") << false << QList<Click>{{1, "_Select", R, none}} << QList<int>{};
        // The right click on record 4 drops the anchor at 2 without touching the selection. The
        // Shift click then finds none and leaves {20}; with the anchor kept it would give 20 to
        // 50.
        QTest::newRow("right elsewhere forgets anchor") << false
            << QList<Click>{{2, "vc_zqdm", L, none}, {4, "vc_zqdm", R, none}, {5, "vc_zqdm", L, shift}}
            << QList<int>{20};
        // The box click adds 60 but leaves the anchor at 2, so the Shift click selects 2 to 3 and
        // 60 drops out. Had the box moved the anchor, the range would be 3 to 6.
        QTest::newRow("box click keeps anchor") << false
            << QList<Click>{{2, "vc_zqdm", L, none}, {6, "_Select", L, none}, {3, "vc_zqdm", L, shift}}
            << QList<int>{20, 30};
    }
    void clicks()
    {
        QFETCH(QList<Click>, clicks);
        Harness h;
        h.frame->SetMultiSelect(true);
        h.frame->SetMultiSelectEx(FETCH(bool, multiSelectEx));
        for (const Click &c : clicks) {
            h.click(c.recNo, c.field, c.button, c.mods);
            QCOMPARE(h.dataSet.recNo(), c.recNo);   // the clicked record became current
        }
        QCOMPARE(h.selectedKeys(), FETCH(QList<int>, selected));
    }

    // The current record and the selection are separate: two Down keys move from record 1 to 3
    // while key 10 stays selected.
    void keyboardMovesWithoutSelecting()
    {
        Harness h;
        h.frame->SetMultiSelect(true);
        h.grid()->setFocus();
        QTest::keyClick(h.grid(), Qt::Key_Down);
        QTest::keyClick(h.grid(), Qt::Key_Down);
        QCOMPARE(h.dataSet.recNo(), 3);
        QCOMPARE(h.selectedKeys(), QList<int>{10});
    }

    // The title clears the selection if there is one and otherwise selects the records the filter
    // lets through, here 4 of 8. Key 10 is selected at the start, so the first click clears.
    void titleClickSelectsAllOrNone()
    {
        Harness h;
        h.frame->SetMultiSelect(true);
        h.dataSet.setFilter("l_ztbh <= 2");
        h.dataSet.setFiltered(true);
        h.clickTitle("_Select");
        QCOMPARE(h.selectedKeys(), QList<int>{});
        h.clickTitle("_Select");
        QCOMPARE(h.selectedKeys(), (QList<int>{10, 20, 30, 40}));
        h.clickTitle("vc_zqdm");   // another title does nothing
        QCOMPARE(h.frame->Selected().Count(), 4);
    }

    // A refused key must stay out by every road tried here: plain click, box, Ctrl, range and
    // select-all. A plain click on it does not even clear what was selected.
    void refusedRecords()
    {
        Harness h;
        h.frame->SetMultiSelect(true);
        h.frame->SetOnCanSelect([](const data::Variant &id, bool &can) { can = id.toInt() != 30; });
        h.click(3, "vc_zqdm");
        QCOMPARE(h.selectedKeys(), QList<int>{10});
        h.click(3, "_Select");
        h.click(3, "vc_zqdm", Qt::LeftButton, Qt::ControlModifier);
        QCOMPARE(h.selectedKeys(), QList<int>{10});
        h.click(2, "vc_zqdm");
        // The range from 2 to 4 passes over the refused record 3 and keeps the rest.
        h.click(4, "vc_zqdm", Qt::LeftButton, Qt::ShiftModifier);
        QCOMPARE(h.selectedKeys(), (QList<int>{20, 40}));
        // The first title click clears {20, 40}; the second selects everything but 30.
        h.clickTitle("_Select");
        h.clickTitle("_Select");
        QCOMPARE(h.selectedKeys(), (QList<int>{10, 20, 40, 50, 60, 70, 80}));

        // The refused row's box is drawn disabled and empty even when it is in the list.
        QImage image = h.grid()->viewport()->grab().toImage();
        const QRect refused = ui::checkBoxRect(h.grid()->cellPlace(0, 3).rect);
        const QRect allowed = ui::checkBoxRect(h.grid()->cellPlace(0, 2).rect);
        // Leaves out the box's border and scales by the pixel ratio, since the rectangles are in
        // logical pixels and the image in device pixels.
        auto darkPixels = [&](const QRect &r) {
            int dark = 0;
            for (int y = r.top() + 2; y < r.bottom() - 1; ++y)
                for (int x = r.left() + 2; x < r.right() - 1; ++x)
                    dark += qGray(image.pixel(x * image.devicePixelRatio(), y * image.devicePixelRatio())) < 100;
            return dark;
        };
        QVERIFY(darkPixels(allowed) > 3);   // a tick
        QCOMPARE(darkPixels(refused), 0);
        QVERIFY(qGray(image.pixel(refused.left(), refused.center().y())) > 120);   // grey frame
    }

    // A reload drops the selected keys that are gone from the list or that the callback now
    // refuses. If none is left, the current record is selected.
    void pruneAfterReload()
    {
        Harness h;
        h.frame->SetMultiSelect(true);
        h.click(2, "vc_zqdm");
        h.click(4, "vc_zqdm", Qt::LeftButton, Qt::ShiftModifier);
        // Moves the current record off the selection {20, 30, 40}, so that the check of key 60
        // below would show a prune that moved it.
        h.dataSet.setRecNo(6);
        std::erase_if(h.rows, [](const fixture::Setting &s) { return s.bh == 30; });
        h.frame->ReloadData();
        QCOMPARE(h.selectedKeys(), (QList<int>{20, 40}));
        QCOMPARE(h.frame->GetNodeID().toInt(), 60);   // pruning does not move the current record

        QList<int> asked;
        h.frame->SetOnCanSelect([&](const data::Variant &id, bool &can) {
            asked << id.toInt();
            can = id.toInt() != 20;
        });
        // With 30 gone, record 7 holds key 80, so the selection is {20, 40, 80}. The list of
        // questions is then emptied to count only those of the reload.
        h.click(7, "vc_zqdm", Qt::LeftButton, Qt::ControlModifier);
        asked.clear();
        h.frame->ReloadData();
        QCOMPARE(asked, (QList<int>{80, 40, 20}));   // from the last selected to the first
        QCOMPARE(h.selectedKeys(), (QList<int>{40, 80}));
        // Takes 80 out again, which leaves 40 alone for the last step to remove.
        h.click(7, "vc_zqdm", Qt::LeftButton, Qt::ControlModifier);
        h.dataSet.setRecNo(5);   // 60 current again

        std::erase_if(h.rows, [](const fixture::Setting &s) { return s.bh == 40; });
        h.frame->ReloadData();
        QCOMPARE(h.selectedKeys(), QList<int>{60});   // none left: the current record
    }
};

QTEST_MAIN(TestListFrameSelect)
#include "tst_listframe_select.moc"
