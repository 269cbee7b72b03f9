// The data grid over a data set: its model, cell coordinates, displayed texts, painting
// without moving the data set, and the notifications of real clicks and keys.
#include <QtTest>
#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

#include "data/dataset.h"
#include "data/recordset.h"
#include "ui/faultbarrier.h"
#include "ui/fonts.h"
#include "ui/grid/dbgrideh.h"

// Reads a column of the current data row as an expression, where QFETCH would declare a local
// variable. That lets displayTexts use the value inside a loop condition or as a call argument.
// Type must be the type given to addColumn for that name, as qData checks it and yields an untyped
// pointer that is cast here.
#define FETCH(Type, name) (*static_cast<Type *>(QTest::qData(#name, ::qMetaTypeId<Type>())))

namespace {

// Builds predictable rows so that tests can work out expected values from the record number: l_id
// is i, the amount is i * 125 with two decimals, and b_flag is true for even i. Row 4 thus holds
// 4, "name 4", 5.00 and true; row 5 holds 6.25 and false.
std::shared_ptr<data::Recordset> makeRows(int count)
{
    auto rs = std::make_shared<data::Recordset>(std::vector<data::FieldDef>{
        {"l_id", data::FieldType::Integer}, {"vc_name", data::FieldType::Text},
        {"n_amount", data::FieldType::Decimal, 18, 2}, {"b_flag", data::FieldType::Boolean}});
    for (int i = 1; i <= count; ++i)
        rs->appendRow({i, QString("name %1").arg(i), data::Variant::decimal(i * 125, 2), i % 2 == 0});
    // Hands the rows over positioned on record 1, the starting point for tests that never set a
    // record themselves.
    rs->moveFirst();
    return rs;
}

// A shown grid wired to its data. The members are destroyed in reverse order, so the grid goes
// before the source it points to, and the source before its data set; keep the declarations in
// this order.
struct Grid
{
    data::DataSet dataSet;
    ui::TDataSource source;
    ui::TDBGridEh grid;
    Grid(int rows = 5)
    {
        dataSet.setRecordset(makeRows(rows));
        source.setDataSet(&dataSet);
        grid.setDataSource(&source);
        // The order here fixes the column indexes the tests rely on: 0 is l_id, 1 vc_name, 2
        // n_amount and 3 b_flag.
        for (const char *field : {"l_id", "vc_name", "n_amount", "b_flag"}) {
            ui::TColumnEh *column = grid.addColumn();
            column->setFieldName(field);
            column->title().setCaption(QString(field).toUpper());
            // Four columns of 80 take 320 of the 500 pixels, so all of them fit side by side
            // unless a test widens them.
            column->setWidth(80);
        }
        grid.resize(500, 300);
        // Cell rectangles and grabbed images need a laid-out window, hence the wait. Its result is
        // dropped, so a timeout does not fail the test at this point.
        grid.show();
        (void)QTest::qWaitForWindowExposed(&grid);
    }
};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// test it is named after. Every test builds its own Grid, so changes to columns, filters or
// options do not carry over.
class TestGrid : public QObject
{
    Q_OBJECT
private slots:
    // A handler that throws while the grid paints (or is clicked) ends that notification: the
    // grid keeps painting, and a run of faults is reported once, after the paint.
    void faultsOfHandlersAreReportedOnceAfterThePaint()
    {
        QStringList reports;
        bool reportedWhilePainting = false;
        bool painting = false;
        // The reporter looks at the painting flag at the moment it is called, which is how a
        // report made from inside a repaint is told from one made later.
        ui::setFaultReporter([&](const QString &, const QString &text) {
            reports << text;
            reportedWhilePainting = reportedWhilePainting || painting;
        });
        Grid g;
        int asked = 0;
        g.grid.onGetCellParams.set([&](ui::TColumnEh *, ui::GridCellParams &) {
            ++asked;
            throw std::runtime_error("单元格参数无法读取");
        });
        g.grid.onMouseDown.set([](Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
            throw std::runtime_error("单元格参数无法读取");
        });
        for (int i = 0; i < 3; ++i) {
            // repaint() paints before it returns, so the flag spans exactly the paint. Reports put
            // off until afterwards arrive in processEvents(), when the flag is down again.
            painting = true;
            g.grid.viewport()->repaint();
            painting = false;
            QCoreApplication::processEvents();
        }
        // Model index (1, 1) is the second row, so a handled click must leave the data set on
        // record 2 although the mouse handler throws.
        QTest::mouseClick(g.grid.viewport(), Qt::LeftButton, {}, g.grid.visualRect(g.grid.gridModel()->index(1, 1)).center());
        QCoreApplication::processEvents();
        // The handler throws on its first call. Had that ended its use for good, the count would
        // have stayed at 1.
        QVERIFY(asked > 3);
        QCOMPARE(g.dataSet.recNo(), 2);   // the click itself was handled
        // Three paints with throwing cells and one throwing click give two reports in all, not one
        // for each throw.
        QCOMPARE(reports, QStringList() << "单元格参数无法读取" << "单元格参数无法读取");
        QVERIFY(!reportedWhilePainting);
        ui::setFaultReporter(nullptr);
    }

    void modelStaysConsistent()
    {
        Grid g;
        // The tester listens to the model's signals and fails the test on any inconsistency. The
        // steps below without a comparison of their own are therefore checked too, by the
        // notifications they cause.
        QAbstractItemModelTester tester(g.grid.gridModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(g.grid.gridModel()->rowCount(), 5);
        QCOMPARE(g.grid.gridModel()->columnCount(), 4);
        // No field is called "none", so this column has no data behind it. It is appended at index
        // 4, moved to 0 and removed from there, which leaves the original four.
        g.grid.addColumn()->setFieldName("none");
        g.grid.moveColumn(4, 0);
        g.grid.removeColumn(g.grid.column(0));
        g.dataSet.setFilter("l_id > 2");
        g.dataSet.setFiltered(true);
        // Of the ids 1 to 5, the filter l_id > 2 keeps 3, 4 and 5.
        QCOMPARE(g.grid.gridModel()->rowCount(), 3);
        g.dataSet.setSort("l_id DESC");
        g.dataSet.setFiltered(false);
        g.dataSet.setRecordset(makeRows(2));
        QCOMPARE(g.grid.gridModel()->rowCount(), 2);
        g.source.setDataSet(nullptr);
        // A source without a data set must give an empty model rather than keep the last two rows.
        QCOMPARE(g.grid.gridModel()->rowCount(), 0);
    }

    void displayTexts_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("picks");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("recNo");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << "vc_name" << QStringList{} << QStringList{} << "" << 3 << "name 3";
        // Keys and picks are matched by position: record 2 has l_id 2, which is the second key, so
        // the second pick is shown.
        QTest::newRow("key to text") << "l_id" << QStringList{"1", "2"} << QStringList{"一", "二"} << "" << 2 << "二";
        // The value is found at the second key, but the pick list has only one entry; the cell is
        // then empty instead of showing the raw 2.
        QTest::newRow("key without text") << "l_id" << QStringList{"1", "2"} << QStringList{"一"} << "" << 2 << "";
        // Record 4 has l_id 4, which is not among the keys, and this too gives an empty text.
        QTest::newRow("key missing") << "l_id" << QStringList{"1"} << QStringList{"一"} << "" << 4 << "";
        // The amount is 4 * 1.25 = 5.00; without a format the trailing zeros are dropped.
        QTest::newRow("decimal plain") << "n_amount" << QStringList{} << QStringList{} << "" << 4 << "5";
        QTest::newRow("format zeros") << "n_amount" << QStringList{} << QStringList{} << "0.00" << 4 << "5.00";
        // The # place is filled only when there is a digit for it: 1.25 needs it.
        QTest::newRow("format optional") << "n_amount" << QStringList{} << QStringList{} << "0.0#" << 1 << "1.25";
        // Record 5 holds 6.25, padded to three decimals. Below a thousand the grouping adds no
        // separator.
        QTest::newRow("format grouping") << "n_amount" << QStringList{} << QStringList{} << "#,##0.000" << 5 << "6.250";
    }
    void displayTexts()
    {
        Grid g;
        ui::TColumnEh *column = nullptr;
        // Finds the column by its field name. The data rows name only fields that the fixture
        // creates, so the pointer is set when the loop ends.
        for (int i = 0; i < g.grid.columnCount(); ++i)
            if (g.grid.column(i)->fieldName() == FETCH(QString, field))
                column = g.grid.column(i);
        column->setKeyList(FETCH(QStringList, keys));
        column->setPickList(FETCH(QStringList, picks));
        column->setDisplayFormat(FETCH(QString, format));
        QFETCH(int, recNo);
        QFETCH(QString, text);
        QCOMPARE(g.grid.columnDisplayText(column, recNo), text);
        // Records count from 1 and model rows from 0, hence the - 1. The model must give the same
        // text as the direct call above.
        QCOMPARE(g.grid.gridModel()->index(recNo - 1, column->index()).data().toString(), text);
    }

    void mouseCoordAndNotifications()
    {
        Grid g;
        QList<QString> log;
        // Logging the record number inside the handler shows the order of events: the data set has
        // already moved to the clicked record when the handler runs.
        g.grid.onMouseDown.set([&](Qt::MouseButton button, Qt::KeyboardModifiers mods, int x, int y) {
            const ui::GridCoord cell = g.grid.mouseCoord(x, y);
            log << QString("down %1 %2 %3 %4 rec %5").arg(int(button)).arg(int(mods)).arg(cell.x).arg(cell.y)
                       .arg(g.dataSet.recNo());
        });
        g.grid.onTitleClick.set([&](ui::TColumnEh *column) { log << "title " + column->fieldName(); });
        g.grid.onTitleBtnClick.set([&](int col, ui::TColumnEh *) { log << QString("button %1").arg(col); });
        g.grid.onDblClick.set([&] { log << "double"; });
        // The key comes by reference, and setting it to 0 keeps the grid from acting on it. Other
        // keys are logged and left alone.
        g.grid.onKeyDown.set([&](int &key, Qt::KeyboardModifiers) {
            log << QString("key %1").arg(key);
            if (key == Qt::Key_Down)
                key = 0;   // swallowed
        });
        // cellPlace takes a column index from 0 and a record number from 1. This is vc_name in
        // record 3, which mouseCoord reports as 2 3, because the indicator counts as column 0 and
        // the titles as row 0.
        QTest::mouseClick(g.grid.viewport(), Qt::LeftButton, Qt::ShiftModifier, g.grid.cellPlace(1, 3).rect.center());
        QTest::mouseClick(g.grid.viewport(), Qt::RightButton, {}, g.grid.cellPlace(2, 4).rect.center());
        QTest::mouseClick(g.grid.horizontalHeader()->viewport(), Qt::LeftButton, {}, g.grid.titlePlace(2).rect.center());
        // With title buttons on, a title click logs a button line as well. The earlier title click
        // was made without them and logs none.
        g.grid.setTitleButtons(true);
        QTest::mouseClick(g.grid.horizontalHeader()->viewport(), Qt::LeftButton, {}, g.grid.titlePlace(0).rect.center());
        QTest::mouseDClick(g.grid.viewport(), Qt::LeftButton, {}, g.grid.cellPlace(0, 2).rect.center());
        g.grid.setFocus();
        QTest::keyClick(&g.grid, Qt::Key_Down);
        QCOMPARE(g.dataSet.recNo(), 2);   // the swallowed key did not move
        // Unlike the swallowed key, Ctrl+End reaches the grid and goes to the last of the five
        // records.
        QTest::keyClick(&g.grid, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(g.dataSet.recNo(), 5);
        // Title clicks show row 0 and leave the record at 4. "button 1" is column 0 counted with
        // the indicator. Key_Control has its own entry because QTest presses the modifier before
        // the key itself.
        const QStringList expected{
            QString("down 1 %1 2 3 rec 3").arg(int(Qt::ShiftModifier)), "down 2 0 3 4 rec 4",
            "down 1 0 3 0 rec 4", "title n_amount", "down 1 0 1 0 rec 4", "title l_id", "button 1",
            "down 1 0 1 2 rec 2", "double", QString("key %1").arg(Qt::Key_Down),
            QString("key %1").arg(Qt::Key_Control), QString("key %1").arg(Qt::Key_End)};
        QCOMPARE(log.join('|'), expected.join('|'));

        // Indicator column and outside the cells.
        const QRect indicator = g.grid.verticalHeader()->geometry();
        QCOMPARE(g.grid.mouseCoord(indicator.center().x(), g.grid.viewport()->geometry().top() + 2).x, 0);
        // Three pixels from the lower right corner there is no cell, which mouseCoord reports as
        // -1.
        QCOMPARE(g.grid.mouseCoord(g.grid.width() - 3, g.grid.height() - 3).x, -1);
        // setOptions replaces the whole set, so leaving out the titles and the indicator removes
        // them. Coordinates then start at the first data cell, which becomes 0, 0 instead of 1, 1.
        g.grid.setOptions(ui::dgColLines | ui::dgRowLines);   // no titles, no indicator
        // cellPlace answers in the viewport's coordinates while mouseCoord expects the grid's own,
        // so the point has to be mapped.
        const QPoint first = g.grid.viewport()->mapTo(&g.grid, g.grid.cellPlace(0, 1).rect.center());
        QCOMPARE(g.grid.mouseCoord(first.x(), first.y()).x, 0);
        QCOMPARE(g.grid.mouseCoord(first.x(), first.y()).y, 0);
    }

    void dataSetFollowsAndLeads()
    {
        Grid g;
        g.dataSet.setRecNo(4);
        QCOMPARE(g.grid.currentIndex().row(), 3);
        g.dataSet.disableControls();
        g.dataSet.setRecNo(2);
        QCOMPARE(g.grid.currentIndex().row(), 3);   // held while controls are disabled
        g.dataSet.enableControls();
        // Enabling the controls catches up with the move made meanwhile: record 2 is row 1.
        QCOMPARE(g.grid.currentIndex().row(), 1);
    }

    void paintingAsksPerDrawnRecord()
    {
        Grid g(2000);
        // A position other than the first record, so that a paint which walks the data set and
        // returns to the start would be noticed.
        g.dataSet.setRecNo(7);
        QList<int> asked;
        g.grid.onGetCellParams.set([&](ui::TColumnEh *, ui::GridCellParams &params) {
            asked << params.recNo;
            if (params.recNo == 3)
                params.background = QColor(10, 200, 30);
        });
        const QImage image = g.grid.viewport()->grab().toImage();
        QVERIFY(!asked.isEmpty());
        // The highest record asked about shows how far the paint went; one that visited all 2000
        // would exceed the limit by far.
        QVERIFY(*std::max_element(asked.begin(), asked.end()) < 40);   // only the visible rows
        QCOMPARE(g.dataSet.recNo(), 7);
        const QRect cell = g.grid.cellPlace(1, 3).rect;
        // Samples just inside the corner, away from the text, where only the background is
        // expected.
        QCOMPARE(QColor(image.pixel(cell.left() + 1, cell.top() + 1)), QColor(10, 200, 30));
    }

    // Frozen columns keep their place while the grid scrolls sideways, and their cells answer
    // clicks, double clicks, title clicks and painting as the others do.
    void frozenColumnsStayWhileScrolling()
    {
        Grid g(40);
        g.grid.moveColumn(3, 1);   // l_id, b_flag (check boxes) frozen; vc_name, n_amount scroll
        // The frozen columns take 60 + 40 = 100 pixels. The other two take 600, more than the
        // whole grid is wide, so there is something to scroll.
        g.grid.column(0)->setWidth(60);
        g.grid.column(1)->setWidth(40);
        g.grid.column(1)->setCheckboxes(true);
        g.grid.column(2)->setWidth(300);
        g.grid.column(3)->setWidth(300);
        g.grid.setFrozenCols(2);
        QStringList log;
        g.grid.onMouseDown.set([&](Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
            const ui::GridCoord cell = g.grid.mouseCoord(x, y);
            log << QString("down %1 %2 %3 rec %4").arg(int(button)).arg(cell.x).arg(cell.y).arg(g.dataSet.recNo());
        });
        g.grid.onDblClick.set([&] {
            const ui::GridCoord cell = g.grid.mouseCoord(g.grid.lastMousePos().x(), g.grid.lastMousePos().y());
            log << QString("double %1 %2").arg(cell.x).arg(cell.y);
        });
        g.grid.onTitleClick.set([&](ui::TColumnEh *column) { log << "title " + column->fieldName(); });
        g.grid.onGetCellParams.set([&](ui::TColumnEh *, ui::GridCellParams &params) {
            if (params.recNo == 5)
                params.background = QColor(10, 200, 30);
        });

        QScrollBar *sideways = g.grid.horizontalScrollBar();
        QTRY_VERIFY(sideways->maximum() > 0);   // the view lays out after the event loop's turn
        sideways->setValue(sideways->maximum());
        const int left = g.grid.viewport()->x();
        // Even at the far end of the scroll range, column 0 starts at the viewport's left edge and
        // column 1 starts 60 pixels on. Their rectangles belong to a widget of their own, so
        // positions are compared in grid coordinates.
        for (int column : {0, 1}) {
            const ui::GridPlace place = g.grid.cellPlace(column, 4);
            QVERIFY(place.widget && place.widget != g.grid.viewport());
            QCOMPARE(place.widget->mapTo(&g.grid, place.rect.topLeft()).x(), left + (column == 0 ? 0 : 60));
        }
        const ui::GridPlace scrolled = g.grid.cellPlace(2, 4);
        QCOMPARE(scrolled.widget, g.grid.viewport());
        // Unscrolled, column 2 would begin at 100, right after the frozen ones; the bar's value is
        // subtracted in pixels.
        QCOMPARE(scrolled.rect.left(), 100 - sideways->value());   // partly beneath the frozen columns
        QVERIFY(scrolled.rect.left() < 0);

        // What the operator sees at the left: the frozen cells, painted with the cell parameters.
        const QImage image = g.grid.grab().toImage();
        const ui::GridPlace id5 = g.grid.cellPlace(0, 5);
        QCOMPARE(QColor(image.pixel(id5.widget->mapTo(&g.grid, id5.rect.topLeft() + QPoint(2, 2)))),
                 QColor(10, 200, 30));
        // Counts dark pixels within the check box only, leaving out three pixels on each side so
        // that the frame is not taken for a tick. Of a 13-pixel box, the inner 7 by 7 are looked
        // at.
        auto darkPixels = [&](int recNo) {
            const ui::GridPlace flag = g.grid.cellPlace(1, recNo);
            const QRect box = ui::checkBoxRect(flag.rect).translated(flag.widget->mapTo(&g.grid, QPoint()));
            int dark = 0;
            for (int y = box.top() + 3; y < box.bottom() - 2; ++y)
                for (int x = box.left() + 3; x < box.right() - 2; ++x)
                    dark += qGray(image.pixel(x, y)) < 100;
            return dark;
        };
        QVERIFY(darkPixels(2) > 3);     // b_flag true: ticked
        QCOMPARE(darkPixels(3), 0);     // false: empty

        // Sends the click to the widget that cellPlace names, since the frozen cells do not lie in
        // the grid's viewport.
        auto click = [&](Qt::MouseButton button, int column, int recNo) {
            const ui::GridPlace place = g.grid.cellPlace(column, recNo);
            QTest::mouseClick(place.widget, button, {}, place.rect.center());
        };
        click(Qt::LeftButton, 0, 4);
        click(Qt::RightButton, 1, 6);
        const ui::GridPlace id2 = g.grid.cellPlace(0, 2);
        QTest::mouseDClick(id2.widget, Qt::LeftButton, {}, id2.rect.center());
        const ui::GridPlace title = g.grid.titlePlace(1);
        QVERIFY(title.widget != g.grid.horizontalHeader()->viewport());
        QTest::mouseClick(title.widget, Qt::LeftButton, {}, title.rect.center());
        // The same numbering as for scrolling columns: frozen column 0 is x 1 and frozen column 1
        // is x 2. The right click moves the record too, and the title click leaves it at 2.
        const QStringList expected{"down 1 1 4 rec 4", "down 2 2 6 rec 6", "down 1 1 2 rec 2", "double 1 2",
                                   "down 1 2 0 rec 2", "title b_flag"};
        QCOMPARE(log.join('|'), expected.join('|'));
        QCOMPARE(sideways->value(), sideways->maximum());   // clicks on frozen cells do not scroll
        QVERIFY(g.grid.hasFocus());

        // The grid's menu opens over frozen cells too, telling its handlers which grid it was.
        QMenu menu;
        menu.addAction("item");
        g.grid.setPopupMenu(&menu);
        // Built by hand with both the local and the global position, and sent to the frozen cells'
        // widget rather than to the grid.
        QContextMenuEvent request(QContextMenuEvent::Mouse, id2.rect.center(),
                                  id2.widget->mapToGlobal(id2.rect.center()));
        QApplication::sendEvent(id2.widget, &request);
        QVERIFY(menu.isVisible());
        QCOMPARE(menu.property("popupComponent").value<QObject *>(), &g.grid);
        menu.hide();

        // Moving right from a frozen cell brings the next column out from beneath them.
        QTest::keyClick(&g.grid, Qt::Key_Right);
        // The double click left column 0 current and the title click did not change that, so two
        // steps right lead to column 2, the first that scrolls.
        QTest::keyClick(&g.grid, Qt::Key_Right);
        QCOMPARE(g.grid.currentColumn(), g.grid.column(2));
        // Exactly 100 means that it now starts where the frozen columns end, with nothing hidden.
        QCOMPARE(g.grid.cellPlace(2, 2).rect.left(), 100);

        // Rows scroll together; the operator's resizing of a frozen title is the column's width.
        g.grid.verticalScrollBar()->setValue(10);
        QCOMPARE(g.grid.cellPlace(0, 11).rect.top(), 0);
        QCOMPARE(g.grid.cellPlace(3, 11).rect.top(), 0);
        // The title's widget is the viewport of a header view, so its parent is the header that
        // holds the frozen sections.
        QHeaderView *frozenTitles = qobject_cast<QHeaderView *>(title.widget->parentWidget());
        QVERIFY(frozenTitles);
        // x 59 is the last pixel of the 60-pixel title and 79 that of the same title at 80.
        // Resizing between press and release makes it happen while the button is held, as in a
        // drag.
        QTest::mousePress(title.widget, Qt::LeftButton, {}, QPoint(59, 5));
        frozenTitles->resizeSection(0, 80);
        QTest::mouseRelease(title.widget, Qt::LeftButton, {}, QPoint(79, 5));
        QCOMPARE(g.grid.column(0)->width(), 80);
        // The new width must reach the column, the main header and the place of the next frozen
        // column, which moves from 60 to 80.
        QCOMPARE(g.grid.horizontalHeader()->sectionSize(0), 80);
        QCOMPARE(g.grid.cellPlace(1, 11).widget->mapTo(&g.grid, g.grid.cellPlace(1, 11).rect.topLeft()).x(),
                 left + 80);

        g.grid.setFrozenCols(0);
        // Places are asked for anew here, because with no frozen columns the cells and titles
        // belong to the ordinary viewports again.
        QCOMPARE(g.grid.cellPlace(0, 11).widget, g.grid.viewport());
        QCOMPARE(g.grid.titlePlace(0).widget, g.grid.horizontalHeader()->viewport());
    }

    // A cell of the grid's row height shows its text exactly as a roomy cell does: the 12-pixel
    // CJK face reaches below the 2-pixel insets, and its underscore must not be cut off.
    void cellTextIsNotCutVertically_data()
    {
        QTest::addColumn<bool>("wordWrap");
        QTest::addColumn<int>("roomyTop");   // where the rows of the grid's cell lie in the roomy one
        QTest::addColumn<bool>("underscoreInCell");   // a wrapped line starts lower: it ends below the row
        // The roomy picture is 20 pixels taller than the cell, so centred text sits 10 lower in
        // it. Wrapped text starts at the top in both, hence 0 in the next row.
        QTest::newRow("single line, centred") << false << 10 << true;
        QTest::newRow("word wrap, from the top") << true << 0 << false;
    }
    void cellTextIsNotCutVertically()
    {
        QFETCH(bool, wordWrap);
        QFETCH(int, roomyTop);
        QFETCH(bool, underscoreInCell);
        const QString text = QStringLiteral("1_华夏现金增利账套");
        Grid g;
        g.grid.setFont(ui::hostFont());
        g.grid.setDefaultRowHeight(18);
        ui::TColumnEh *column = g.grid.column(1);
        column->setWidth(160);
        column->setWordWrap(wordWrap);
        // Fixes text and colours to those of the roomy picture drawn below, so that the two can be
        // compared pixel by pixel.
        g.grid.onGetCellParams.set([&](ui::TColumnEh *, ui::GridCellParams &params) {
            params.text = text;
            params.background = Qt::white;
            params.fontColor = Qt::black;
        });
        QRect painted;
        // Takes the rectangle from the grid's own drawing of record 3, so the cut-out matches what
        // was really painted.
        g.grid.onDrawColumnCell.set([&](const ui::GridDrawCellInfo &info) {
            if (info.dataCol == 1 && info.params.recNo == 3)
                painted = info.rect;
        });
        const QImage shown = g.grid.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Needed before the copy: given a null rectangle, QImage::copy returns the whole image.
        QVERIFY(painted.isValid());
        const QImage cell = shown.copy(painted);

        QImage roomy(painted.width(), painted.height() + 20, QImage::Format_RGB32);
        roomy.fill(Qt::white);
        {
            // The painter lives in its own block so that it has finished with the image before the
            // pixels are read.
            QPainter painter(&roomy);
            painter.setFont(ui::hostFont());
            painter.setPen(Qt::black);
            ui::drawCellText(&painter, roomy.rect(), text, Qt::AlignLeft, wordWrap);
        }
        // QImage equality covers size and pixels, so a single row of text cut off at the top or
        // bottom fails here. Both images were brought to RGB32 for this.
        QCOMPARE(cell, roomy.copy(0, roomyTop, painted.width(), painted.height()));
        if (!underscoreInCell)
            return;

        // The underscore lies below the bottom inset, so the comparison above is about it.
        const QFontMetrics metrics(ui::hostFont());
        // The underscore is the second character: it starts after the 2-pixel inset and the width
        // of the "1", and only its columns are searched.
        const int left = 2 + metrics.horizontalAdvance(QLatin1Char('1'));
        const int right = left + metrics.horizontalAdvance(QLatin1Char('_'));
        int lowest = -1;
        for (int y = 0; y < cell.height(); ++y)
            for (int x = left; x < right; ++x)
                if (qGray(cell.pixel(x, y)) < 128)
                    lowest = y;
        // The last dark row must lie in the bottom two. In a cell 18 pixels high that means row 16
        // or 17, as row 15 is the last above the inset.
        QVERIFY2(lowest > cell.height() - 1 - 2,
                 qPrintable(QString("underscore ends at row %1 of %2").arg(lowest).arg(cell.height())));
    }

    void checkBoxesAndSortMarkers()
    {
        Grid g;
        ui::TColumnEh *flag = g.grid.column(3);
        flag->setCheckboxes(true);
        // Record 2 is even and has b_flag true, record 1 has false.
        QCOMPARE(g.grid.cellParams(flag, 2, 0).checkState, Qt::Checked);
        QCOMPARE(g.grid.cellParams(flag, 1, 0).checkState, Qt::Unchecked);
        // The 13-pixel box is centred with halves rounded up: (30 - 13) / 2 = 8.5 gives 9, and (18
        // - 13) / 2 = 2.5 gives 3.
        QCOMPARE(ui::checkBoxRect(QRect(0, 0, 30, 18)), QRect(9, 3, 13, 13));
        // A cell narrower than the box limits its width to 8 and keeps it at the left edge, 10.
        // The height stays 13, and the top is 20 + 3.
        QCOMPARE(ui::checkBoxRect(QRect(10, 20, 8, 18)), QRect(10, 23, 8, 13));
        const QImage plain = g.grid.horizontalHeader()->grab().toImage();
        g.grid.column(0)->title().setSortMarker(ui::TSortMarkerEh::Up);
        const QImage up = g.grid.horizontalHeader()->grab().toImage();
        g.grid.column(0)->title().setSortMarker(ui::TSortMarkerEh::Down);
        const QImage down = g.grid.horizontalHeader()->grab().toImage();
        // Compares whole header pictures, so it shows that a marker is drawn and that its
        // direction matters, without depending on its shape.
        QVERIFY(plain != up && up != down);
    }
};

// Supplies main() with a QApplication and runs the slots above. As the Q_OBJECT class is declared
// in a .cpp file, its generated moc code has to be included after it.
QTEST_MAIN(TestGrid)
#include "tst_grid_dbgrideh.moc"
