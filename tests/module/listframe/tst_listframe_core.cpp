// Key fields, node IDs, reloading and column configuration strings.
#include <QtTest>

#include "fixture.h"
#include "listframe/columnconfig.h"

using fixture::Harness;

// Tests on a bare TBaseListFrame cover what needs no data: properties, actions and column
// settings. The Harness adds rows, a data set and a refresh handler for the tests of node IDs and
// reloading. Those change the rows first and then reload, because the data set sees a change only
// when the refresh handler runs again.
class TestListFrameCore : public QObject
{
    Q_OBJECT
private slots:
    // The override outlives the test that set it. Clearing it after every row keeps a 120 or 144
    // from scaling the frames of the next test.
    void cleanup() { ui::setPixelsPerInchOverride(0); }

    void lookField_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("commas around") << ",L_BH," << "L_BH" << QStringList{"L_BH"};
        QTest::newRow("bar") << "l_ztbh|vc_zqdm" << "l_ztbh,vc_zqdm" << QStringList{"l_ztbh", "vc_zqdm"};
        // Semicolons and bars are stored as commas, while the outer blanks and the empty item
        // after the last bar are dropped.
        QTest::newRow("semicolon, bar, blanks") << "  l_ztbh;vc_zqdm| " << "l_ztbh,vc_zqdm"
                                                << QStringList{"l_ztbh", "vc_zqdm"};
        // A blank between two names separates the keys just as a comma does, but it stays a blank
        // in the stored text.
        QTest::newRow("blank separates") << "a b" << "a b" << QStringList{"a", "b"};
        QTest::newRow("empty") << "   " << "" << QStringList{};
    }
    void lookField()
    {
        QFETCH(QString, value);
        TBaseListFrame frame;
        frame.SetLookField(value);
        QCOMPARE(frame.LookField(), FETCH(QString, stored));
        QCOMPARE(frame.KeyFields(), FETCH(QStringList, keys));
        // The property and the getter have to agree on the cleaned text, not on the value passed
        // in.
        QCOMPARE(frame.property("LookField").toString(), frame.LookField());
    }

    void publishedDefaults()
    {
        TBaseListFrame frame;
        const QList<std::pair<const char *, QVariant>> defaults{
            {"ID", QString()},       {"SortEnabled", false},   {"FindEnabled", true},
            {"ColVisibility", false}, {"MultiSelect", false},  {"MultiSelectEx", false},
            {"VerifyEnabled", false}};
        // Read by name through the meta-object. A property that is not declared gives an invalid
        // QVariant, which equals none of these defaults, so a missing declaration fails here too.
        for (const auto &[name, value] : defaults)
            QCOMPARE(frame.property(name), value);
        // Compared apart from the others because the flags have a type of their own and must be
        // taken out of the QVariant first.
        QCOMPARE(frame.property("VerifyModes").value<TBaseListFrame::TVerifyModes>(),
                 TBaseListFrame::TVerifyModes(TBaseListFrame::vmUndo));
        // setProperty returns true only for a declared property. For an unknown name it would
        // store a dynamic one and return false.
        QVERIFY(frame.setProperty("MultiSelect", true));
        QVERIFY(frame.MultiSelect());
        QVERIFY(frame.setProperty("ID", "frame-1"));
        QCOMPARE(frame.ID(), QString("frame-1"));
    }

    // Checks the actions first and then the popup menu built from them. An empty key sequence in
    // the table means the action has no shortcut, and the hint has to repeat the caption.
    void actionsAtStart()
    {
        TBaseListFrame frame;
        struct Expect { ui::TAction *action; QString caption; int image; QKeySequence key; bool visible; };
        const QList<Expect> expected{
            {frame.acAdd, "新建", 2, Qt::Key_Insert, true}, {frame.acOpen, "查看", 19, Qt::Key_Return, false},
            {frame.acEdit, "编辑", 3, {}, true},             {frame.acDel, "删除", 4, Qt::Key_Delete, true},
            {frame.acUndo, "撤销", 6, {}, false},            {frame.acVerify, "复核", 25, {}, false},
            {frame.acUnVerify, "取消复核", 29, {}, false},   {frame.acRefresh, "刷新", 11, Qt::Key_F5, true},
            {frame.acFind, "查找", 21, QKeySequence("Ctrl+F"), true}, {frame.acClose, "关闭", 12, {}, true}};
        for (const Expect &e : expected) {
            QCOMPARE(e.action->Caption(), e.caption);
            QCOMPARE(e.action->ImageIndex(), e.image);
            QCOMPARE(e.action->ShortCut(), e.key);
            QCOMPARE(e.action->Visible(), e.visible);
            QCOMPARE(e.action->Hint(), e.caption);
        }
        QVERIFY(!frame.acVerify->Enabled() && !frame.acUndo->Enabled() && !frame.acUnVerify->Enabled());
        QCOMPARE(frame.PopupMenu1->DefaultItem(), frame.NacEdit);
        const QList<QAction *> items{frame.NacOpen, frame.NacVerify, frame.NacUnVerify, frame.Nac_Sep1,
                                     frame.NacAdd, frame.NacEdit, frame.NacDel, frame.NacUndo,
                                     frame.Nac_Sep2, frame.NacRefresh, frame.NacFind};
        QCOMPARE(frame.PopupMenu1->actions(), items);
        // Parallel to the list of items above: the null entries at positions 3 and 8 stand for the
        // two separators. Both lists must change together when a menu item is added or moved.
        const QList<QAction *> shown{frame.acOpen, frame.acVerify, frame.acUnVerify, nullptr, frame.acAdd,
                                     frame.acEdit, frame.acDel, frame.acUndo, nullptr, frame.acRefresh, frame.acFind};
        for (int i = 0; i < items.size(); ++i) {
            QCOMPARE(items[i]->isSeparator(), !shown[i]);
            if (shown[i]) {
                QCOMPARE(items[i], shown[i]);   // the item is its action: caption, image, state
                QVERIFY(!items[i]->icon().isNull());
            }
        }
        // The three items above the first separator, open, verify and cancel verify, are all
        // hidden at the start, so a visible line would stand alone at the top. The second one has
        // visible items on both sides.
        QVERIFY(!frame.Nac_Sep1->isVisible());
        QVERIFY(frame.Nac_Sep2->isVisible());
        QCOMPARE(frame.DBGridEh1->popupMenu(), frame.PopupMenu1);
    }

    // The height is 18 at 96 pixels per inch and grows in proportion: 18 * 144 / 96 = 27. At 120
    // the result is 22.5, and the expected 22 shows that the half is not rounded up.
    void rowHeightFollowsPixelsPerInch_data()
    {
        QTest::addColumn<int>("ppi");
        QTest::addColumn<int>("height");
        QTest::newRow("96") << 96 << 18;
        QTest::newRow("120") << 120 << 22;
        QTest::newRow("144") << 144 << 27;
    }
    void rowHeightFollowsPixelsPerInch()
    {
        QFETCH(int, ppi);
        // Set before the frame is created, so the grid is built at this scale.
        ui::setPixelsPerInchOverride(ppi);
        TBaseListFrame frame;
        QCOMPARE(frame.DBGridEh1->defaultRowHeight(), FETCH(int, height));
    }

    void configColumn_data()
    {
        QTest::addColumn<int>("ppi");
        QTest::addColumn<QString>("config");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<bool>("checkboxes");
        QTest::addColumn<int>("index");
        // The alignments travel through the table as plain int values, so the test converts the
        // column's alignment in the same way before comparing.
        const int L = int(ui::TColumnAlignment::Left), R = int(ui::TColumnAlignment::Right),
                  C = int(ui::TColumnAlignment::Center);
        // The column starts 64 wide, titled "T", left aligned, without check boxes, at index 1 of 3.
        QTest::newRow("list screen form") << 96 << "width=80;title=证券代码;align=left" << 80 << "证券代码" << L << false << 1;
        // A width in the string is meant for 96 pixels per inch and is scaled: 80 * 120 / 96 =
        // 100.
        QTest::newRow("120 ppi") << 120 << "width=80;title=证券代码;align=left" << 100 << "证券代码" << L << false << 1;
        // Commas separate items as semicolons do. The title is turned to upper case, and index 0
        // moves the column to the front.
        QTest::newRow("commas, lower-case title") << 96 << "width=50,title=abc,index=0" << 50 << "ABC" << L << false << 0;
        QTest::newRow("width not a number") << 96 << "width=wide;title=x" << 64 << "X" << L << false << 1;
        // A width that is no number leaves the column alone. The present 64 is not scaled either;
        // that would give 80.
        QTest::newRow("width not a number at 120") << 120 << "width=wide" << 64 << "T" << L << false << 1;
        // With three columns the valid positions are 0 to 2. An index outside them is ignored, not
        // moved to the nearest end.
        QTest::newRow("index = count ignored") << 96 << "index=3" << 64 << "T" << L << false << 1;
        QTest::newRow("index negative ignored") << 96 << "index=-1" << 64 << "T" << L << false << 1;
        QTest::newRow("checkbox 1") << 96 << "checkbox=1" << 64 << "T" << L << true << 1;
        QTest::newRow("checkboxs true") << 96 << "Checkboxs=True" << 64 << "T" << L << true << 1;
        // Only recognised values change the setting; "yes" is not one of them, so the column keeps
        // its state.
        QTest::newRow("checkbox yes keeps") << 96 << "checkbox=yes" << 64 << "T" << L << false << 1;
        QTest::newRow("bare key ignored") << 96 << "width=40;title" << 40 << "T" << L << false << 1;
        QTest::newRow("empty value ignored") << 96 << "title=;width=41" << 41 << "T" << L << false << 1;
        QTest::newRow("later wins") << 96 << "width=40;width=45" << 45 << "T" << L << false << 1;
        // The word is looked for anywhere in the value and without regard to case, so text around
        // it does no harm.
        QTest::newRow("contains CENTER") << 96 << "alignment=xxcenterxx" << 64 << "T" << C << false << 1;
        // Both words are contained in the value. LEFT is expected although "right" stands first,
        // so the order of the tests decides, not the order in the text.
        QTest::newRow("LEFT before RIGHT") << 96 << "align=rightleft" << 64 << "T" << L << false << 1;
        QTest::newRow("right") << 96 << "ALIGN=Right" << 64 << "T" << R << false << 1;
        QTest::newRow("no match keeps") << 96 << "align=middle" << 64 << "T" << L << false << 1;
        // Quotes around the whole item keep the blank inside the title.
        QTest::newRow("quoted title with blank") << 96 << "\"title=a b\";width=70" << 70 << "A B" << L << false << 1;
        // Without quotes the blank separates: "title=a" gives the title A, "b" is a bare key and
        // is ignored, and the width after it still takes effect.
        QTest::newRow("blank ends an item") << 96 << "title=a b;width=70" << 70 << "A" << L << false << 1;
        QTest::newRow("select column") << 96 << "Width=30;Title=选择;Checkbox=true;Index=0" << 30 << "选择" << L << true << 0;
    }
    void configColumn()
    {
        QFETCH(int, ppi);
        QFETCH(QString, config);
        ui::setPixelsPerInchOverride(ppi);
        TBaseListFrame frame;
        // Three columns are created so that the one under test sits in the middle, at index 1,
        // with room to move either way. Width and title then get known values, to show which
        // settings the string left alone.
        frame.FindColumn("a", true);
        ui::TColumnEh *column = frame.FindColumn("b", true);
        frame.FindColumn("c", true);
        column->setWidth(64);
        column->title().setCaption("T");
        frame.ConfigColumn(column, config);
        QCOMPARE(column->width(), FETCH(int, width));
        QCOMPARE(column->title().caption(), FETCH(QString, title));
        QCOMPARE(int(column->alignment()), FETCH(int, alignment));
        QCOMPARE(column->checkboxes(), FETCH(bool, checkboxes));
        QCOMPARE(column->index(), FETCH(int, index));
    }

    void configFlags()
    {
        TBaseListFrame frame;
        ui::TColumnEh *column = frame.FindColumn("a", true);
        frame.ConfigColumn(column, "wordwrap=true;autowidth=1");
        QVERIFY(column->wordWrap() && column->autoFitColWidth());
        frame.ConfigColumn(column, "wordwrap=0;autowidth=no");
        // "0" switches word wrap off, but "no" is not recognised, so the automatic width set by
        // the call before stays on.
        QVERIFY(!column->wordWrap() && column->autoFitColWidth());
        frame.ConfigColumn(nullptr, "width=10");   // no column: nothing happens
        frame.ConfigColumn(column, "");
        // Quotes are removed and a doubled quote inside them becomes one. The delimiter at the end
        // yields a last empty item, so the result has three entries.
        QCOMPARE(listframe::splitDelimited("\"a\"\"b\";c;", ';'), (QStringList{"a\"b", "c", ""}));
    }

    void findColumn()
    {
        TBaseListFrame frame;
        QVERIFY(!frame.FindColumn("l_bh", false));
        ui::TColumnEh *created = frame.FindColumn("l_bh", true);
        QCOMPARE(created->title().alignment(), ui::TColumnAlignment::Center);
        // Names are matched without regard to case. Even with creation allowed, the existing
        // column is returned, so the grid still has one column at the end.
        QCOMPARE(frame.FindColumn("L_BH", false), created);
        QCOMPARE(frame.FindColumn("L_BH", true), created);
        QCOMPARE(frame.DBGridEh1->columnCount(), 1);
    }

    // One key field gives a plain value, and several give an array in the order of the look field.
    // Without a record, or without a key field, the ID is null.
    void nodeIDs()
    {
        Harness h;
        QCOMPARE(h.frame->GetNodeID(), data::Variant(10));
        h.frame->SetLookField("l_ztbh;vc_zqdm");
        const data::Variant two = h.frame->GetNodeID();
        QVERIFY(two.isArray());
        QCOMPARE(two.arraySize(), 2);
        QCOMPARE(two.at(0), data::Variant(1));
        QCOMPARE(two.at(1), data::Variant("600001"));
        // Emptying the rows does not touch the loaded data set; only the reload brings the change
        // into it.
        h.rows.clear();
        h.frame->ReloadData();
        QVERIFY(h.frame->GetNodeID().isNull());
        h.frame->SetLookField("");
        QVERIFY(h.frame->GetNodeID().isNull());
    }

    // A key in a column the data set does not expose is read from a copy of the recordset with
    // the data set's filter and sort: node IDs, reloads, the fallback and the selection use it.
    void hiddenKeyReadThroughRecordset()
    {
        struct Row { int key; const char *code; int book; };
        std::vector<Row> rows{{101, "A", 1}, {102, "B", 2}, {103, "C", 1}, {104, "D", 2}, {105, "E", 1}};
        data::FieldDef key{"l_key", data::FieldType::Integer};
        key.hidden = true;
        // Declared before the frame, so it is destroyed after it: the frame works on this data set
        // through the pointer the handler hands out.
        data::DataSet dataSet;
        TBaseListFrame frame;
        frame.SetLookField("vc_zqdm");
        // Builds a new recordset from the present rows on each call, so later changes to rows show
        // after the next reload. The data set object stays the same, and with it the filter and
        // sort set below.
        frame.SetOnRefresh([&](data::DataSet *&ds) {
            auto rs = std::make_shared<data::Recordset>(std::vector<data::FieldDef>{
                key, {"vc_zqdm", data::FieldType::Text}, {"l_ztbh", data::FieldType::Integer}});
            for (const Row &row : rows)
                rs->appendRow({row.key, QString(row.code), row.book});
            rs->moveFirst();
            dataSet.setRecordset(rs);
            ds = &dataSet;
        });
        frame.FindColumn("vc_zqdm", true);
        frame.ReloadData();
        QVERIFY(!dataSet.findField("l_key"));
        frame.SetLookField("l_key");   // between reloads
        dataSet.setFilter("l_ztbh = 1");
        dataSet.setFiltered(true);
        dataSet.setSort("vc_zqdm DESC");   // E, C, A
        // The filter keeps book 1, which is 101 A, 103 C and 105 E. Sorted downwards they read E,
        // C, A, so record 2 is 103 and record 1 is 105. Reading the unsorted recordset would give
        // 102 for record 2.
        dataSet.setRecNo(2);
        QCOMPARE(frame.GetNodeID(), data::Variant(103));
        QCOMPARE(frame.NodeIDAt(1), data::Variant(105));

        frame.ReloadData();
        QCOMPARE(frame.GetNodeID(), data::Variant(103));   // located again by the hidden key
        frame.SetMultiSelect(true);
        // Switching multiple selection on starts with the current record selected, held by its
        // hidden key.
        QCOMPARE(frame.Selected().Get(0), data::Variant(103));
        QCOMPARE(frame.DBGridEh1->cellParams(frame.FindColumn("_Select", false), 2, 0).checkState, Qt::Checked);

        std::erase_if(rows, [](const Row &row) { return row.key == 103; });
        // The target 103 no longer exists and only E and A are left. The frame stays at record
        // number 2, which is now A with key 101.
        frame.RefreshData(data::Variant(103));
        QCOMPARE(frame.GetNodeID(), data::Variant(101));   // same position: E, A
        QCOMPARE(frame.Selected().Count(), 0);              // pruned

        // One hidden and one visible key field together: both parts have to come from the same
        // record.
        frame.SetLookField("l_key;vc_zqdm");
        const data::Variant two = frame.GetNodeID();
        QVERIFY(two.isArray());
        QCOMPARE(two.at(two.lowBound()), data::Variant(101));
        QCOMPARE(two.at(two.lowBound() + 1), data::Variant("A"));
    }

    void emptyLookFieldTakesFirstField()
    {
        // With an empty look field, loading the data makes the first field of the list the key.
        Harness h("");
        QCOMPARE(h.frame->LookField(), QString("l_bh"));
        QCOMPARE(h.dataSet.recNo(), 1);
    }

    void reloadKeepsOrFallsBack_data()
    {
        QTest::addColumn<int>("current");   // record number before
        QTest::addColumn<int>("removeBh");  // 0: nothing removed
        QTest::addColumn<bool>("byNode");   // RefreshData with the node ID, else ReloadData
        QTest::addColumn<int>("expectBh");
        // The key is ten times the record number in the unchanged list. Record 5 is 50; with 20
        // removed it becomes record 4 and is still found by its key.
        QTest::newRow("keeps current") << 5 << 20 << false << 50;
        // Record 3 had the key 30. With it gone, position 3 holds 40.
        QTest::newRow("deleted: same position") << 3 << 30 << true << 40;
        // Removing the last of eight records leaves no position 8, so the new last one, 70,
        // becomes current.
        QTest::newRow("deleted last: new last") << 8 << 80 << true << 70;
        // ReloadData has no node ID to fall back from, so the deleted record's position is not
        // kept and the first record, 10, is current.
        QTest::newRow("null target gone: where the reload left it") << 3 << 30 << false << 10;
    }
    void reloadKeepsOrFallsBack()
    {
        QFETCH(int, current);
        QFETCH(int, removeBh);
        Harness h;
        h.dataSet.setRecNo(current);
        // Taken while the record still exists in the data set; RefreshData needs it to notice that
        // the record is gone.
        const data::Variant id = h.frame->GetNodeID();
        std::erase_if(h.rows, [&](const fixture::Setting &s) { return s.bh == removeBh; });
        if (FETCH(bool, byNode))
            h.frame->RefreshData(id);
        else
            h.frame->ReloadData();
        QCOMPARE(h.frame->GetNodeID().toInt(), FETCH(int, expectBh));
        // The grid counts rows from 0 and the data set counts records from 1. Both must point to
        // the same record after every kind of reload.
        QCOMPARE(h.grid()->currentIndex().row() + 1, h.dataSet.recNo());
    }

    void reloadKeepsSortWhenSortEnabled()
    {
        Harness h;
        h.frame->SetSortEnabled(true);
        // The first call on a field sorts upwards, and the second on the same field turns the
        // order around.
        h.frame->SortByField(h.grid(), "vc_zqdm");
        h.frame->SortByField(h.grid(), "vc_zqdm");   // descending
        QCOMPARE(h.dataSet.sort(), QString("vc_zqdm DESC"));
        h.frame->ReloadData();
        QCOMPARE(h.dataSet.sort(), QString("vc_zqdm DESC"));
        QCOMPARE(h.frame->NodeIDAt(1).toInt(), 80);   // 700001 first
    }

    // Errors of the refresh handler and of the data layer (here the current record's key, read
    // before the reload, naming a field the list lacks) reach the caller, and the frame is restored.
    void refreshErrorReachesCallerAndRestores_data()
    {
        QTest::addColumn<bool>("handlerFails");
        QTest::newRow("refresh handler") << true;
        QTest::newRow("key field the list lacks") << false;
    }

    void refreshErrorReachesCallerAndRestores()
    {
        QFETCH(bool, handlerFails);
        Harness h;
        // A good reload first, so there is an active data set with a current record whose key can
        // be read.
        h.frame->ReloadData();
        QVERIFY(h.dataSet.active());
        if (handlerFails)
            h.frame->SetOnRefresh([](data::DataSet *&) { throw data::DataError("Field 'x' not found"); });
        else
            h.frame->SetLookField("L_NOPE");
        // The counter is kept after the good reload. With an unknown key field, neither call below
        // may reach the refresh handler, so the number must not change.
        const int refreshes = h.refreshes;
        QVERIFY_THROWS_EXCEPTION(data::DataError, h.frame->ReloadData());
        QVERIFY_THROWS_EXCEPTION(data::DataError, h.frame->RefreshData(data::Variant::null()));
        if (!handlerFails)
            QCOMPARE(h.refreshes, refreshes);   // the key is read before the reload
        // Even when the reload is left by an exception, the data set must notify its controls
        // again and the wait cursor must be gone. Otherwise the list would stay frozen after one
        // failed refresh.
        QVERIFY(!h.dataSet.controlsDisabled());
        QVERIFY(!QGuiApplication::overrideCursor());
    }
};

QTEST_MAIN(TestListFrameCore)
#include "tst_listframe_core.moc"
