// Return with a reason, the notice to the maker, the history window and batches with progress,
// through the list screen against the demo server in-process.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "editor/zkDivrinSet.h"
#include "listscreen/zkShowDivrinForm.h"
#include "review/zkDivrinHistoryFrm.h"
#include "review/zkReturnReasonFrm.h"
#include "review/zkReturnedFrm.h"
#include "bookscreen.h"
#include "sqlitestore.h"
#include "zkcommon/zkcommon.h"
#include "zkfa/bussinessmethod.h"
#include "zkfa/combobook.h"
#include "zkfa/session.h"
#include "zkfa/waitform.h"

using namespace screentest;

namespace {

using Fixture = BookScreen;

// Types the reason and presses OK; the window stays up when OK is refused.
std::function<void(QDialog &)> answerReason(const QString &reason)
{
    // The lambda holds its own copy of the reason, so it can run after the caller's string is
    // gone. A failed QVERIFY leaves only this lambda; the test that set the script goes on to its
    // own checks.
    return [reason](QDialog &dialog) {
        auto *form = qobject_cast<TzkReturnReasonFrm *>(&dialog);
        QVERIFY(form);
        form->memReason->setPlainText(reason);
        QTest::mouseClick(form->BBtnOK, Qt::LeftButton);
    };
}

// The number of the record's pending change, as the checker's list shows it.
QString shownBbh(qint64 bh)
{
    // Asks through the same request the client uses. A reply that gives no record set yields an
    // empty string, and so does a record with no row whose l_xgbz is above 0.
    data::Variant reply;
    QString error;
    BussinessMethod("Divrin_Item", QStringLiteral("<Params bh=\"%1\"/>").arg(bh), reply, error);
    auto rows = XmlToRecordSet(reply);
    if (!rows)
        return {};
    // The first row with l_xgbz above 0 wins: with rows of 0 and 2, the l_bbh of the second is
    // returned.
    for (rows->moveFirst(); !rows->eof(); rows->moveNext())
        if (rows->value(QStringLiteral("l_xgbz")).toInt() > 0)
            return rows->value(QStringLiteral("l_bbh")).toString();
    return {};
}

QString returnText(qint64 bh, const QString &reason)
{
    // The record number fills %1 first; the two-string arg then fills %2 and %3 in one pass, so a
    // reason that itself holds "%2" would stay as typed.
    return QStringLiteral("<Params bh=\"%1\" bbh=\"%2\" thyy=\"%3\"/>").arg(bh).arg(shownBbh(bh), reason);
}

// Sends a request past the screen, to set up state for a test. A negative result is a failure; its
// text goes to the log because the QVERIFY around the call shows only the failed condition.
int call(const QString &method, const QString &parameters)
{
    data::Variant reply;
    QString error;
    const int rc = BussinessMethod(method, parameters, reply, error);
    if (rc < 0)
        qWarning("%s: %s", qPrintable(method), qPrintable(error));
    return rc;
}

} // namespace

// Each test builds its own Fixture from a list of kinds, so f.keys[i] is the record of the i-th
// kind: 0 has no pending change, 1 is an addition, 2 a modification, 3 a deletion. The second
// argument is the user, 1 the maker and 2 the checker.
class TestListScreenReview : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Env::initProgram(); }

    void returnFollowsTheVerifyRule_data();
    void returnFollowsTheVerifyRule();
    void returnOneRecord();
    void reasonIsRequiredAndShort();
    void returnFromTheEditor();
    void batchReturnWithOneReason();
    void makerIsToldOnceOnLoad();
    void historyWindowShowsChangesAndExports();
    void historyOfAnAdditionShowsWhatItsVerifyCommitted();
    void longBatchShowsProgressAndCancels();
    void shortBatchShowsNoWaitWindow();
    void escapeCancelsAndInputDuringBatchIsDropped();
    void batchEndsWithWhatItDid_data();
    void batchEndsWithWhatItDid();
    void batchVerifyStopsAtAChangeMadeSinceTheListWasShown();
};

// Qt Test runs this first and then the test once for each row. Enabled needs both a pending change
// and the checker: kind 2 with user 2 gives true, the same kind with user 1 gives false.
void TestListScreenReview::returnFollowsTheVerifyRule_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("user");
    QTest::addColumn<QString>("review");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("modified, checker") << 2 << 2 << "1" << true << true;
    QTest::newRow("deleted, checker") << 3 << 2 << "1" << true << true;
    QTest::newRow("modified, maker") << 2 << 1 << "1" << true << false;
    QTest::newRow("none, checker") << 0 << 2 << "1" << true << false;
    // Without review the action is hidden, while the rows above that refuse it only grey it out.
    QTest::newRow("review off") << 0 << 2 << "0" << false << false;
}

void TestListScreenReview::returnFollowsTheVerifyRule()
{
    QFETCH(int, kind);
    QFETCH(int, user);
    QFETCH(QString, review);
    QFETCH(bool, visible);
    QFETCH(bool, enabled);
    Fixture f({kind}, user, review);
    updateActions();
    QCOMPARE(f.s().acReturn->isVisible(), visible);
    QCOMPARE(f.s().acReturn->isEnabled(), enabled);
    // Holds for the hidden case too: the action stays in the menu's list whatever its state.
    QVERIFY(f.s().ListFrame->PopupMenu1->actions().contains(f.s().acReturn));
}

void TestListScreenReview::returnOneRecord()
{
    Fixture f({2}, 2);
    // The script must be in place before Execute, which does not come back until the modal window
    // is done. The blanks around the reason are there to be trimmed.
    f.env.hook().script = answerReason(QStringLiteral("  转投日期与合同不符  "));
    updateActions();
    QVERIFY(f.s().acReturn->Execute());
    QCOMPARE(f.env.hook().modalClasses, QStringList{"TzkReturnReasonFrm"});
    QCOMPARE(f.sent("Divrin_Return", "bh"), QStringList{QString::number(f.keys[0])});
    QCOMPARE(f.sent("Divrin_Return", "thyy"), QStringList{QStringLiteral("转投日期与合同不符")});
    QVERIFY(!f.sent("Divrin_Return", "bbh").value(0).isEmpty());   // the change shown
    QCOMPARE(f.statusOf(f.keys[0]), 0);   // the modification is gone; the committed version stays
    // A single return has no confirmation before it and no summary after it, unlike a batch.
    QVERIFY(f.env.hook().boxes.isEmpty());
}

void TestListScreenReview::reasonIsRequiredAndShort()
{
    Fixture f({2}, 2);
    struct Case
    {
        QString reason;
        QString message;
    };
    // Three blanks count as no reason at all. 201 characters are one over the limit, and the
    // message names the count typed.
    const QList<Case> cases = {{QStringLiteral("   "), QStringLiteral("请填写退回原因！")},
                               {QString(201, QChar(u'错')), QStringLiteral("退回原因不能超过200个字，当前为201个字！")}};
    for (const Case &c : cases) {
        // The hook collects boxes across the rounds, so without this the second round would find
        // two.
        f.env.hook().boxes.clear();
        f.env.hook().script = answerReason(c.reason);
        updateActions();
        f.s().acReturn->Execute();
        QCOMPARE(f.env.hook().boxes.size(), 1);
        QCOMPARE(f.env.hook().boxes[0].text, c.message);
        QCOMPARE(f.env.hook().boxes[0].caption, QStringLiteral("退回"));
        QVERIFY(f.env.transport().callsOf("Divrin_Return").isEmpty());   // left open, then cancelled
    }
    // Exactly 200 characters pass.
    f.env.hook().script = answerReason(QString(200, QChar(u'错')));
    // The refused rounds sent nothing, so the record is still pending and the one call counted
    // below is this one.
    f.s().acReturn->Execute();
    QCOMPARE(f.env.transport().callsOf("Divrin_Return").size(), 1);
}

void TestListScreenReview::returnFromTheEditor()
{
    Fixture f({2}, 2);
    // The hook hands every modal window to the same script. The click on the editor's button opens
    // the reason window inside this call, so the script is entered a second time for it; the
    // return keeps the editor from being answered as a reason window.
    f.env.hook().script = [](QDialog &dialog) {
        if (auto *editor = qobject_cast<TDivrinSet *>(&dialog)) {
            QVERIFY(editor->BBtnReturn && editor->BBtnReturn->isVisible());
            QTest::mouseClick(editor->BBtnReturn, Qt::LeftButton);
            return;
        }
        answerReason(QStringLiteral("编辑器中退回"))(dialog);
    };
    updateActions();
    QVERIFY(f.s().ListFrame->acVerify->Execute());
    QCOMPARE(f.env.hook().modalClasses, (QStringList{"TDivrinSet", "TzkReturnReasonFrm"}));
    QCOMPARE(f.sent("Divrin_Return", "thyy"), QStringList{QStringLiteral("编辑器中退回")});
    // The editor was opened by the verify action, yet leaving it through the return button must
    // send no verification.
    QVERIFY(f.env.transport().callsOf("Divrin_Verify").isEmpty());
    QCOMPARE(f.statusOf(f.keys[0]), 0);
}

void TestListScreenReview::batchReturnWithOneReason()
{
    // Four records are selected and the second has nothing pending, so the window counts 3 and the
    // requests skip keys[1] but keep the order of the others.
    Fixture f({2, 0, 1, 3}, 2);
    f.multiSelect(f.keys);
    f.env.hook().script = [](QDialog &dialog) {
        auto *form = qobject_cast<TzkReturnReasonFrm *>(&dialog);
        QVERIFY(form);
        QCOMPARE(form->LabelDesc->text(), QStringLiteral("当前选择的记录有3条可退回，将以同一原因退回"));
        answerReason(QStringLiteral("批量退回的原因"))(dialog);
    };
    updateActions();
    QVERIFY(f.s().acReturn->Execute());
    QCOMPARE(f.sent("Divrin_Return", "bh"),
             (QStringList{QString::number(f.keys[0]), QString::number(f.keys[2]), QString::number(f.keys[3])}));
    QCOMPARE(f.sent("Divrin_Return", "thyy"), QStringList(3, QStringLiteral("批量退回的原因")));
    QVERIFY(!f.env.transport().callsOf("Divrin_List").isEmpty());   // reloaded
    // A returned modification or deletion falls back to the committed version, status 0. The
    // addition in the middle never had one, so its status is -1.
    QCOMPARE(f.statusOf(f.keys[0]), 0);
    QCOMPARE(f.statusOf(f.keys[2]), -1);
    QCOMPARE(f.statusOf(f.keys[3]), 0);
}

void TestListScreenReview::makerIsToldOnceOnLoad()
{
    Fixture f({2, 2}, 2);
    {
        // The first change is a dated one: the window shows its date.
        auto store = divrin::server::SqliteStoreFactory(f.env.databasePath()).open();
        // Works on a copy of the pending change, which exists because the record was made with
        // kind 2; nothing is stored until putPending. Mode 2 is the one the history window shows
        // as 按转投日期.
        divrin::server::SettingVersion dated = *store->record(f.keys[0]).pending;
        dated.ztms = 2;
        dated.date = QDate(2025, 6, 30);
        store->putPending(dated);
    }
    // Both returns are made while the checker is still logged in; the notice is for the maker who
    // logs in next.
    for (qint64 bh : f.keys)
        QVERIFY(call("Divrin_Return", returnText(bh, QStringLiteral("原因%1").arg(bh))) >= 0);
    // The checker's screen goes first, so that open() below builds a new one and its load is the
    // maker's.
    f.window.reset();

    f.env.login(1);
    QString title;
    int rows = 0;
    QString reason;
    f.env.hook().script = [&](QDialog &dialog) {
        auto *form = qobject_cast<TzkReturnedFrm *>(&dialog);
        QVERIFY(form);
        title = form->lblTitle->text();
        const data::DataSet *ds = form->DBGridEh1->dataSet();
        rows = ds->recordCount();
        ui::TDBGridEh *grid = form->DBGridEh1;
        // Records count from 1 here. Record 1 is the first one returned, which was given the date;
        // record 2 has none and must show an empty cell, not a zero date.
        reason = grid->columnDisplayText(grid->column(7), 1);
        QCOMPARE(grid->column(4)->title().caption(), QStringLiteral("转投日期"));
        QCOMPARE(grid->columnDisplayText(grid->column(4), 1), data::Variant::fromDate(QDate(2025, 6, 30)).toString());
        QCOMPARE(grid->columnDisplayText(grid->column(4), 2), QString());
        QCOMPARE(grid->columnDisplayText(grid->column(5), 1), QStringLiteral("李四"));
        QCOMPARE(grid->columnDisplayText(grid->column(3), 1), QStringLiteral("修改"));
        QTest::mouseClick(form->btnClose, Qt::LeftButton);
    };
    f.open();
    QCOMPARE(f.env.hook().modalClasses, QStringList{"TzkReturnedFrm"});
    QCOMPARE(title, QStringLiteral("您有2条修改被退回"));
    QCOMPARE(rows, 2);
    QCOMPARE(reason, QStringLiteral("原因%1").arg(f.keys[0]));

    // Told once: the next load shows nothing.
    f.s().ListFrame->acRefresh->Execute();
    // Lets anything the refresh queued run, so that a late notice would be counted too.
    QCoreApplication::processEvents();
    QCOMPARE(f.env.hook().modalClasses.size(), 1);
    // One request in all: the refresh does not ask the server again, it does not merely hide an
    // empty answer.
    QCOMPARE(f.env.transport().callsOf("Divrin_Returned").size(), 1);
}

void TestListScreenReview::historyWindowShowsChangesAndExports()
{
    Fixture f({2}, 1);
    const qint64 bh = f.keys[0];
    // The maker replaces the pending change with one by date, and the checker then returns it.
    // This gives the history two entries with known values on both sides.
    QVERIFY(call("Divrin_Edit", QStringLiteral("<Param Verify=\"1\" bh=\"%1\" ztbh=\"4\" zqnm=\"10001\" sfzt=\"1\" "
                                               "ztms=\"2\" ztrq=\"20250301\"/>").arg(bh)) >= 0);
    f.env.login(2);
    QVERIFY(call("Divrin_Return", returnText(bh, QStringLiteral("应为每日转投"))) >= 0);
    f.open();
    // Ctrl+H below works on the current record, so the record has to be chosen first.
    clickRecord(f.s(), bh);

    // The directory and the workbook in it are removed when this object goes, so it has to outlive
    // the reading at the end.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("history.xlsx"));
    f.env.hook().saveAnswer = file;
    QStringList actions, modes, reasons, books, dates;
    QList<bool> red;
    bool reasonWhole = false;
    f.env.hook().script = [&](QDialog &dialog) {
        auto *form = qobject_cast<TzkDivrinHistoryFrm *>(&dialog);
        QVERIFY(form);
        ui::TDBGridEh *grid = form->DBGridEh1;
        const QFontMetrics metrics(grid->font());
        // The column must be wider than the reason drawn in the grid's own font, or the text would
        // be cut.
        reasonWhole = grid->column(8)->width() > metrics.horizontalAdvance(QStringLiteral("应为每日转投"));
        for (int rec = 1; rec <= grid->dataSet()->recordCount(); ++rec) {
            actions << grid->columnDisplayText(grid->column(2), rec);
            books << grid->columnDisplayText(grid->column(3), rec);
            dates << grid->columnDisplayText(grid->column(7), rec);
            modes << grid->columnDisplayText(grid->column(6), rec);
            reasons << grid->columnDisplayText(grid->column(8), rec);
            // Two entries for each record, first the mode and then the book, so two records give
            // four flags in that order.
            red << (grid->cellParams(grid->column(6), rec, {}).fontColor == QColor(Qt::red));
            red << (grid->cellParams(grid->column(3), rec, {}).fontColor == QColor(Qt::red));
        }
        // The export has to come before the close, as its button goes with the window.
        QTest::mouseClick(form->btnExcel, Qt::LeftButton);
        QTest::mouseClick(form->btnClose, Qt::LeftButton);
    };
    QTest::keyClick(f.s().ListFrame->DBGridEh1, Qt::Key_H, Qt::ControlModifier);
    QCOMPARE(f.env.hook().modalClasses, QStringList{"TzkDivrinHistoryFrm"});
    // The newest change comes first. The return undoes the edit, so its row shows the same two
    // modes with the arrow turned round.
    QCOMPARE(actions, (QStringList{"退回", "修改"}));
    QCOMPARE(modes, (QStringList{"按转投日期 → 每日转投", "每日转投 → 按转投日期"}));
    QCOMPARE(reasons, (QStringList{"应为每日转投", ""}));
    QCOMPARE(red, (QList<bool>{true, false, true, false}));   // the mode changed, the book did not
    // The book as the list shows it, dates in the list's format, the reason whole.
    const QString book = f.s().ListFrame->DBGridEh1->columnDisplayText(
        f.s().ListFrame->FindColumn("l_ztbh", false), 1);
    QVERIFY2(book.startsWith(QStringLiteral("4_")), qPrintable(book));
    QCOMPARE(books, (QStringList{book, book}));
    const QString date = data::Variant::fromDate(QDate(2025, 3, 1)).toString();   // as the list writes dates
    // A missing date is written out as （空） on its side of the arrow: the edit goes from none to 1
    // March 2025, the return goes back to none.
    QCOMPARE(dates, (QStringList{date + QStringLiteral(" → （空）"), QStringLiteral("（空） → ") + date}));
    QVERIFY(reasonWhole);
    // The export says where it wrote.
    QCOMPARE(f.env.hook().boxes.size(), 1);
    QCOMPARE(f.env.hook().boxes[0].caption, QStringLiteral("导出Excel"));
    QVERIFY2(f.env.hook().boxes[0].text.contains(QDir::toNativeSeparators(file)), qPrintable(f.env.hook().boxes[0].text));

    QString error;
    auto sheet = zkcommon::readWorkbook(QStringLiteral("select * from [$A1:IU100]"), file, false, &error);
    QVERIFY2(sheet, qPrintable(error));
    QString all;
    for (sheet->moveFirst(); !sheet->eof(); sheet->moveNext())
        for (int i = 0; i < sheet->fieldCount(); ++i)
            all += sheet->value(i).toString() + u'|';
    QVERIFY2(all.contains(QStringLiteral("按转投日期 → 每日转投")), qPrintable(all));
    QVERIFY(all.contains(QStringLiteral("应为每日转投")));
}

// The verification of an addition: the 复核 row shows the values it made committed, each as a
// change from nothing.
void TestListScreenReview::historyOfAnAdditionShowsWhatItsVerifyCommitted()
{
    Fixture f({1}, 2);
    const qint64 bh = f.keys[0];
    // Verified before the screen opens, with the number of the pending change, so the history
    // already has the entry.
    QVERIFY(call("Divrin_Verify", QStringLiteral("<Params bh=\"%1\" bbh=\"%2\"/>").arg(bh).arg(shownBbh(bh))) >= 0);
    f.open();
    clickRecord(f.s(), bh);
    QList<QStringList> rows;
    QList<int> marked;
    f.env.hook().script = [&](QDialog &dialog) {
        auto *form = qobject_cast<TzkDivrinHistoryFrm *>(&dialog);
        QVERIFY(form);
        ui::TDBGridEh *grid = form->DBGridEh1;
        for (int rec = 1; rec <= grid->dataSet()->recordCount(); ++rec) {
            QStringList row;
            int reds = 0;
            // Column 2 is the action and 3 to 6 are the values, so row[0] is the action and the
            // check below starts at 1. The comparison adds 1 for each red cell.
            for (int c = 2; c <= 6; ++c) {
                row << grid->columnDisplayText(grid->column(c), rec);
                reds += grid->cellParams(grid->column(c), rec, {}).fontColor == QColor(Qt::red);
            }
            rows << row;
            marked << reds;
        }
    };
    QTest::keyClick(f.s().ListFrame->DBGridEh1, Qt::Key_H, Qt::ControlModifier);
    QVERIFY(!rows.isEmpty());   // the addition itself was written straight into the store
    QCOMPARE(rows[0].first(), QStringLiteral("复核"));
    // Book, code, 是否转投 and 转投模式 of the committed values, each from nothing.
    for (int c = 1; c < rows[0].size(); ++c)
        QVERIFY2(rows[0][c].startsWith(QStringLiteral("（空） → ")) && rows[0][c].size() > 5, qPrintable(rows[0][c]));
    // Five cells were read and four are red, one for each value that came from nothing.
    QCOMPARE(marked[0], 4);
}

void TestListScreenReview::longBatchShowsProgressAndCancels()
{
    // Eight records are enough for the wait window; the batch of five further down must not show
    // it.
    Fixture f(QList<int>(8, 2), 2);
    f.multiSelect(f.keys);
    bool barShown = false;
    f.env.transport().afterCall = [&](const Call &c) {
        // The count already includes the call just made, so the click comes once, right after the
        // third verification.
        if (c.method != "Divrin_Verify" || f.env.transport().callsOf("Divrin_Verify").size() != 3)
            return;
        barShown = zkfa::waitFormVisible() && zkfa::waitFormText() == QStringLiteral("批量复核进行中，请稍候...");
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == "zkWaitForm" && w->isVisible())
                QTest::mouseClick(w->findChild<QPushButton *>("btnCancel"), Qt::LeftButton);
        }
    };
    updateActions();
    QVERIFY(f.s().ListFrame->acVerify->Execute());
    // The hook refers to locals that are destroyed before f, so it is taken off as soon as the
    // batch is over.
    f.env.transport().afterCall = nullptr;
    QVERIFY(barShown);
    QCOMPARE(f.env.transport().callsOf("Divrin_Verify").size(), 3);   // the call in flight finished, no more
    QVERIFY(!zkfa::waitFormVisible());
    // The third record was done and the fourth is untouched, which fits the summary: 8 selected, 3
    // done, 5 left.
    QCOMPARE(f.statusOf(f.keys[2]), 0);
    QCOMPARE(f.statusOf(f.keys[3]), 2);
    // The confirmation, then what the batch did.
    QCOMPARE(f.env.hook().boxes.size(), 2);
    QCOMPARE(f.env.hook().boxes[1].text, QStringLiteral("批量复核已取消：完成 3 条，未完成 5 条。"));
}

namespace {

// Null when no wait window is on screen; one that exists but is hidden does not count.
QWidget *shownWaitForm()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == "zkWaitForm" && w->isVisible())
            return w;
    return nullptr;
}

// A click on the widget, queued as the window system queues one made while the host is busy.
void queueClick(QWidget *widget)
{
    const QPointF at = QRectF(widget->rect()).center();
    const QPointF global = widget->mapToGlobal(at);
    // Posted events arrive in the order they were queued, press before release. The button state
    // is the one after the event, left held and then none. postEvent takes ownership, so the
    // events must come from new.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(widget, new QMouseEvent(type, at, global, Qt::LeftButton,
                                                            type == QEvent::MouseButtonPress ? Qt::LeftButton
                                                                                             : Qt::NoButton,
                                                            Qt::NoModifier));
}

} // namespace

// Escape on the wait window is 取消: the window and its button stay, the batch stops after the
// call in flight. Clicks on 刷新 and 复核 made while the batch ran do nothing, then or after.
void TestListScreenReview::escapeCancelsAndInputDuringBatchIsDropped()
{
    Fixture f(QList<int>(8, 2), 2);
    f.multiSelect(f.keys);
    bool stayed = false;
    f.env.transport().afterCall = [&](const Call &c) {
        if (c.method != "Divrin_Verify" || f.env.transport().callsOf("Divrin_Verify").size() != 3)
            return;
        QWidget *form = shownWaitForm();
        // A failure here leaves only the hook; stayed then keeps its false and the check at the
        // end reports it.
        QVERIFY(form);
        queueClick(f.s().btnRefresh);
        queueClick(f.s().ToolButton1);
        // Unlike the two queued clicks, the key is delivered at once, so its effect can be read on
        // the next lines.
        QTest::keyClick(form, Qt::Key_Escape);
        auto *cancel = form->findChild<QPushButton *>("btnCancel");
        // The greyed button shows that the cancel was taken, while the window waits for the batch
        // to stop.
        stayed = form->isVisible() && cancel && cancel->isVisible() && !cancel->isEnabled();
    };
    updateActions();
    QVERIFY(f.s().ListFrame->acVerify->Execute());
    f.env.transport().afterCall = nullptr;
    // Runs the event loop for a while, so that a click still in the queue would act now and show
    // up in the counts below.
    QTest::qWait(50);
    updateActions();
    QVERIFY(!shownWaitForm());   // closed at the end
    QCOMPARE(f.env.transport().callsOf("Divrin_List").size(), 1);   // the reload after the batch only
    QCOMPARE(f.env.hook().boxes.size(), 2);   // the confirmation and the summary, no second 复核
    QVERIFY(stayed);
    QCOMPARE(f.env.transport().callsOf("Divrin_Verify").size(), 3);
}

void TestListScreenReview::batchEndsWithWhatItDid_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("failing");   // the failing call, 0 none
    QTest::addColumn<QString>("summary");
    QTest::newRow("short batch, all done") << 3 << 0 << QStringLiteral("批量复核已完成：完成 3 条，未完成 0 条。");
    QTest::newRow("long batch, all done") << 7 << 0 << QStringLiteral("批量复核已完成：完成 7 条，未完成 0 条。");
    // Seven records with the fifth refused: four are done, and the fifth counts as not done
    // together with the two never sent, which makes three.
    QTest::newRow("long batch, fifth fails")
        << 7 << 5 << QStringLiteral("批量复核未全部完成：完成 4 条，未完成 3 条。\n失败原因：记录已被他人修改");
}

// A batch ends with what it did: records done, records not done, and the failure's text.
void TestListScreenReview::batchEndsWithWhatItDid()
{
    QFETCH(int, records);
    QFETCH(int, failing);
    QFETCH(QString, summary);
    Fixture f(QList<int>(records, 2), 2);
    f.multiSelect(f.keys);
    if (failing > 0)
        f.env.transport().failCall("Divrin_Verify", failing, {-1, QStringLiteral("记录已被他人修改"), {}});
    updateActions();
    QVERIFY(f.s().ListFrame->acVerify->Execute());
    const QList<MessageBox> boxes = f.env.hook().boxes;
    // The confirmation and the summary, with the failure's own box between them when there is one.
    QCOMPARE(boxes.size(), failing > 0 ? 3 : 2);
    if (failing > 0) {
        QCOMPARE(boxes[1].text, QStringLiteral("记录已被他人修改"));
        QCOMPARE(boxes[1].caption, QStringLiteral("复核"));
    }
    QCOMPARE(boxes.last().text, summary);
    QCOMPARE(boxes.last().caption, QStringLiteral("批量复核"));
    // The flags are the same in the failed row as in the completed ones.
    QCOMPARE(boxes.last().flags, 64);
}

void TestListScreenReview::shortBatchShowsNoWaitWindow()
{
    Fixture f(QList<int>(5, 2), 2);
    f.multiSelect(f.keys);
    bool shown = false;
    // Once seen, the window stays noted; a later call without it does not clear the flag.
    f.env.transport().afterCall = [&](const Call &) { shown = shown || zkfa::waitFormVisible(); };
    updateActions();
    QVERIFY(f.s().ListFrame->acVerify->Execute());
    f.env.transport().afterCall = nullptr;
    QVERIFY(!shown);
    QCOMPARE(f.env.transport().callsOf("Divrin_Verify").size(), 5);
}

// The maker edits the second record again while the reviewer's list shows the first change:
// each call names the change in the row shown, the second is refused with the reason, the
// batch stops there and the first stays verified.
void TestListScreenReview::batchVerifyStopsAtAChangeMadeSinceTheListWasShown()
{
    Fixture f(QList<int>(3, 2), 2);
    f.multiSelect(f.keys);
    f.env.transport().afterCall = [&](const Call &c) {
        // Acts after the first verification only. By then the list has been shown and the batch is
        // under way, so the row of the second record is out of date when its turn comes.
        if (c.method != "Divrin_Verify" || f.env.transport().callsOf("Divrin_Verify").size() != 1)
            return;
        auto store = divrin::server::SqliteStoreFactory(f.env.databasePath()).open();
        divrin::server::SettingVersion again = *store->record(f.keys[1]).pending;
        again.sfzt = 0;
        again.ztms = 0;
        again.date = {};
        again.bbh = 0;   // a new change gets a new number
        store->putPending(again);
    };
    updateActions();
    QVERIFY(f.s().ListFrame->acVerify->Execute());
    f.env.transport().afterCall = nullptr;
    const QStringList versions = f.sent("Divrin_Verify", "bbh");
    // Two requests for three records: the second was sent with the old number and refused, the
    // third was never sent.
    QCOMPARE(versions.size(), 2);
    for (const QString &v : versions)
        QVERIFY2(v.toLongLong() > 0, qPrintable(v));
    QCOMPARE(f.env.hook().boxes.size(), 3);   // the confirmation, the refusal, what the batch did
    QCOMPARE(f.env.hook().boxes[1].text, QStringLiteral("该记录的修改已变化，请刷新后重新复核"));
    QCOMPARE(f.env.hook().boxes[1].caption, QStringLiteral("复核"));
    QCOMPARE(f.statusOf(f.keys[0]), 0);
    // The second record still waits with its new change, and the third with the one it had.
    QCOMPARE(f.statusOf(f.keys[1]), 2);
    QCOMPARE(f.statusOf(f.keys[2]), 2);
}

// Supplies main with the application object the widgets need. The moc include follows because the
// Q_OBJECT class is declared in this source and not in a header.
QTEST_MAIN(TestListScreenReview)
#include "tst_listscreen_review.moc"
