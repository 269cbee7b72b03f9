// Record commands, the double click, keys and the review columns and commands.
#include <QtTest>

#include "fixture.h"

using fixture::Harness;
using Modes = TBaseListFrame::TVerifyModes;

// Each test builds its own Harness, so rows, handlers and selection do not carry over from one
// test or data row to the next. Handlers record the key they are given, and the refresh count
// shows whether a command reloaded the list.
class TestListFrameActions : public QObject
{
    Q_OBJECT
private slots:
    void init() { ui::runActionUpdates(); }

    void editWithoutHandlerOrFalse()
    {
        Harness h;
        h.frame->acEdit->Execute();
        QCOMPARE(h.refreshes, 1);
        QList<int> seen;
        // Returning false from the handler means nothing was changed, so the frame skips the
        // reload; the delete and add tests return true and get one.
        h.frame->SetOnEditNode([&](const data::Variant &id) { seen << id.toInt(); return false; });
        h.dataSet.setRecNo(4);
        // Brings the action states up to date by hand, as nothing between here and Execute returns
        // to the event loop.
        ui::runActionUpdates();
        QVERIFY(h.frame->acEdit->Execute());
        QCOMPARE(seen, QList<int>{40});
        QCOMPARE(h.refreshes, 1);   // not reloaded
    }

    void deleteFallsToNextRecord_data()
    {
        QTest::addColumn<int>("recNo");
        QTest::addColumn<int>("expectBh");
        // Deleting record 3 (key 30) moves on to key 40. Record 8 has no successor, so the frame
        // falls back to the new last record, key 70.
        QTest::newRow("middle") << 3 << 40;
        QTest::newRow("last") << 8 << 70;
    }
    void deleteFallsToNextRecord()
    {
        Harness h;
        // The handler removes the row from the harness, and the reload after it builds the list
        // from the seven rows left.
        h.frame->SetOnDelNode([&](const data::Variant &id) {
            std::erase_if(h.rows, [&](const fixture::Setting &s) { return s.bh == id.toInt(); });
            return true;
        });
        h.dataSet.setRecNo(FETCH(int, recNo));
        h.grid()->setFocus();
        QTest::keyClick(h.grid(), Qt::Key_Delete);
        QCOMPARE(h.frame->GetNodeID().toInt(), FETCH(int, expectBh));
        QCOMPARE(h.dataSet.recordCount(), 7);
    }

    void addMakesNewRecordCurrent_data()
    {
        QTest::addColumn<bool>("setsNode");
        QTest::addColumn<int>("expectBh");
        // A key set by the handler becomes current after the reload. If it stays null, the record
        // that was current before, key 30, is kept.
        QTest::newRow("node set") << true << 90;
        QTest::newRow("node left null") << false << 30;
    }
    void addMakesNewRecordCurrent()
    {
        QFETCH(bool, setsNode);
        Harness h;
        h.dataSet.setRecNo(3);
        h.frame->SetOnAddNode([&](data::Variant &id) {
            // The id must arrive null. Otherwise the handler returns false without adding a row,
            // and the checks below fail.
            if (!id.isNull())
                return false;
            h.rows.push_back({90, 5, "600009", "iota", 1, "1", 1.0});
            if (setsNode)
                id = 90;
            return true;
        });
        h.grid()->setFocus();
        QTest::keyClick(h.grid(), Qt::Key_Insert);
        QCOMPARE(h.refreshes, 2);
        QCOMPARE(h.frame->GetNodeID().toInt(), FETCH(int, expectBh));
    }

    void multiSelectActsOnFirstSelected()
    {
        Harness h;
        h.frame->SetMultiSelect(true);
        QList<int> edits, opens, dels;
        h.frame->SetOnEditNode([&](const data::Variant &id) { edits << id.toInt(); return false; });
        h.frame->SetOnOpenNode([&](const data::Variant &id) { opens << id.toInt(); return false; });
        h.frame->SetOnDelNode([&](const data::Variant &id) { dels << id.toInt(); return false; });
        // The click order 5, 2, 7 tells the possible rules apart: 50 was selected first, 20 stands
        // highest in the grid and 70 was clicked last. The commands must all take 50.
        h.click(5, "vc_zqdm");
        h.click(2, "vc_zqdm", Qt::LeftButton, Qt::ControlModifier);
        h.click(7, "vc_zqdm", Qt::LeftButton, Qt::ControlModifier);
        ui::runActionUpdates();
        for (ui::TAction *action : {h.frame->acEdit, h.frame->acOpen, h.frame->acDel})
            QVERIFY(action->Execute());
        QCOMPARE(edits, QList<int>{50});
        QCOMPARE(opens, QList<int>{50});
        QCOMPARE(dels, QList<int>{50});

        h.clickTitle("_Select");   // deselects all
        ui::runActionUpdates();
        // In multi-select mode the commands need a selected record; the eight records still in the
        // list are not enough to enable them.
        for (ui::TAction *action : {h.frame->acEdit, h.frame->acOpen, h.frame->acDel})
            QVERIFY(!action->Enabled());
    }

    void selectUpdate()
    {
        Harness h;
        ui::runActionUpdates();
        QVERIFY(h.frame->acEdit->Enabled());   // an execute handler of its own, records there
        h.rows.clear();
        h.frame->ReloadData();
        ui::runActionUpdates();
        QVERIFY(!h.frame->acEdit->Enabled() && !h.frame->acFind->Enabled());
        // Adding and refreshing need no record, so they stay enabled on an empty list, unlike edit
        // and find above.
        QVERIFY(h.frame->acAdd->Enabled() && h.frame->acRefresh->Enabled());
    }

    void doubleClick_data()
    {
        QTest::addColumn<bool>("openHandler");
        QTest::addColumn<bool>("onTitle");
        QTest::addColumn<QString>("expected");
        // The edit handler is set in all four rows, so "open 30" shows that an open handler takes
        // precedence. An empty text means that neither handler ran.
        QTest::newRow("row edits") << false << false << "edit 30";
        QTest::newRow("row views with open handler") << true << false << "open 30";
        QTest::newRow("title does nothing") << false << true << "";
        QTest::newRow("title does nothing with open") << true << true << "";
    }
    void doubleClick()
    {
        Harness h;
        QString log;
        h.frame->SetOnEditNode([&](const data::Variant &id) { log = "edit " + id.toString(); return false; });
        if (FETCH(bool, openHandler)) {
            h.frame->SetOnOpenNode([&](const data::Variant &id) { log = "open " + id.toString(); return false; });
            // Setting the open handler is also what shows the open command and its separator and
            // makes it the menu's default item.
            QVERIFY(h.frame->acOpen->Visible() && h.frame->Nac_Sep1->isVisible());
            QCOMPARE(h.frame->PopupMenu1->DefaultItem(), h.frame->NacOpen);
        }
        ui::runActionUpdates();
        if (FETCH(bool, onTitle)) {
            // Titles are drawn by the header, a widget of its own, so this event goes to the
            // header's viewport, while a cell's goes to the grid's viewport.
            const QRect title = h.grid()->titlePlace(h.columnOf("vc_zqdm")).rect;
            QTest::mouseDClick(h.grid()->horizontalHeader()->viewport(), Qt::LeftButton, {}, title.center());
        } else {
            QTest::mouseDClick(h.grid()->viewport(), Qt::LeftButton, {},
                               h.grid()->cellPlace(h.columnOf("vc_zqdm"), 3).rect.center());
        }
        QCOMPARE(log, FETCH(QString, expected));
    }

    void enterViewsAndF5Reloads()
    {
        Harness h;
        QList<int> opens;
        // The handler returns true on purpose for the check below: even then, opening a record
        // causes no reload.
        h.frame->SetOnOpenNode([&](const data::Variant &id) { opens << id.toInt(); return true; });
        h.dataSet.setRecNo(2);
        ui::runActionUpdates();
        h.grid()->setFocus();
        QTest::keyClick(h.grid(), Qt::Key_Return);
        QCOMPARE(opens, QList<int>{20});
        QCOMPARE(h.refreshes, 1);   // viewing never reloads
        QTest::keyClick(h.grid(), Qt::Key_F5);
        QCOMPARE(h.refreshes, 2);
        // The rebuilt record set starts on its first record, key 10, so getting 20 shows that the
        // frame went back to the record that was current before.
        QCOMPARE(h.frame->GetNodeID().toInt(), 20);
    }

    void closeClosesTheWindow()
    {
        Harness h;
        QVERIFY(h.window.isVisible());
        // The command acts on the window that holds the frame, not just on the frame.
        h.frame->acClose->Execute();
        QVERIFY(!h.window.isVisible());
    }

    void verifyModes_data()
    {
        QTest::addColumn<int>("modes");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("verify");
        QTest::addColumn<bool>("undo");
        QTest::addColumn<bool>("unverify");
        QTest::addColumn<bool>("columns");
        // The verify command shows in any non-empty mode, while undo and unverify each follow
        // their own flag. With no flag left, review is switched off as a whole and its three
        // columns go too.
        QTest::newRow("undo") << int(TBaseListFrame::vmUndo) << true << true << true << false << true;
        QTest::newRow("both") << int(TBaseListFrame::vmUndo | TBaseListFrame::vmUnVerify) << true << true << true << true << true;
        QTest::newRow("unverify") << int(TBaseListFrame::vmUnVerify) << true << true << false << true << true;
        QTest::newRow("empty switches off") << 0 << false << false << false << false << false;
    }
    void verifyModes()
    {
        Harness h;
        // Review is on before the modes change, so the last data row tests emptying them while it
        // is active; verifyNeedsModes covers the opposite order.
        h.frame->SetVerifyEnabled(true);
        h.frame->SetVerifyModes(Modes(FETCH(int, modes)));
        QCOMPARE(h.frame->VerifyEnabled(), FETCH(bool, enabled));
        QCOMPARE(h.frame->acVerify->Visible(), FETCH(bool, verify));
        QCOMPARE(h.frame->acUndo->Visible(), FETCH(bool, undo));
        QCOMPARE(h.frame->acUnVerify->Visible(), FETCH(bool, unverify));
        QFETCH(bool, columns);
        for (const char *field : {"L_XGBZ", "VC_MAKER", "VC_FHR"})
            QCOMPARE(bool(h.frame->FindColumn(field, false)), columns);
    }

    void verifyNeedsModes()
    {
        Harness h;
        h.frame->SetVerifyModes({});
        // With no modes set, the request to enable is ignored.
        h.frame->SetVerifyEnabled(true);
        QVERIFY(!h.frame->VerifyEnabled());
        QVERIFY(!h.frame->acVerify->Visible());
        // setProperty returns true only for a declared property that accepts the value, so this
        // also checks the declarations. Modes come first, because enabling is refused while they
        // are empty.
        QVERIFY(h.frame->setProperty("VerifyModes", QVariant::fromValue(Modes(TBaseListFrame::vmUnVerify))));
        QVERIFY(h.frame->setProperty("VerifyEnabled", true));
        QVERIFY(h.frame->acUnVerify->Visible() && !h.frame->acUndo->Visible());
    }

    void reviewColumns_data()
    {
        QTest::addColumn<bool>("multi");
        QTest::addColumn<int>("statusIndex");
        QTest::newRow("single") << false << 0;
        // With multi-select on, the selection column holds index 0 and the status column comes
        // right after it.
        QTest::newRow("multi") << true << 1;
    }
    void reviewColumns()
    {
        Harness h;
        QStringList asked;
        // Fills two parallel lists, a stored value and its text at the same index, and returns
        // their length.
        h.frame->SetFillDictionary([&](const QString &name, QStringList *values, QStringList *texts) {
            asked << name;
            *values = QStringList{"1", "2", "3"};
            *texts = QStringList{"张三", "李四", "王五"};
            return 3;
        });
        h.frame->SetMultiSelect(FETCH(bool, multi));
        ui::TColumnEh *maker = h.frame->FindColumn("vc_maker", true);   // the owner's own column
        const int makerIndex = maker->index();
        h.grid()->setFrozenCols(1);
        h.frame->SetVerifyEnabled(true);
        QCOMPARE(asked, (QStringList{"用户列表", "用户列表"}));
        // The status column is inserted among the frozen ones, so the count grows from 1 to 2 and
        // the column frozen before stays frozen.
        QCOMPARE(h.grid()->frozenCols(), 2);
        ui::TColumnEh *status = h.frame->FindColumn("L_XGBZ", false);
        QCOMPARE(status->index(), FETCH(int, statusIndex));
        QCOMPARE(status->title().caption(), QString("状态"));
        QCOMPARE(status->width(), 30);
        QCOMPARE(h.frame->FindColumn("VC_MAKER", false), maker);   // reconfigured, not added
        // The owner's column keeps its place; it moves by one only because the status column was
        // put in front of it.
        QCOMPARE(maker->index(), makerIndex + 1);
        QCOMPARE(maker->title().caption(), QString("修改人"));
        QCOMPARE(h.frame->FindColumn("VC_FHR", false)->index(), h.grid()->columnCount() - 1);
        // The texts come from l_xgbz: record 3 holds 2, record 2 holds 1, and record 1 holds 0,
        // which shows as blank.
        QCOMPARE(h.grid()->columnDisplayText(status, 3), QString("修改"));
        QCOMPARE(h.grid()->columnDisplayText(status, 2), QString("新增"));
        QCOMPARE(h.grid()->columnDisplayText(status, 1), QString());
        // Record 4 has maker "3", the third dictionary value, so the third name is shown.
        QCOMPARE(h.grid()->columnDisplayText(maker, 4), QString("王五"));

        h.frame->SetVerifyEnabled(false);
        // Switching review off takes back the extra frozen column as well.
        QCOMPARE(h.grid()->frozenCols(), 1);
        QVERIFY(!h.frame->FindColumn("vc_maker", false));   // removed, whoever made it
    }
};

// The class uses Q_OBJECT inside a .cpp file, so its generated moc code has to be included here,
// after the class definition.
QTEST_MAIN(TestListFrameActions)
#include "tst_listframe_actions.moc"
