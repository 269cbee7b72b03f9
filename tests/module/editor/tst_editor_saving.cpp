// OK in the editor: the exact parameter texts that the server receives for add, edit and
// verify, and what happens when the server refuses.

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "editor/dlgcontrols.h"
#include "editor/zkDivrinSet.h"
#include "editortestenv.h"

using editortest::Env;

namespace {

// The caption expected when add or edit is refused; a refused verify uses 复核.
const QString kCaption = QStringLiteral("红利转投资频率设置");

// Chooses a security the way the operator does: type part of its code, take the first match.
void chooseSecurity(TDivrinSet &editor, const QString &code)
{
    // The keys go to the focused field, so focus comes first. The Down key is what makes the
    // choice: typed text alone does not count as a chosen security, as
    // okWithoutASecurityAsksForOne shows.
    editor.cbbZqdm->setFocus();
    QTest::keyClicks(editor.cbbZqdm, code);
    QTest::keyClick(editor.cbbZqdm, Qt::Key_Down);
    QVERIFY2(editor.cbbZqdm->currentText().startsWith(code), qPrintable(editor.cbbZqdm->currentText()));
}

// 是否转投, 转投模式 and the date as the operator sets them; an invalid date leaves the picker.
void setReinvestment(TDivrinSet &editor, const QString &sfzt, const QString &ztms, const QDate &date)
{
    if (editor.cbbSfzt->Value() != sfzt)
        editortest::chooseByKeys(editor.cbbSfzt, sfzt);
    // An empty ztms means the row sets no mode, and the list is then left as it stands.
    if (!ztms.isEmpty() && editor.cbbZtms->Value() != ztms)
        editortest::chooseByKeys(editor.cbbZtms, ztms);
    if (date.isValid())
        editor.dtpZtrq->setDate(date);
}

} // namespace

// Each test builds its own Env, seeds rows where needed, logs in and sets the hook's script before
// it calls one of the ShowEditor functions. That call returns only after the dialog has closed, so
// everything done in the editor happens inside the script, and the recorded calls and boxes are
// checked afterwards. A failed check in a script ends only the script, not the test function.
class TstEditorSaving : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Env::initProgram(); }

    // Each row gives the operator's input and the end of the parameter text expected for it. The
    // part up to zqnm is the same for all rows except for Verify, so the test builds it itself.
    void addSendsTheFields_data()
    {
        QTest::addColumn<bool>("review");
        QTest::addColumn<QString>("sfzt");
        QTest::addColumn<QString>("ztms");
        QTest::addColumn<QDate>("date");           // invalid: the picker's initial date
        QTest::addColumn<QString>("expectedTail"); // after zqnm
        QTest::newRow("no reinvestment") << true << "0" << "" << QDate() << "sfzt=\"0\" ztms=\"\" ztrq=\"\" />";
        QTest::newRow("daily") << true << "1" << "1" << QDate() << "sfzt=\"1\" ztms=\"1\" ztrq=\"\" />";
        QTest::newRow("on a date") << true << "1" << "2" << QDate(2025, 1, 15)
                                   << "sfzt=\"1\" ztms=\"2\" ztrq=\"20250115\" />";
        // The picker's initial date is not fixed here, so %1 is filled in later with the date the
        // editor really showed.
        QTest::newRow("initial date") << true << "1" << "2" << QDate() << "sfzt=\"1\" ztms=\"2\" ztrq=\"%1\" />";
        QTest::newRow("date of a daily setting is not sent") << true << "1" << "1" << QDate(2025, 1, 15)
                                                             << "sfzt=\"1\" ztms=\"1\" ztrq=\"\" />";
        QTest::newRow("review off") << false << "0" << "" << QDate() << "sfzt=\"0\" ztms=\"\" ztrq=\"\" />";
    }

    void addSendsTheFields()
    {
        QFETCH(bool, review);
        QFETCH(QString, sfzt);
        QFETCH(QString, ztms);
        QFETCH(QDate, date);
        QFETCH(QString, expectedTail);
        Env env;
        // Only the switch to off is written; the other rows rely on the demo database having
        // review on, which the first check in the script confirms.
        if (!review)
            env.setReview(false);
        env.login(1);
        QString shownDate;
        env.hook().script = [&](TDivrinSet &editor) {
            QCOMPARE(editor.VerifyOn(), review);
            editor.cbbZtbh->SetValue(QStringLiteral("1"));
            chooseSecurity(editor, QStringLiteral("000588"));
            setReinvestment(editor, sfzt, ztms, date);
            // Read before the click on OK, while the editor still exists.
            shownDate = editor.dtpZtrq->date().toString(QStringLiteral("yyyyMMdd"));
            QTest::mouseClick(editor.BBtnOK, Qt::LeftButton);
        };
        QVERIFY(ShowEditorAdd());
        // Only the "initial date" row has this placeholder.
        if (expectedTail.contains(QLatin1String("%1")))
            expectedTail = expectedTail.arg(shownDate);
        const auto adds = env.transport().callsOf(QStringLiteral("Divrin_Add"));
        QCOMPARE(adds.size(), 1);
        // The prefix fills its own %1 and %2 before the tail is joined on, so the two cannot mix.
        // The row "on a date" expects <Param Verify="1" ztbh="1" zqnm="10005" sfzt="1" ztms="2"
        // ztrq="20250115" />, where 10005 is 10001 + 4, the number of security 000588.
        QCOMPARE(adds[0].parameters, QStringLiteral("<Param Verify=\"%1\" ztbh=\"1\" zqnm=\"%2\" ")
                                         .arg(review ? 1 : 0)
                                         .arg(Env::zqnmOf(4))
                                     + expectedTail);
        QVERIFY(env.hook().boxes.isEmpty());
    }

    void editSendsTheKeySecond()
    {
        Env env;
        // Committed only, without reinvestment. The script then changes just 是否转投, 转投模式 and the
        // date, so ztbh and zqnm must come back unchanged.
        const qint64 bh = env.addSetting(Env::Version{1, 4, 0, 0, {}});
        env.login(1);
        env.hook().script = [&](TDivrinSet &editor) {
            setReinvestment(editor, QStringLiteral("1"), QStringLiteral("2"), QDate(2025, 3, 31));
            QTest::mouseClick(editor.BBtnOK, Qt::LeftButton);
        };
        QVERIFY(ShowEditorEdit(data::Variant(bh), false));
        const auto edits = env.transport().callsOf(QStringLiteral("Divrin_Edit"));
        QCOMPARE(edits.size(), 1);
        // The text is compared whole, so the order of the attributes counts: bh stands between
        // Verify and ztbh, and the rest follows as in an add.
        QCOMPARE(edits[0].parameters,
                 QStringLiteral("<Param Verify=\"1\" bh=\"%1\" ztbh=\"1\" zqnm=\"%2\" sfzt=\"1\" ztms=\"2\" ztrq=\"20250331\" />")
                     .arg(bh)
                     .arg(Env::zqnmOf(4)));
    }

    void verifySendsTheKeyAndTheChangeShown()
    {
        Env env;
        // The two versions differ in ztms (1 committed, 2 pending) and in the date, so the value
        // read after the verify tells which one is in force.
        const qint64 bh = env.addSetting(Env::Version{2, 5, 1, 1, {}}, Env::Version{2, 5, 1, 2, QDate(2024, 9, 30)});
        // Taken before the editor opens, as this is the change the reviewer will see and whose
        // number the verify must carry.
        const qint64 shown = env.pendingBbh(bh);
        QVERIFY(shown > 0);
        // The pending change was made by operator 1, so the other operator verifies it.
        env.login(2);
        env.hook().script = [&](TDivrinSet &editor) {
            QTest::mouseClick(editor.BBtnOK, Qt::LeftButton);
        };
        QVERIFY(ShowEditorVerify(data::Variant(bh)));
        const auto verifies = env.transport().callsOf(QStringLiteral("Divrin_Verify"));
        QCOMPARE(verifies.size(), 1);
        QCOMPARE(verifies[0].parameters, QStringLiteral("<Param bh=\"%1\" bbh=\"%2\"/>").arg(bh).arg(shown));
        // The server applied it: the setting has no pending change any more.
        env.transport().calls.clear();
        // Opens the setting once more: ztms 2 is now the committed value, and the review panel
        // stays hidden because nothing is pending.
        env.hook().script = [&](TDivrinSet &editor) {
            QVERIFY(!editor.VerifyPanel->isVisible());
            QCOMPARE(editor.cbbZtms->Value(), QStringLiteral("2"));
            QTest::mouseClick(editor.BBtnCancel, Qt::LeftButton);
        };
        QVERIFY(!ShowEditorEdit(data::Variant(bh), true));
    }

    // The maker edits the change again while the reviewer looks at it: 复核 is refused with the
    // reason, nothing is applied, and the dialog stays open.
    void verifyRefusesAChangeMadeWhileItWasShown()
    {
        Env env;
        const qint64 bh = env.addSetting(Env::Version{2, 5, 1, 1, {}}, Env::Version{2, 5, 1, 2, QDate(2024, 9, 30)});
        env.login(2);
        env.hook().script = [&](TDivrinSet &editor) {
            QCOMPARE(editor.cbbZtms->Value(), QStringLiteral("2"));
            // Stands for the maker working on another host while this dialog is open. The edit
            // replaces the pending change, so the number the dialog holds no longer matches and
            // the OK below is refused.
            const int edited = env.callAs(1, QStringLiteral("Divrin_Edit"),
                                          QStringLiteral("<Param Verify=\"1\" bh=\"%1\" ztbh=\"2\" zqnm=\"%2\" sfzt=\"0\" "
                                                         "ztms=\"\" ztrq=\"\" />").arg(bh).arg(Env::zqnmOf(5)));
            QCOMPARE(edited, 1);
            QTest::mouseClick(editor.BBtnOK, Qt::LeftButton);
            QVERIFY(editor.isVisible());
            // The refusal left the dialog open, so it has to be cancelled for ShowEditorVerify to
            // return, with false.
            QTest::mouseClick(editor.BBtnCancel, Qt::LeftButton);
        };
        QVERIFY(!ShowEditorVerify(data::Variant(bh)));
        QCOMPARE(env.hook().boxes.size(), 1);
        QCOMPARE(env.hook().boxes[0].text, QStringLiteral("该记录的修改已变化，请刷新后重新复核"));
        QCOMPARE(env.hook().boxes[0].caption, QStringLiteral("复核"));
        // The committed values are those before both changes; the maker's latest is pending.
        QVERIFY(env.pendingBbh(bh) > 0);
        // The second round opens on the maker's latest change and so sends its number. This time
        // the verify is accepted and no pending change remains.
        env.hook().boxes.clear();
        env.hook().script = [&](TDivrinSet &editor) {
            QCOMPARE(editor.cbbSfzt->Value(), QStringLiteral("0"));   // the latest change, shown now
            QTest::mouseClick(editor.BBtnOK, Qt::LeftButton);
        };
        QVERIFY(ShowEditorVerify(data::Variant(bh)));
        QCOMPARE(env.pendingBbh(bh), 0);
    }

    // Crosses the three modes with a refusal that has a text and one that has none. With a text,
    // one warning box must appear; without one, no box at all, but the dialog must still stay
    // open.
    void refusals_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("caption");      // empty: no message
        QTest::newRow("add, text") << int(TDivrinSet::emAdd) << "Divrin_Add" << "已存在相同设置" << kCaption;
        QTest::newRow("add, no text") << int(TDivrinSet::emAdd) << "Divrin_Add" << "" << "";
        QTest::newRow("edit, text") << int(TDivrinSet::emEdit) << "Divrin_Edit" << "记录已被修改" << kCaption;
        QTest::newRow("edit, no text") << int(TDivrinSet::emEdit) << "Divrin_Edit" << "" << "";
        QTest::newRow("verify, text") << int(TDivrinSet::emVerify) << "Divrin_Verify" << "不能复核自己的修改"
                                      << "复核";
        // A refusal without a text keeps the dialog open too: it is no success.
        QTest::newRow("verify, no text") << int(TDivrinSet::emVerify) << "Divrin_Verify" << "" << "";
    }

    void refusals()
    {
        QFETCH(int, mode);
        QFETCH(QString, method);
        QFETCH(QString, error);
        QFETCH(QString, caption);
        Env env;
        // One fixture serves both edit and verify, since it has a committed and a pending version.
        // The add rows do not open it and enter another ztbh and security.
        const qint64 bh = env.addSetting(Env::Version{1, 4, 1, 1, {}}, Env::Version{1, 4, 0, 0, {}});
        env.login(mode == TDivrinSet::emVerify ? 2 : 1);
        // The method under test is answered with result -1 and the row's text; other methods are
        // not affected.
        env.transport().faults.insert(method, zkfa::CallReply{-1, error, {}});
        bool stayedOpen = false;
        env.hook().script = [&](TDivrinSet &editor) {
            if (mode == TDivrinSet::emAdd) {
                editor.cbbZtbh->SetValue(QStringLiteral("2"));
                chooseSecurity(editor, QStringLiteral("LC0003"));
            }
            QTest::mouseClick(editor.BBtnOK, Qt::LeftButton);
            // Noted before the click on Cancel, which closes the dialog. It starts as false, so a
            // script that never ran fails the test too.
            stayedOpen = editor.isVisible() && editor.ModalResult() == ui::mrNone;
            QTest::mouseClick(editor.BBtnCancel, Qt::LeftButton);
        };
        bool result = true;
        if (mode == TDivrinSet::emAdd)
            result = ShowEditorAdd();
        else if (mode == TDivrinSet::emEdit)
            result = ShowEditorEdit(data::Variant(bh), false);
        else
            result = ShowEditorVerify(data::Variant(bh));
        QVERIFY(stayedOpen);
        QVERIFY(!result);
        // A refused call is still recorded, and exactly one shows that the editor did not send it
        // again.
        QCOMPARE(env.transport().callsOf(method).size(), 1);
        if (caption.isEmpty()) {
            QVERIFY(env.hook().boxes.isEmpty());
        } else {
            QCOMPARE(env.hook().boxes.size(), 1);
            QCOMPARE(env.hook().boxes[0].text, error);
            QCOMPARE(env.hook().boxes[0].caption, caption);
            QCOMPARE(env.hook().boxes[0].flags, 48);
        }
    }

    // Part of a code is typed but the Down key that would take a match is left out. The editor
    // must notice this itself: it shows its own message, sends no Divrin_Add and stays open.
    void okWithoutASecurityAsksForOne()
    {
        Env env;
        env.login(1);
        env.hook().script = [&](TDivrinSet &editor) {
            editor.cbbZtbh->SetValue(QStringLiteral("1"));
            editor.cbbZqdm->setFocus();
            QTest::keyClicks(editor.cbbZqdm, QStringLiteral("0005"));   // typed, nothing chosen
            QTest::mouseClick(editor.BBtnOK, Qt::LeftButton);
            QVERIFY(editor.isVisible());
            QTest::mouseClick(editor.BBtnCancel, Qt::LeftButton);
        };
        QVERIFY(!ShowEditorAdd());
        QVERIFY(env.transport().callsOf(QStringLiteral("Divrin_Add")).isEmpty());
        QCOMPARE(env.hook().boxes.size(), 1);
        QCOMPARE(env.hook().boxes[0].text, QStringLiteral("请选择正确的证券代码"));
        QCOMPARE(env.hook().boxes[0].caption, QStringLiteral("提示"));
        QCOMPARE(env.hook().boxes[0].flags, 48);
    }

    void attributeValuesCannotAddAttributes()
    {
        Env env;
        env.login(2);
        // Written unescaped, this key would end the bh value after 7 and add an attribute
        // Verify="0" of its own.
        const QString key = QStringLiteral("7\" Verify=\"0");
        env.hook().script = [&](TDivrinSet &editor) {
            QCOMPARE(editor.Bh(), key);
            // The submit methods are called directly, so both texts can be produced in one dialog
            // whatever its mode.
            editor.SubmitVerify();
            // The value has to be in the list before SetValue can select it.
            editor.cbbZqdm->AddItemValue(QStringLiteral("x"), QStringLiteral("1<2"));
            editor.cbbZqdm->SetValue(QStringLiteral("1<2"));
            editor.SubmitEdit();
            QTest::mouseClick(editor.BBtnCancel, Qt::LeftButton);
        };
        QVERIFY(!ShowEditorVerify(data::Variant(key)));
        const auto verifies = env.transport().callsOf(QStringLiteral("Divrin_Verify"));
        QCOMPARE(verifies.size(), 1);
        // Both quotes become &quot;, and bbh is empty because no setting has this key. Parsing the
        // text back must give exactly two attributes, with the key whole.
        QCOMPARE(verifies[0].parameters, QStringLiteral("<Param bh=\"7&quot; Verify=&quot;0\" bbh=\"\"/>"));
        QCOMPARE(editortest::attributesOf(verifies[0].parameters), (QStringList{"bh=" + key, "bbh="}));
        const auto edits = env.transport().callsOf(QStringLiteral("Divrin_Edit"));
        QCOMPARE(edits.size(), 1);
        // Index 3 is zqnm, after Verify, bh and ztbh.
        QCOMPARE(editortest::attributesOf(edits[0].parameters).at(3), QStringLiteral("zqnm=1<2"));
    }
};

// Supplies main for this test program. The moc file is included below because the Q_OBJECT class
// is declared in this source file and not in a header.
QTEST_MAIN(TstEditorSaving)
#include "tst_editor_saving.moc"
