// The list screen's record commands against the demo server: which commands each operator
// may use on records in every change state, the add and import rights, the batch delete,
// undo and verify with their confirmations and one call a record, a batch that fails part
// way, and verify of one record through the editor.
#include <QHeaderView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "editor/zkDivrinSet.h"
#include "listscreen/zkShowDivrinForm.h"
#include "bookscreen.h"
#include "zkfa/combobook.h"
#include "zkfa/session.h"

using namespace screentest;

namespace {

// Book 4 holds only the test's records, made by operator 1 unless said otherwise.
struct Fixture : BookScreen
{
    using BookScreen::BookScreen;

    // Clicks the header of the selection column and requires an empty selection afterwards. Going
    // through the header exercises the grid's own way of clearing instead of changing the
    // selection from code.
    void clearSelection()
    {
        TBaseListFrame *frame = s().ListFrame;
        const ui::GridPlace title = frame->DBGridEh1->titlePlace(frame->FindColumn("_Select", false)->index());
        QTest::mouseClick(title.widget, Qt::LeftButton, {}, title.rect.center());
        QCOMPARE(frame->Selected().Count(), 0);
    }
    // "EUDVO": edit, undo, delete, verify, open, each 1 enabled or 0.
    QString enabling()
    {
        // The actions are updated first, so the flags describe the present selection and not the
        // one at the last update.
        updateActions();
        TBaseListFrame *f = s().ListFrame;
        QString flags;
        // The order of this list is the order of the digits: "10101" means edit, delete and open
        // are on, undo and verify off. One string shows all five states in a single failure.
        for (ui::TAction *a : {f->acEdit, f->acUndo, f->acDel, f->acVerify, f->acOpen})
            flags += a->isEnabled() ? '1' : '0';
        return flags;
    }
};

} // namespace

// Most tests here build a Fixture from a list of change kinds, an operator and, where it matters,
// the review parameter; keys[i] is the record made with the i-th kind. The kinds are 0 unchanged,
// 1 added, 2 modified and 3 deleted.
class TestListScreenRecords : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Env::initProgram(); }

    void enablingByStateAndOperator_data();
    void enablingByStateAndOperator();
    void enablingInMultiSelect();
    void addAndImportRights_data();
    void addAndImportRights();
    void eligibleSet();
    void batchCommands_data();
    void batchCommands();
    void batchStopsAtFailure_data();
    void batchStopsAtFailure();
    void refusedConfirmationSendsNothing();
    void reviewOffDeletes();
    void verifyOneRecordOpensEditor_data();
    void verifyOneRecordOpensEditor();
};

void TestListScreenRecords::enablingByStateAndOperator_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("user");
    QTest::addColumn<QString>("review");
    QTest::addColumn<QString>("flags");   // edit, undo, delete, verify, open
    // The rows fix these rules: delete needs an unchanged record, undo a changed one, and edit is
    // off for a pending deletion. Verify is off for the maker and for operator 3, who may only
    // maintain and so may not delete either. Open is on in every row.
    QTest::newRow("none, maker") << 0 << 1 << "1" << "10101";
    QTest::newRow("added, maker") << 1 << 1 << "1" << "11001";
    QTest::newRow("added, checker") << 1 << 2 << "1" << "11011";
    QTest::newRow("modified, maker") << 2 << 1 << "1" << "11001";
    QTest::newRow("modified, checker") << 2 << 2 << "1" << "11011";
    QTest::newRow("deleted, maker") << 3 << 1 << "1" << "01001";
    QTest::newRow("deleted, checker") << 3 << 2 << "1" << "01011";
    QTest::newRow("none, maintain only") << 0 << 3 << "1" << "10001";
    QTest::newRow("modified, maintain only") << 2 << 3 << "1" << "11001";
    QTest::newRow("review off, maker") << 0 << 1 << "0" << "10101";
    QTest::newRow("review off, maintain only") << 0 << 3 << "0" << "10001";
}

void TestListScreenRecords::enablingByStateAndOperator()
{
    QFETCH(int, kind);
    QFETCH(int, user);
    QFETCH(QString, review);
    QFETCH(QString, flags);
    // A record of another state first, so that the one under test is made current by a click.
    Fixture f({kind == 0 ? 1 : 0, kind}, user, review);
    // For kind 0 the first record is an added one, otherwise an unchanged one. With operator 1 and
    // kind 0 the first would give "11001" and the second "10101", so flags taken from the wrong
    // record show up.
    clickRecord(f.s(), f.keys[1]);
    QCOMPARE(f.s().ListFrame->GetNodeID().toInt64(), f.keys[1]);
    QCOMPARE(f.enabling(), flags);
}

void TestListScreenRecords::enablingInMultiSelect()
{
    // Two unchanged records and a modified one, all made by the operator who is logged in, so
    // verify stays 0 throughout.
    Fixture f({0, 0, 2}, 1);
    f.multiSelect({f.keys[0]});
    QCOMPARE(f.enabling(), QString("10101"));
    // Two selected: no single-record edit or view; delete still has records to act on.
    f.multiSelect({f.keys[0], f.keys[1]});
    QCOMPARE(f.enabling(), QString("00100"));
    // Only records that cannot be deleted: delete is off, undo on.
    f.multiSelect({f.keys[2]});
    QCOMPARE(f.enabling(), QString("11001"));
    f.clearSelection();
    // With nothing selected even open is off, though the list still has its three records.
    QCOMPARE(f.enabling(), QString("00000"));
}

void TestListScreenRecords::addAndImportRights_data()
{
    QTest::addColumn<int>("bookGrant");
    QTest::addColumn<int>("formGrant");
    QTest::addColumn<QString>("books");
    QTest::addColumn<bool>("enabled");
    // With one book chosen that book's grant decides, with several the form's grant, and with none
    // nothing is allowed. In the first four rows the grant that must not decide points the other
    // way: book grant 7 with form grant 0 and books "4,5" must give false.
    QTest::newRow("one book with maintain") << 1 << 0 << "4" << true;
    QTest::newRow("one book without maintain") << 6 << 1 << "4" << false;
    QTest::newRow("two books, form grant") << 0 << 1 << "4,5" << true;
    QTest::newRow("two books, no form grant") << 7 << 0 << "4,5" << false;
    QTest::newRow("no book") << 7 << 1 << "" << false;
}

void TestListScreenRecords::addAndImportRights()
{
    QFETCH(int, bookGrant);
    QFETCH(int, formGrant);
    QFETCH(QString, books);
    QFETCH(bool, enabled);
    Env env;
    // Both grants and the current book are in place before the screen opens; the screen's
    // FFormGrant is checked right after that.
    env.setBookGrant(1, kBook, bookGrant);
    env.setFormGrant(1, formGrant);
    env.login(1);
    zkfa::setCurrentAccountBook(QString::number(kBook));
    ScreenWindow w;
    QCOMPARE(w.screen().FFormGrant, formGrant);
    w.screen().cbbZtbh->SetValue(books);
    // Changing the chooser's value is followed by an update, so that the actions are judged by the
    // new books.
    updateActions();
    QCOMPARE(w.screen().ListFrame->acAdd->isEnabled(), enabled);
    QCOMPARE(w.screen().actImport->isEnabled(), enabled);
    QCOMPARE(w.screen().ToolButton2->isEnabled(), enabled);
}

void TestListScreenRecords::eligibleSet()
{
    // The 1st, 3rd and 5th records are unchanged and can be deleted; the 2nd and 4th are changed
    // and can be undone.
    Fixture f({0, 2, 0, 1, 0}, 1);
    // Selection order, not list order: 5th, 2nd, 1st, 4th, 3rd.
    f.multiSelect({f.keys[4], f.keys[1], f.keys[0], f.keys[3], f.keys[2]});
    data::Variant set;
    // The result is an array with the count at 0, then the eligible keys in selection order, then
    // empty slots. Its upper bound is the number selected, not the number eligible: of 5th, 2nd,
    // 1st, 4th, 3rd, delete keeps 5th, 1st, 3rd, giving a count of 3 and two empty slots. The
    // command word is matched in either case.
    f.s().CollectEligible(f.s().ListFrame, set, "DELETE");
    QVERIFY(set.isArray());
    QCOMPARE(set.lowBound(), 0);
    QCOMPARE(set.highBound(), 5);
    QCOMPARE(set.at(0).toInt(), 3);
    QCOMPARE(set.at(1).toInt64(), f.keys[4]);
    QCOMPARE(set.at(2).toInt64(), f.keys[0]);
    QCOMPARE(set.at(3).toInt64(), f.keys[2]);
    QVERIFY(set.at(4).isEmpty());
    QVERIFY(set.at(5).isEmpty());
    // The grid's current record did not move while the copy was positioned.
    QCOMPARE(f.s().ListFrame->GetNodeID().toInt64(), f.keys[2]);

    f.s().CollectEligible(f.s().ListFrame, set, "undo");
    QCOMPARE(set.at(0).toInt(), 2);
    f.s().CollectEligible(f.s().ListFrame, set, "verify");   // all made by this operator
    // When no record qualifies the result is null and not an array with a count of 0, so a caller
    // has to test for null before reading element 0. An unknown word gives the same.
    QVERIFY(set.isNull());
    f.s().CollectEligible(f.s().ListFrame, set, "print");
    QVERIFY(set.isNull());

    // A record taken out of the selection again: the others keep their order, the bound follows.
    clickRecord(f.s(), f.keys[0], Qt::ControlModifier);
    QCOMPARE(f.s().ListFrame->Selected().Count(), 4);
    f.s().CollectEligible(f.s().ListFrame, set, "delete");
    QCOMPARE(set.highBound(), 4);
    // Left in the selection are the 5th, 2nd, 4th and 3rd records, of which the 5th and 3rd can be
    // deleted.
    QCOMPARE(set.at(0).toInt(), 2);
    QCOMPARE(set.at(1).toInt64(), f.keys[4]);
    QCOMPARE(set.at(2).toInt64(), f.keys[2]);
    QVERIFY(set.at(3).isEmpty());
    // Now the 5th, 2nd and 4th remain: the bound is 3 and a single key is eligible.
    clickRecord(f.s(), f.keys[2], Qt::ControlModifier);
    f.s().CollectEligible(f.s().ListFrame, set, "delete");
    QCOMPARE(set.highBound(), 3);
    QCOMPARE(set.at(0).toInt(), 1);
    QCOMPARE(set.at(1).toInt64(), f.keys[4]);

    // Single select: bounds 0 to 1, the current record.
    f.s().N_SingleSelect->trigger();
    const qint64 current = f.s().ListFrame->GetNodeID().toInt64();
    // The count is 1 whichever record is current, because operator 1 may edit unchanged, added and
    // modified records alike.
    f.s().CollectEligible(f.s().ListFrame, set, "edit");
    QCOMPARE(set.highBound(), 1);
    QCOMPARE(set.at(0).toInt(), 1);
    QCOMPARE(set.at(1).toInt64(), current);
}

void TestListScreenRecords::batchCommands_data()
{
    QTest::addColumn<QList<int>>("kinds");
    QTest::addColumn<int>("user");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("selected");     // the first n records; 0: single select on the first
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("statusAfter");   // of the first record after the reload
    // Three of these five are unchanged, so a delete over all of them sends three calls. The first
    // record then has status 3: under review a delete only marks it, and it stays in the list.
    const QList<int> mixed{0, 2, 0, 1, 0};
    QTest::newRow("batch delete, 3 of 5") << mixed << 1 << "delete" << 5
        << "当前选择的记录有3条可删除，请确认是否批量删除？" << "批量删除" << "Divrin_Del" << 3 << 3;
    // Kinds 2, 1 and 3 can be undone, a pending deletion included; an undone record is back at 0.
    QTest::newRow("batch undo, 3 of 5") << QList<int>{2, 0, 1, 3, 0} << 1 << "undo" << 5
        << "当前选择的记录有3条可撤销修改，请确认是否批量撤销？" << "批量撤销" << "Divrin_Undo" << 3 << 0;
    // Operator 2 runs this one, since the maker cannot verify their own changes.
    QTest::newRow("batch verify, 2 of 3") << QList<int>{2, 0, 1} << 2 << "verify" << 3
        << "当前选择的记录有2条可复核，请确认是否批量复核通过？" << "批量复核" << "Divrin_Verify" << 2 << 0;
    QTest::newRow("single delete") << mixed << 1 << "delete" << 0
        << "请确认是否删除当前所选的记录？" << "确认删除" << "Divrin_Del" << 1 << 3;
    // One ticked record gets the same question as single select; the batch wording begins at two
    // selected records.
    QTest::newRow("one selected, delete") << mixed << 1 << "delete" << 1
        << "请确认是否删除当前所选的记录？" << "确认删除" << "Divrin_Del" << 1 << 3;
    QTest::newRow("single undo") << QList<int>{2, 0} << 1 << "undo" << 0
        << "请确认是否撤销修改当前所选的记录？" << "撤销修改" << "Divrin_Undo" << 1 << 0;
}

void TestListScreenRecords::batchCommands()
{
    QFETCH(QList<int>, kinds);
    QFETCH(int, user);
    QFETCH(QString, command);
    QFETCH(int, selected);
    QFETCH(QString, text);
    QFETCH(QString, caption);
    QFETCH(QString, method);
    QFETCH(int, sent);
    QFETCH(int, statusAfter);
    Fixture f(kinds, user);
    if (selected > 0)
        f.multiSelect(f.keys.mid(0, selected));
    else
        clickRecord(f.s(), f.keys[0]);
    QList<qint64> expectedKeys;
    // A selected value of 0 means single select on the first record, so the loop still has to look
    // at one.
    for (int i = 0; i < std::max(selected, 1); ++i) {
        const int kind = kinds[i];
        // Eligibility is worked out here from the kinds and not through CollectEligible(), so the
        // two check each other. For undo and verify alike it is any kind above 0.
        const bool eligible = command == "delete" ? kind == 0 : command == "undo" ? kind > 0 : kind > 0;
        if (eligible)
            expectedKeys << f.keys[i];
    }
    // Checks the row's own number against the kinds before the command runs.
    QCOMPARE(expectedKeys.size(), sent);
    f.env.transport().calls.clear();

    TBaseListFrame *frame = f.s().ListFrame;
    ui::TAction *action = command == "delete" ? frame->acDel : command == "undo" ? frame->acUndo : frame->acVerify;
    updateActions();
    QVERIFY(action->isEnabled());
    QVERIFY(action->Execute());

    // A batch ends with what it did (its text is tested with the review's batches).
    QCOMPARE(f.env.hook().boxes.size(), selected > 1 ? 2 : 1);
    // The first box is the confirmation and the second the closing report of a batch, both under
    // the same caption.
    if (selected > 1)
        QCOMPARE(f.env.hook().boxes[1].caption, caption);
    QCOMPARE(f.env.hook().boxes[0].text, text);
    QCOMPARE(f.env.hook().boxes[0].caption, caption);
    QCOMPARE(f.env.hook().boxes[0].flags, 289);
    // Compares order as well as content: one call for each eligible record, in the order of the
    // list.
    QCOMPARE(f.sentKeys(method), expectedKeys);
    for (const Call &c : f.env.transport().callsOf(method)) {
        // Only delete carries the Verify attribute; for undo and verify it must be absent, not
        // merely empty.
        const bool withVerify = method == "Divrin_Del";
        QCOMPARE(attributeOf(c.parameters, "Verify"), withVerify ? std::optional<QString>("1") : std::nullopt);
    }
    // Reloaded after the calls, with the server's new states.
    QCOMPARE(f.env.transport().calls.last().method, QString("Divrin_List"));
    QCOMPARE(f.statusOf(f.keys[0]), statusAfter);
}

void TestListScreenRecords::batchStopsAtFailure_data()
{
    // Counts delete calls from 1, so 2 lets the first record through and fails the second.
    QTest::addColumn<int>("failing");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("reloaded");
    QTest::newRow("second of three, with a text") << 2 << "记录已被他人修改" << true;
    QTest::newRow("second of three, no text") << 2 << "" << true;
    // Nothing was changed before this failure, so no reload is expected.
    QTest::newRow("first of three") << 1 << "没有权限" << false;
}

void TestListScreenRecords::batchStopsAtFailure()
{
    QFETCH(int, failing);
    QFETCH(QString, error);
    QFETCH(bool, reloaded);
    Fixture f({0, 0, 0}, 1);
    f.multiSelect(f.keys);
    f.env.transport().calls.clear();
    f.env.transport().failCall("Divrin_Del", failing, {-1, error, {}});
    updateActions();
    QVERIFY(f.s().ListFrame->acDel->Execute());

    // The failing call is itself among those sent, and none follows it: with failing at 2 the
    // first two keys go out and the third does not.
    QCOMPARE(f.sentKeys("Divrin_Del"), f.keys.mid(0, failing));
    // The confirmation, the failure when it has a text, what the batch did.
    const int boxes = error.isEmpty() ? 2 : 3;
    QCOMPARE(f.env.hook().boxes.size(), boxes);
    // Of three records, failing - 1 are done and 4 - failing are not: a failure at the second call
    // reports 1 and 2, at the first 0 and 3. The report is the last box whether or not the failure
    // had one of its own.
    QCOMPARE(f.env.hook().boxes.last().text,
             QString("批量删除未全部完成：完成 %1 条，未完成 %2 条。").arg(failing - 1).arg(4 - failing)
                 + (error.isEmpty() ? QString() : "\n失败原因：" + error));
    if (!error.isEmpty()) {
        QCOMPARE(f.env.hook().boxes[1].text, error);
        QCOMPARE(f.env.hook().boxes[1].caption, QString("删除数据"));
        QCOMPARE(f.env.hook().boxes[1].flags, 48);
    }
    QCOMPARE(!f.env.transport().callsOf("Divrin_List").isEmpty(), reloaded);
    if (reloaded) {
        QCOMPARE(f.statusOf(f.keys[0]), 3);   // changed before the failure, and stays so
        QCOMPARE(f.statusOf(f.keys[2]), 0);   // never sent
    }
}

void TestListScreenRecords::refusedConfirmationSendsNothing()
{
    Fixture f({0, 0}, 1);
    f.multiSelect(f.keys);
    // With this answer the command ends at its question: one box, no closing report, and neither a
    // delete nor a reload.
    f.env.hook().answer = 2;
    QVERIFY(f.s().ListFrame->acDel->Execute());
    QCOMPARE(f.env.hook().boxes.size(), 1);
    // The calls are not cleared beforehand, so this also relies on the Fixture and multiSelect()
    // leaving none recorded.
    QVERIFY(f.env.transport().calls.isEmpty());
}

void TestListScreenRecords::reviewOffDeletes()
{
    Fixture f({0, 0}, 1, "0");
    QVERIFY(!f.s().ListFrame->acVerify->isVisible());
    QVERIFY(!f.s().ListFrame->acUndo->isVisible());
    f.multiSelect(f.keys);
    data::Variant set;
    // Without the review these two words never yield a set, even when asked for directly and not
    // through the hidden commands.
    for (const char *word : {"undo", "verify"}) {
        f.s().CollectEligible(f.s().ListFrame, set, word);
        QVERIFY2(set.isNull(), word);
    }
    QVERIFY(f.s().ListFrame->acDel->Execute());
    // Two records are selected and both are unchanged, so both keys are sent, as with the review
    // on; the calls differ in their Verify value.
    QCOMPARE(f.sentKeys("Divrin_Del"), f.keys);
    for (const Call &c : f.env.transport().callsOf("Divrin_Del"))
        QCOMPARE(attributeOf(c.parameters, "Verify"), std::optional<QString>("0"));
    // Without the review the deletions apply at once.
    QVERIFY(listedKeys(f.s()).isEmpty());
}

void TestListScreenRecords::verifyOneRecordOpensEditor_data()
{
    QTest::addColumn<bool>("multi");
    QTest::newRow("single select") << false;
    QTest::newRow("one selected") << true;
}

void TestListScreenRecords::verifyOneRecordOpensEditor()
{
    QFETCH(bool, multi);
    // The second record is modified and the operator is not its maker, which is what makes verify
    // available.
    Fixture f({0, 2}, 2);
    if (multi)
        f.multiSelect({f.keys[1]});
    else
        clickRecord(f.s(), f.keys[1]);
    f.env.transport().calls.clear();
    QString editorKey;
    // The script has to be set before Execute(), which does not return until the modal editor
    // closes. The key is copied out while the dialog is open, so it can be compared afterwards.
    f.env.hook().script = [&](QDialog &dialog) {
        auto *editor = qobject_cast<TDivrinSet *>(&dialog);
        QVERIFY(editor);
        editorKey = editor->Bh();
        QCOMPARE(editor->Mode(), int(TDivrinSet::emVerify));
        // Confirms the editor, which sends the verify and lets Execute() return.
        QTest::mouseClick(editor->BBtnOK, Qt::LeftButton);
    };
    updateActions();
    QVERIFY(f.s().ListFrame->acVerify->Execute());

    QCOMPARE(f.env.hook().modalClasses, QStringList{"TDivrinSet"});
    QCOMPARE(editorKey, QString::number(f.keys[1]));
    // No confirmation of the screen's own; the editor sent the one verify.
    for (const MessageBox &box : f.env.hook().boxes)
        QVERIFY2(box.caption != "批量复核", qPrintable(box.text));
    // A batch call on top of the editor's would put a second key in this list.
    QCOMPARE(f.sentKeys("Divrin_Verify"), QList<qint64>{f.keys[1]});
    QCOMPARE(f.statusOf(f.keys[1]), 0);
}

QTEST_MAIN(TestListScreenRecords)
#include "tst_listscreen_records.moc"
