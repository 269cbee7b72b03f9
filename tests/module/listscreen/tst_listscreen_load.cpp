// The list screen's construction and loading against the demo server: the review switch and
// what it adds, the columns and their value lists, the chooser's books in the request, a
// failing list, the select mode kept in the operator's settings file, and the screenshot.
#include <QAbstractItemView>
#include <QActionGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QToolBar>
#include <QTest>
#include <QToolButton>

#include "data/dataset.h"
#include "listscreen/zkShowDivrinForm.h"
#include "screentestenv.h"
#include "support/testfolders.h"
#include "ui/screen.h"
#include "zkfa/combobook.h"
#include "zkfa/reportactions.h"
#include "zklib/comboboxvalue.h"
#include "zklib/inifile.h"

using namespace screentest;

namespace {

// Gives the field names in grid order, hidden columns included, since nothing here looks at
// visible(). Lower case lets the tests compare without depending on how the data set spells its
// names.
QStringList columnFields(const TShowDivrinForm &screen)
{
    QStringList fields;
    ui::TDBGridEh *grid = screen.ListFrame->DBGridEh1;
    for (int i = 0; i < grid->columnCount(); ++i)
        fields << grid->column(i)->fieldName().toLower();
    return fields;
}

// The grid's text of a field in the first record whose field `where` holds `value`.
QString shownText(const TShowDivrinForm &screen, const QString &field, const QString &where, int value)
{
    const data::DataSet *ds = screen.AccountListDataSet;
    const int whereField = ds->fieldByName(where).index();
    // Records count from 1 to recordCount() inclusive, and the same number serves both valueAt()
    // and columnDisplayText(). The first match wins, so a value that several records share gives
    // the text of the topmost one.
    for (int rec = 1; rec <= ds->recordCount(); ++rec) {
        if (ds->valueAt(rec, whereField).toInt() == value) {
            ui::TColumnEh *column = screen.ListFrame->FindColumn(field, false);
            return screen.ListFrame->DBGridEh1->columnDisplayText(column, rec);
        }
    }
    // A marker instead of an empty string, so that a search without a match can be told from a
    // cell that shows nothing.
    return QStringLiteral("<no record>");
}

// Ticks or unticks the books in the chooser's list, one click each, and closes the list.
void chooseBooks(TzkComboBook &chooser, const QStringList &codes)
{
    // The popup has to be open before the clicks, because the row rectangles are taken from its
    // view and the mouse events go there.
    chooser.showPopup();
    QAbstractItemView *view = chooser.view();
    for (const QString &code : codes) {
        // indexOf() gives -1 for a code the chooser does not hold, and the check below then stops
        // before a click on an invalid index.
        const int row = int(chooser.BookCodes().indexOf(code));
        QVERIFY(row >= 0);
        // visualRect() answers in viewport coordinates, which is why the click goes to the
        // viewport and not to the view itself.
        const QRect rect = view->visualRect(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }
    chooser.hidePopup();
}

void chooseBook(TzkComboBook &chooser, const QString &code)
{
    chooseBooks(chooser, {code});
}

} // namespace

// Each test makes its own Env, logs in and only then opens a ScreenWindow. Locals are destroyed in
// reverse order, so the window goes before the environment it works with; keep the declarations in
// that order.
class TestListScreenLoad : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this once before the first test function, so the program-wide setup is not
    // repeated for each Env.
    void initTestCase() { Env::initProgram(); }

    void componentsAsLaidOut();
    void reviewSwitch_data();
    void reviewSwitch();
    void columnsAndValueLists();
    void chooserBooksInRequest();
    void failingListKeepsRows();
    void selectModeStoredAndRestored();
    void reportActions();
    void screenshot();
};

void TestListScreenLoad::componentsAsLaidOut()
{
    Env env;
    env.login(1);
    ScreenWindow w;
    TShowDivrinForm &s = w.screen();
    TBaseListFrame *f = s.ListFrame;

    // The tool bar: its items in order ("|" a separator) and the action each button shows.
    QStringList items;
    // A separator has no name to compare and becomes "|"; for the rest the widget made for the
    // action gives its object name. One list comparison thus catches a missing, an extra and a
    // moved item alike.
    for (QAction *item : s.ToolBar1->actions())
        items << (item->isSeparator() ? QString("|") : s.ToolBar1->widgetForAction(item)->objectName());
    QCOMPARE(items, QStringList({"|", "ToolButton2", "ToolButton6", "ToolButton5", "ToolButton7", "|", "ToolButton1",
                                 "ToolButton9", "btnSelectOption", "btnRefresh", "btnCZ", "|", "btnImport",
                                 "btnExcel", "btnPrint", "|", "tbtnClose"}));
    QCOMPARE(s.btn1->isSeparator(), true);
    // The buttons' numbers do not follow the commands: ToolButton6 edits, ToolButton5 opens.
    // btnExcel and btnPrint are left to reportActions(), and btnSelectOption is checked below by
    // its text, icon and menu.
    const QList<QPair<QToolButton *, QAction *>> shown = {
        {s.ToolButton2, f->acAdd}, {s.ToolButton6, f->acEdit}, {s.ToolButton5, f->acOpen},
        {s.ToolButton7, f->acDel}, {s.ToolButton1, f->acVerify}, {s.ToolButton9, f->acUndo},
        {s.btnRefresh, f->acRefresh}, {s.btnCZ, f->acFind}, {s.btnImport, s.actImport}, {s.tbtnClose, f->acClose}};
    for (const auto &[button, action] : shown) {
        QCOMPARE(button->defaultAction(), action);
        // The message carries the button's name, because a plain failure inside the loop would not
        // say which pair it was.
        QVERIFY2(button->minimumSize() == QSize(31, 35), qPrintable(button->objectName()));
        QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    }
    QVERIFY(f->acOpen->isVisible());
    QVERIFY(f->acFind->shortcut().isEmpty());

    // The select-mode button and its menu.
    QCOMPARE(s.btnSelectOption->text(), QString("单选"));
    // QIcon has no equality operator. Copies of one icon share a cache key, so equal keys show
    // that the button took this very entry of the image list.
    QCOMPARE(s.btnSelectOption->icon().cacheKey(), f->ImageList->Icon(26).cacheKey());
    QCOMPARE(s.btnSelectOption->menu(), s.PopupMenu1);
    QCOMPARE(s.PopupMenu1->actions(), QList<QAction *>({s.N_SingleSelect, s.N_MultiSelect}));
    QCOMPARE(s.N_SingleSelect->text(), QString("单选"));
    QCOMPARE(s.N_MultiSelect->text(), QString("多选"));
    QCOMPARE(s.N_MultiSelect->toolTip(), QString("多选模式，支持评量删除、撤销、复核"));
    // The first operand rules out null: two actions without a group would also compare equal.
    QVERIFY(s.N_SingleSelect->actionGroup() && s.N_SingleSelect->actionGroup() == s.N_MultiSelect->actionGroup());
    QVERIFY(s.N_SingleSelect->actionGroup()->isExclusive());

    // Export, print and import.
    QCOMPARE(s.btnExcel->text(), QString("导出"));
    QCOMPARE(s.btnExcel->icon().cacheKey(), f->ImageList->Icon(22).cacheKey());
    QCOMPARE(s.btnPrint->text(), QString("打印"));
    QCOMPARE(s.btnPrint->icon().cacheKey(), f->ImageList->Icon(0).cacheKey());
    QCOMPARE(s.actImport->Caption(), QString("导入"));
    QCOMPARE(s.actImport->ImageIndex(), 13);
    QCOMPARE(s.actImport->Images(), f->ImageList);
    QCOMPARE(s.btnImport->menu(), s.pm2);
    QCOMPARE(s.pm2->actions(), QList<QAction *>({s.mni1, s.mni2, s.actCheckImport}));
    // The menu's first entry is the import action itself, not a copy, so its caption and enabled
    // state hold in the menu as well as on the button.
    QCOMPARE(s.mni1, static_cast<QAction *>(s.actImport));
    QCOMPARE(s.mni2->text(), QString("导入说明"));

    // The chooser and search bar.
    QCOMPARE(s.Panel1->height(), 32);
    QCOMPARE(s.Label2->text(), QString("选择账套"));
    QCOMPARE(s.cbbZtbh->width(), 201);
    QCOMPARE(s.cbbZtbh->BookType(), QString("用户账套"));
    QVERIFY(s.cbbZtbh->MultiSelect());
    QCOMPARE(s.cbbZtbh->EntryID(), 0);
    QVERIFY(s.cbbZtbh->ShowEditButton());
    QCOMPARE(s.edtCodePos->maxLength(), 64);
    QCOMPARE(s.cbbPosType->Style(), TzkComboBoxValue::csDropDownList);
    QCOMPARE(s.cbbPosType->Items(), QStringList({"证券代码", "证券名称"}));
    // Items and values pair up by position: index 0 shows 证券代码 and stands for VC_ZQDM. A change to
    // one list needs the same change in the other.
    QCOMPARE(s.cbbPosType->Values(), QStringList({"VC_ZQDM", "VC_ZQJC"}));
    QCOMPARE(s.cbbPosType->ItemIndex(), 0);
    QCOMPARE(s.rbPos->text(), QString("定位"));
    QCOMPARE(s.rbFilter->text(), QString("过滤"));
    QVERIFY(s.rbPos->isChecked());
    // Radio buttons exclude one another among the children of one parent, so sharing grp1 is what
    // makes locating and filtering alternatives.
    QCOMPARE(s.rbPos->parentWidget(), s.grp1);
    QCOMPARE(s.rbFilter->parentWidget(), s.grp1);
    QCOMPARE(s.lblSysm->text(), QString("维护说明"));
    QVERIFY(s.lblSysm->font().underline());
    QCOMPARE(s.lblSysm->palette().color(QPalette::WindowText), QColor(Qt::blue));
    // At the right end of the bar.
    QCOMPARE(s.lblSysm->geometry().right() + 1 + s.Panel1->layout()->contentsMargins().right(), s.Panel1->width());

    // The frame's parts the screen sets.
    QCOMPARE(f->DataSet(), s.AccountListDataSet);
    QCOMPARE(f->LookField(), QString("L_BH"));
    QVERIFY(f->SortEnabled());
    QVERIFY(f->MultiSelectAction());
    // The copy command must exist and be hidden. It is found by its text, and the null check keeps
    // a renamed entry from being dereferenced below.
    QAction *copy = nullptr;
    for (QAction *item : f->PopupMenu1->actions())
        if (item->text() == QString("复制"))
            copy = item;
    QVERIFY(copy);
    QVERIFY(!copy->isVisible());
}

void TestListScreenLoad::reviewSwitch_data()
{
    // Only the exact text "1" turns the review on. "01" and " 1" are there because a comparison by
    // number, or after trimming, would accept one or both of them.
    QTest::addColumn<QString>("param");
    QTest::addColumn<bool>("on");
    QTest::newRow("1") << "1" << true;
    QTest::newRow("01") << "01" << false;
    QTest::newRow("blank before 1") << " 1" << false;
    QTest::newRow("0") << "0" << false;
}

void TestListScreenLoad::reviewSwitch()
{
    QFETCH(QString, param);
    QFETCH(bool, on);
    Env env;
    // The parameter is set before the login and before the screen exists, so the first load is
    // already made under it; the loop over the calls below checks that one too.
    env.setReviewParam(param);
    env.login(1);
    ScreenWindow w;
    TShowDivrinForm &s = w.screen();

    // One expected value drives every check: the flag, the frame, the two review columns, the two
    // actions and their buttons must all be on or all be off together.
    QCOMPARE(s.FVerifyOn, on);
    QCOMPARE(s.ListFrame->VerifyEnabled(), on);
    const QStringList fields = columnFields(s);
    QCOMPARE(fields.contains("l_xgbz"), on);
    QCOMPARE(fields.contains("vc_fhr"), on);
    QCOMPARE(s.ListFrame->acVerify->isVisible(), on);
    QCOMPARE(s.ListFrame->acUndo->isVisible(), on);
    QCOMPARE(s.ToolButton1->isVisible(), on);
    QCOMPARE(s.ToolButton9->isVisible(), on);

    // The first load is of the host's current book; a refresh asks the same way.
    s.ListFrame->acRefresh->Execute();
    const QList<Call> lists = env.transport().callsOf("Divrin_List");
    QCOMPARE(lists.size(), 2);
    // attributeOf() gives an optional, so an attribute that was not sent at all differs from one
    // sent with an empty value.
    for (const Call &call : lists) {
        QCOMPARE(attributeOf(call.parameters, "Verify"), std::optional<QString>(on ? "1" : "0"));
        QCOMPARE(attributeOf(call.parameters, "ztbh"), std::optional<QString>("1"));
        QCOMPARE(attributeOf(call.parameters, "sclb"), std::optional<QString>("3"));
    }
    QVERIFY(s.AccountListDataSet->recordCount() > 0);
    // The single-select layout when nothing is stored.
    QVERIFY(s.N_SingleSelect->isChecked());
    QVERIFY(!s.N_MultiSelect->isChecked());
    QCOMPARE(s.btnSelectOption->text(), QString("单选"));
    QVERIFY(!s.ListFrame->MultiSelect());
}

void TestListScreenLoad::columnsAndValueLists()
{
    // No review parameter is set here, yet the review columns are expected below: an Env has the
    // review on unless a test says otherwise.
    Env env;
    env.login(1);
    ScreenWindow w;
    TShowDivrinForm &s = w.screen();

    // The hidden key column first; the review adds its status column in front and the
    // reviewer at the end, and retitles the maker column.
    QCOMPARE(columnFields(s), QStringList({"l_xgbz", "l_bh", "l_ztbh", "vc_zqdm", "vc_zqjc", "l_zqlb", "l_sclb",
                                           "l_sfzt", "l_ztms", "d_date", "vc_maker", "d_sjc", "vc_fhr"}));
    QVERIFY(!s.ListFrame->FindColumn("l_bh", false)->visible());
    // Widths are written for 96 dpi and go through ui::scaleFrom96() before the comparison. The
    // table leaves out l_xgbz, l_bh, vc_maker and vc_fhr, whose titles and widths are not checked.
    struct Expect { const char *field; const char *title; int width; ui::TColumnAlignment align; };
    const Expect expected[] = {
        {"l_ztbh", "账套", 150, ui::TColumnAlignment::Left},
        {"vc_zqdm", "证券代码", 80, ui::TColumnAlignment::Left},
        {"vc_zqjc", "证券名称", 120, ui::TColumnAlignment::Left},
        {"l_zqlb", "证券类别", 80, ui::TColumnAlignment::Center},
        {"l_sclb", "市场类别", 80, ui::TColumnAlignment::Center},
        {"l_sfzt", "是否转投", 60, ui::TColumnAlignment::Center},
        {"l_ztms", "转投模式", 100, ui::TColumnAlignment::Center},
        {"d_date", "转投时间", 140, ui::TColumnAlignment::Center},
        {"d_sjc", "修改时间", 140, ui::TColumnAlignment::Center},
    };
    for (const Expect &e : expected) {
        ui::TColumnEh *column = s.ListFrame->FindColumn(e.field, false);
        // This ends the test when the column is missing, before the pointer is used, and names the
        // field.
        QVERIFY2(column, e.field);
        QCOMPARE(column->title().caption(), QString(e.title));
        QCOMPARE(column->width(), ui::scaleFrom96(e.width));
        QCOMPARE(column->alignment(), e.align);
    }

    // The same field both selects the record and is shown: the record is found by its raw value,
    // and the result is what the column's value list makes of it, so raw 1 must read 是 and raw 0
    // must read 否.
    QCOMPARE(shownText(s, "l_sfzt", "l_sfzt", 1), QString("是"));
    QCOMPARE(shownText(s, "l_sfzt", "l_sfzt", 0), QString("否"));
    QCOMPARE(shownText(s, "l_ztms", "l_ztms", 2), QString("按转投日期"));
    QCOMPARE(shownText(s, "l_ztms", "l_ztms", 1), QString("每日转投"));
    // The text is the book's code, an underscore and a name. The length check asks for something
    // after "1_".
    const QString book = shownText(s, "l_ztbh", "l_ztbh", 1);
    QVERIFY2(book.startsWith("1_") && book.size() > 2, qPrintable(book));
    // Markets and categories show their dictionary names, the maker the operator's name.
    QCOMPARE(shownText(s, "l_sclb", "l_sclb", 3).toInt(), 0);
    // toInt() gives 0 for text that is no number, so a raw 3 would have failed the line above.
    // Empty text also converts to 0, hence this second check.
    QVERIFY(!shownText(s, "l_sclb", "l_sclb", 3).isEmpty());
    QCOMPARE(shownText(s, "vc_maker", "l_ztbh", 1).toInt(), 0);
    // Either operator may have made the first record of book 1, so both names are accepted.
    QVERIFY(shownText(s, "vc_maker", "l_ztbh", 1) == "张三" || shownText(s, "vc_maker", "l_ztbh", 1) == "李四");
}

void TestListScreenLoad::chooserBooksInRequest()
{
    Env env;
    env.login(1);
    ScreenWindow w;
    TShowDivrinForm &s = w.screen();
    const QList<qint64> bookOne = listedKeys(s);
    QVERIFY(!bookOne.isEmpty());

    // Emptying the record of calls drops the opening load, so the counts below cover only what the
    // chooser causes.
    env.transport().calls.clear();
    chooseBook(*s.cbbZtbh, "2");
    // Book 1 is already ticked when the screen opens, so a single click on 2 gives "1,2".
    QCOMPARE(s.cbbZtbh->Value(), QString("1,2"));
    QCOMPARE(env.transport().callsOf("Divrin_List").size(), 1);
    QCOMPARE(attributeOf(env.transport().callsOf("Divrin_List").first().parameters, "ztbh"),
             std::optional<QString>("1,2"));
    // The set reduces the records to their distinct books. It fails when a record of another book
    // is listed, and also when one of the two books brings no record.
    QSet<int> books;
    const int bookField = s.AccountListDataSet->fieldByName("l_ztbh").index();
    for (int rec = 1; rec <= s.AccountListDataSet->recordCount(); ++rec)
        books << s.AccountListDataSet->valueAt(rec, bookField).toInt();
    QCOMPARE(books, QSet<int>({1, 2}));

    // Swapping one book for another in the open list reloads once, when the list closes.
    env.transport().calls.clear();
    // Starting from "1,2", the first click unticks 2 and the second ticks 3, which leaves "1,3".
    chooseBooks(*s.cbbZtbh, {"2", "3"});
    QCOMPARE(s.cbbZtbh->Value(), QString("1,3"));
    QCOMPARE(env.transport().callsOf("Divrin_List").size(), 1);
    QCOMPARE(attributeOf(env.transport().callsOf("Divrin_List").first().parameters, "ztbh"),
             std::optional<QString>("1,3"));
    // The reverse swap brings back books 1 and 2; the keys listed then are what the cleared
    // chooser is measured against.
    chooseBooks(*s.cbbZtbh, {"3", "2"});
    const QList<qint64> twoBooks = listedKeys(s);

    // Clearing the chooser sends nothing and keeps what the list showed.
    env.transport().calls.clear();
    s.cbbZtbh->setFocus();
    QTest::keyClick(s.cbbZtbh, Qt::Key_Delete);
    QVERIFY(s.cbbZtbh->Text().isEmpty());
    QVERIFY(env.transport().callsOf("Divrin_List").isEmpty());
    QCOMPARE(listedKeys(s), twoBooks);
    // Nor does a refresh without a book.
    s.ListFrame->acRefresh->Execute();
    QVERIFY(env.transport().callsOf("Divrin_List").isEmpty());
    // Both steps are also silent: no message box has come up since the test began.
    QVERIFY(env.hook().boxes.isEmpty());
}

void TestListScreenLoad::failingListKeepsRows()
{
    Env env;
    env.login(1);
    ScreenWindow w;
    TShowDivrinForm &s = w.screen();
    const QList<qint64> before = listedKeys(s);

    // The number counts calls from this point on, not from the start: the opening load has already
    // been answered, and 1 still means the next one. The answer holds a code, a text and the data.
    env.transport().failCall("Divrin_List", 1, {-1, "服务器正忙", {}});
    s.ListFrame->acRefresh->Execute();
    QCOMPARE(env.hook().boxes.size(), 1);
    QCOMPARE(env.hook().boxes[0].text, QString("服务器正忙"));
    QCOMPARE(env.hook().boxes[0].caption, QString("刷新"));
    QCOMPARE(env.hook().boxes[0].flags, 48);
    QCOMPARE(listedKeys(s), before);

    // Without a text nothing is shown; an answer without data keeps the rows too.
    env.transport().failCall("Divrin_List", 1, {-1, {}, {}});
    s.ListFrame->acRefresh->Execute();
    env.transport().failCall("Divrin_List", 1, {0, {}, {}});
    s.ListFrame->acRefresh->Execute();
    // The count is still 1, so neither of the two later answers added a box: not the failure
    // without a text, nor the code 0 without data.
    QCOMPARE(env.hook().boxes.size(), 1);
    QCOMPARE(listedKeys(s), before);
}

void TestListScreenLoad::selectModeStoredAndRestored()
{
    Env env;
    env.login(1);
    ScreenWindow w;
    // The click on the button switches the mode itself, although the button also carries a menu,
    // as the next check shows.
    QTest::mouseClick(w.screen().btnSelectOption, Qt::LeftButton, {}, QPoint(8, 8));
    QVERIFY(w.screen().ListFrame->MultiSelect());
    // The screen is destroyed before the file is read, so the check covers what a closed screen
    // leaves behind.
    w.destroyScreen();
    // Starts as the opposite of what is expected, so the false below can only have come from the
    // file. The stored value means single select, the inverse of MultiSelect().
    bool single = true;
    QVERIFY(ReadIniValue(IniFilename(), "DivrinIni", "SelectOption", single));
    QVERIFY(!single);

    // A new screen (the module opened again) starts in multi-select mode.
    ScreenWindow again;
    TShowDivrinForm &s = again.screen();
    QVERIFY(s.N_MultiSelect->isChecked());
    QVERIFY(!s.N_SingleSelect->isChecked());
    QCOMPARE(s.btnSelectOption->text(), QString("多选"));
    QVERIFY(s.ListFrame->MultiSelect());
    QCOMPARE(s.ListFrame->Selected().Count(), 1);   // the current record, after the first load

    // Back to single select; stored as true and restored so, also when nothing changed after.
    s.N_SingleSelect->trigger();
    QVERIFY(!s.ListFrame->MultiSelect());
    again.destroyScreen();
    // The variable still holds false from the first read, so true must have been read anew.
    QVERIFY(ReadIniValue(IniFilename(), "DivrinIni", "SelectOption", single));
    QVERIFY(single);
    ScreenWindow third;
    QVERIFY(third.screen().N_SingleSelect->isChecked());
    QCOMPARE(third.screen().btnSelectOption->text(), QString("单选"));
    QVERIFY(!third.screen().ListFrame->MultiSelect());
}

void TestListScreenLoad::reportActions()
{
    Env env;
    env.login(1);
    ScreenWindow w;
    TShowDivrinForm &s = w.screen();
    // One text serves as the title of the export, the name of its sheet and the title of the
    // printout.
    const QString title = "红利转投资频率设置";

    TRepExportExcel *exporter = s.actExportExcel;
    QVERIFY(exporter);
    QCOMPARE(exporter->objectName(), QString("actExportExcel"));
    QCOMPARE(exporter->Caption(), QString("导出Excel"));
    QCOMPARE(exporter->Hint(), QString("导出到Excel"));
    QCOMPARE(exporter->ImageIndex(), 22);
    QCOMPARE(exporter->Title(), title);
    QCOMPARE(exporter->SheetName(), title);
    QVERIFY(exporter->OpenAfterExport());
    QVERIFY(exporter->FilteredOnly());
    // The cast gives QCOMPARE two pointers of the same type.
    QCOMPARE(exporter->Grid(), static_cast<QWidget *>(s.ListFrame->DBGridEh1));

    TRepPrintAction *printer = s.actReportPrint;
    QVERIFY(printer);
    QCOMPARE(printer->objectName(), QString("actReportPrint"));
    QCOMPARE(printer->Caption(), QString("打印"));
    QCOMPARE(printer->Hint(), QString("打印"));
    QCOMPARE(printer->ImageIndex(), 0);
    QCOMPARE(printer->Title(), title);
    QVERIFY(printer->FitPageWidth());
    QCOMPARE(printer->Grid(), static_cast<QWidget *>(s.ListFrame->DBGridEh1));

    QCOMPARE(s.btnExcel->defaultAction(), static_cast<QAction *>(exporter));
    QCOMPARE(s.btnPrint->defaultAction(), static_cast<QAction *>(printer));
    // The export button keeps its short caption when its action changes later (enabling, a reload).
    for (bool enabled : {false, true}) {
        exporter->SetEnabled(enabled);
        updateActions();
        s.ListFrame->acRefresh->Execute();
        // The action's own caption is 导出Excel, and a tool button takes its text from its default
        // action when that action changes. The short text therefore has to survive both the
        // enabling and the reload.
        QCOMPARE(s.btnExcel->text(), QString("导出"));
        QCOMPARE(s.btnPrint->text(), QString("打印"));
        // The state set by hand must also outlast updateActions() and the refresh.
        QCOMPARE(s.btnExcel->isEnabled(), enabled);
    }
}

void TestListScreenLoad::screenshot()
{
    Env env;
    env.login(1);
    ScreenWindow w;
    TShowDivrinForm &s = w.screen();
    // Switching to multi-select selects the current record, which is the first of the four counted
    // below.
    s.N_MultiSelect->trigger();
    const QList<qint64> keys = listedKeys(s);
    // The indexes used reach 4. Six records also leave at least two unselected, so the picture
    // shows both kinds of row.
    QVERIFY(keys.size() >= 6);
    // A Ctrl click toggles a record, so these three must not include the one already selected; 1 +
    // 3 gives the count of 4.
    for (int i : {1, 3, 4})
        clickRecord(s, keys[i], Qt::ControlModifier);
    QCOMPARE(s.ListFrame->Selected().Count(), 4);
    // Brings the commands in line with the selection before the picture is taken.
    updateActions();
    const QPixmap picture = w.window().grab();
    QVERIFY(!picture.isNull());
    // The picture is only saved, not compared with a reference; the test fails if it cannot be
    // taken or written.
    QVERIFY(picture.save(testsupport::screenshotDir() + QStringLiteral("/listscreen.png")));
}

// The class with Q_OBJECT is defined in this source file, so its generated code has to be included
// here, after the definition.
QTEST_MAIN(TestListScreenLoad)
#include "tst_listscreen_load.moc"
