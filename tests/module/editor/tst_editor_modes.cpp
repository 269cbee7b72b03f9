// The editor's four modes, its field rules and the security look-ups, opened through the
// entry routines against the demo data.

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "data/formatsettings.h"
#include "editor/dlgcontrols.h"
#include "editor/zkDivrinSet.h"
#include "editortestenv.h"

using editortest::Env;

namespace {

// Serves as window title in every mode, as the heading in add mode and as the caption of the box
// shown when a record can't be loaded.
const QString kCaption = QStringLiteral("红利转投资频率设置");

// Builds the reply of a failed call: code -1, the given text and an empty last member. The code
// alone marks the failure, so an empty text still makes a failed reply; the "no text" rows rely on
// that.
zkfa::CallReply failure(const QString &error)
{
    return {-1, error, {}};
}

} // namespace

// Each test that opens the editor installs env.hook().script first, because the ShowEditor routine
// returns only once the editor has closed. The script checks the open editor and then clicks
// BBtnCancel, which makes the routine return false. A failing QCOMPARE or QVERIFY inside the
// script leaves just the lambda, not the test function, so the checks after the ShowEditor call
// still run.
class TstEditorModes : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Qt Test calls this once before the other slots, so the program set-up and the date
        // format hold for the whole run. With "yyyy/M/d", month and day carry no leading zero,
        // which is why modes() expects "2024/6/30".
        Env::initProgram();
        // The host program's short date format; the picker shows dates in it.
        data::FormatSettings::setShortDateFormat(QStringLiteral("yyyy/M/d"));
    }

    void modes_data()
    {
        // The mode travels as int, hence the int() casts in the rows: QFETCH must name the same
        // type as the column.
        QTest::addColumn<int>("mode");             // as TDivrinSet::TEditorMode
        QTest::addColumn<int>("user");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("okVisible");
        QTest::addColumn<QString>("okText");
        QTest::addColumn<QString>("cancelText");
        // One character a field, "1" for read-only, in the order 选择账套, 证券代码, 证券类别, 交易市场, 是否转投,
        // 转投模式, 转投日期. So "0011011" locks category and market (positions 2 and 3, counted from 0)
        // and reinvestment mode and date (5 and 6).
        QTest::addColumn<QString>("readOnly");     // the seven fields in order
        // Attributes expected after "bh=..." in the single Divrin_Item call. An empty list means
        // that no such call may be made, as in add mode, which has no record to load.
        QTest::addColumn<QStringList>("itemAttributes");
        // Holds an object name. Where all seven fields are read-only, the focus starts on a footer
        // button: on BBtnCancel in view mode, where OK is hidden, and on BBtnOK in verify mode.
        QTest::addColumn<QString>("focused");      // where the keyboard starts
        // Construction leaves 转投模式 and 转投日期 read-only (是否转投 starts at "否"); editing a
        // setting on a date makes both editable, as the field rules would for those values.
        QTest::newRow("add") << int(TDivrinSet::emAdd) << 1 << kCaption << true << "确定" << "取消"
                             << "0011011" << QStringList() << "cbbZtbh";
        QTest::newRow("edit") << int(TDivrinSet::emEdit) << 1 << "编辑" << true << "确定" << "取消"
                              << "0011000" << QStringList{"Verify=1", "Action=Edit"} << "cbbZtbh";
        QTest::newRow("view") << int(TDivrinSet::emView) << 1 << "查看" << false << "确定" << "关闭"
                              << "1111111" << QStringList{"Verify=1", "Action=View"} << "BBtnCancel";
        // Verifying loads its record with Action=View, exactly as viewing does, so the call can't
        // tell the two modes apart. The heading, the OK button and the starting focus do.
        QTest::newRow("verify") << int(TDivrinSet::emVerify) << 2 << "复核" << true << "复核" << "取消"
                                << "1111111" << QStringList{"Verify=1", "Action=View"} << "BBtnOK";
    }

    void modes()
    {
        QFETCH(int, mode);
        QFETCH(int, user);
        QFETCH(QString, title);
        QFETCH(bool, okVisible);
        QFETCH(QString, okText);
        QFETCH(QString, cancelText);
        QFETCH(QString, readOnly);
        QFETCH(QStringList, itemAttributes);
        QFETCH(QString, focused);

        Env env;
        const QDate date(2024, 6, 30);
        // These values come back in the editor's fields: 2 as 选择账套, 3 through Env::zqnmOf(3) as
        // the security, 1 as 是否转投, 2 as 转投模式, and the date. The setting is stored for the add row
        // too, where the fields must still start with their defaults.
        const qint64 bh = env.addSetting(Env::Version{2, 3, 1, 2, date});
        env.login(user);
        // Set as the script's first action, so that the check after closing proves the editor was
        // opened. Without it, a script that was never run would pass unnoticed.
        bool seen = false;
        env.hook().script = [&](TDivrinSet &editor) {
            seen = true;
            QCOMPARE(editor.windowTitle(), kCaption);
            QCOMPARE(editor.size(), QSize(369, 321));
            QCOMPARE(editor.Mode(), mode);
            QCOMPARE(editor.LabelTitle->text(), title);
            QCOMPARE(editor.BBtnOK->isVisible(), okVisible);
            QCOMPARE(editor.BBtnOK->text(), okText);
            QCOMPARE(editor.BBtnCancel->text(), cancelText);
            // Holds without a case split because 证券类别 is read-only in all four rows: the third
            // flag is "1" in each.
            QCOMPARE(editor::fieldColor(editor.cbbZqlb), TBaseDialogForm::ReadOnlyColor);
            QCOMPARE(editortest::readOnlyFlags(editor), readOnly);
            QVERIFY(!editor.VerifyPanel->isVisible());
            editor.activateWindow();
            // Focus arrives only when the window has become active, which takes some turns of the
            // event loop. QTRY_VERIFY keeps the loop running meanwhile; reading objectName() at
            // once could go through a null pointer.
            QTRY_VERIFY(QApplication::focusWidget());
            QCOMPARE(QApplication::focusWidget()->objectName(), focused);
            if (mode == TDivrinSet::emAdd) {
                QCOMPARE(editor.cbbZtbh->Value(), QString());
                // An ItemIndex of -1 means nothing is chosen. Account, security, mode and date
                // start blank, while category, market and 是否转投 start with a value.
                QCOMPARE(editor.cbbZqdm->ItemIndex(), -1);
                QCOMPARE(editor.cbbZqlb->ItemIndex(), 0);
                QCOMPARE(editor.cbbJysc->Value(), QStringLiteral("3"));
                QCOMPARE(editor.cbbSfzt->Value(), QStringLiteral("0"));
                QCOMPARE(editor.cbbZtms->ItemIndex(), -1);
                QVERIFY(editor.dtpZtrq->GetValue().isNull());
            } else {
                QCOMPARE(editor.Bh(), QString::number(bh));
                QCOMPARE(editor.cbbZtbh->Value(), QStringLiteral("2"));
                // The list's value is the zqnm key, the same one Divrin_FillZqxx is asked with.
                // The user sees the code and name instead, checked on the next line.
                QCOMPARE(editor.cbbZqdm->Value(), QString::number(Env::zqnmOf(3)));
                QCOMPARE(editor.cbbZqdm->currentText(), QStringLiteral("000397  汇添富全额宝"));
                QCOMPARE(editor.cbbZqlb->Value(), QStringLiteral("4"));
                QCOMPARE(editor.cbbSfzt->Value(), QStringLiteral("1"));
                QCOMPARE(editor.cbbZtms->Value(), QStringLiteral("2"));
                // The picker has two forms of one date: GetValue() gives the eight digits
                // "20240630", text() follows the short date format set in initTestCase().
                QCOMPARE(editor.dtpZtrq->GetValue(), data::Variant(QStringLiteral("20240630")));
                QCOMPARE(editor.dtpZtrq->text(), QStringLiteral("2024/6/30"));
            }
            // Cancel (or 关闭) ends every mode without a change.
            QTest::mouseClick(editor.BBtnCancel, Qt::LeftButton);
        };
        // Starts as true, so the later check passes only if the entry routine itself returned
        // false.
        bool result = true;
        switch (mode) {
        case TDivrinSet::emAdd: result = ShowEditorAdd(); break;
        case TDivrinSet::emVerify: result = ShowEditorVerify(data::Variant(bh)); break;
        // Edit and view share one entry routine; its second argument is true for view.
        default: result = ShowEditorEdit(data::Variant(bh), mode == TDivrinSet::emView); break;
        }
        QVERIFY(seen);
        QVERIFY(!result);
        const auto items = env.transport().callsOf(QStringLiteral("Divrin_Item"));
        if (itemAttributes.isEmpty()) {
            QVERIFY(items.isEmpty());
        } else {
            QCOMPARE(items.size(), 1);
            // The record number must come first, then the row's attributes. For view this gives
            // bh=<number>, Verify=1, Action=View.
            QCOMPARE(editortest::attributesOf(items[0].parameters),
                     QStringList{"bh=" + QString::number(bh)} + itemAttributes);
        }
        QVERIFY(env.hook().boxes.isEmpty());
        // A cancelled editor must not have sent any of the three calls that would add, change or
        // verify a setting.
        for (const char *method : {"Divrin_Add", "Divrin_Edit", "Divrin_Verify"})
            QVERIFY(env.transport().callsOf(QString::fromLatin1(method)).isEmpty());
    }

    void layoutAsDesigned()
    {
        Env env;
        env.login(1);
        // "name left,top width caption tab", as shown on screen.
        auto describe = [](const QWidget *w) {
            // Stays empty for panels, lists and the date picker, which then show as "[]". Radio
            // buttons are QAbstractButtons too, so their captions are included.
            QString caption;
            if (auto *label = qobject_cast<const QLabel *>(w))
                caption = label->text();
            else if (auto *button = qobject_cast<const QAbstractButton *>(w))
                caption = button->text();
            // Positions are relative to the parent widget: BBtnOK at 209,8 lies inside PanelFoot,
            // which itself starts at 0,280. A label's width is written as 0 and so takes no part
            // in the comparison.
            return QStringLiteral("%1 %2,%3 %4 [%5] %6")
                .arg(w->objectName())
                .arg(w->x())
                .arg(w->y())
                .arg(qobject_cast<const QLabel *>(w) ? 0 : w->width())
                .arg(caption)
                .arg(TBaseDialogForm::TabOrder(w));
        };
        QStringList shown;
        env.hook().script = [&](TDivrinSet &editor) {
            for (const char *name : {"Panel2", "Label2", "cbbZtbh", "Label3", "cbbZqdm", "lblZQLB", "cbbZqlb",
                                     "lblJYSC", "cbbJysc", "Label1", "cbbSfzt", "Label4", "cbbZtms", "lbl1",
                                     "dtpZtrq", "PanelFoot", "BBtnOK", "BBtnCancel", "VerifyPanel",
                                     "RadioButton1", "RadioButton2"}) {
                const auto *w = editor.findChild<QWidget *>(QLatin1String(name));
                // A control that isn't found still adds an entry, which keeps the two lists in
                // step and avoids describing a null widget.
                shown << (w ? describe(w) : QLatin1String(name) + QStringLiteral(" missing"));
            }
            // Heights are not part of describe(), so these two are checked apart. The first also
            // fixes the footer: Panel2 starts at 48 and is 232 high, which puts PanelFoot at 280.
            QCOMPARE(editor.Panel2->height(), 232);
            QCOMPARE(editor.VerifyPanel->height(), 25);
            QCOMPARE(editor.LabelDesc->text(), QString());
            QTest::mouseClick(editor.BBtnCancel, Qt::LeftButton);
        };
        QVERIFY(!ShowEditorAdd());
        // Must keep the order of the names in the script, since the lists are compared entry by
        // entry. A tab order of -1 does not mean that the keyboard can't get there:
        // enterWalksTheFieldsInTabOrder() reaches both footer buttons, which have -1 here.
        const QStringList designed{
            "Panel2 0,48 369 [] 1",
            "Label2 44,18 0 [选择账套＊] -1",
            "cbbZtbh 109,14 201 [] 0",
            "Label3 44,47 0 [证券代码＊    ] -1",
            "cbbZqdm 109,44 200 [] 1",
            "lblZQLB 44,75 0 [证券类别＊] -1",
            "cbbZqlb 109,73 200 [] 2",
            "lblJYSC 44,105 0 [交易市场＊] -1",
            "cbbJysc 109,102 200 [] 3",
            "Label1 44,135 0 [是否转投＊] -1",
            "cbbSfzt 109,132 200 [] 4",
            "Label4 44,166 0 [转投模式＊] -1",
            "cbbZtms 109,162 200 [] 5",
            "lbl1 44,196 0 [转投日期＊] -1",
            "dtpZtrq 109,192 200 [] 6",
            "PanelFoot 0,280 369 [] 2",
            "BBtnOK 209,8 73 [确定] -1",
            "BBtnCancel 286,8 73 [取消] -1",
            "VerifyPanel -2,8 213 [] -1",
            "RadioButton1 12,5 97 [查看原始数据] -1",
            "RadioButton2 108,5 97 [查看修改数据] -1",
        };
        QCOMPARE(shown, designed);
    }

    void constructionAsksInOrder()
    {
        Env env;
        env.login(1);
        env.hook().script = [&](TDivrinSet &editor) { QTest::mouseClick(editor.BBtnCancel, Qt::LeftButton); };
        QVERIFY(!ShowEditorAdd());
        // The encryption modes are read once a process, whoever asks first: not counted here.
        QStringList asked;
        // Whether Get_SysParam_Encrypt shows up depends on which test ran earlier in the process,
        // so counting it would make the result depend on the order of the tests.
        for (const auto &c : env.transport().calls)
            if (c.method != QLatin1String("Get_SysParam_Encrypt"))
                asked << c.method + QLatin1Char(' ') + c.parameters;
        // Comes before the entries are indexed: a wrong count ends the test here instead of
        // reading past the list's end.
        QCOMPARE(asked.size(), 5);
        QVERIFY2(asked[0].startsWith(QLatin1String("Get_Account_SysParam ")), qPrintable(asked[0]));
        QVERIFY2(asked[0].contains(QLatin1String("FHSZ_HLZTZPLSZSFFH")), qPrintable(asked[0]));
        // These four must match in full and in order. The list of securities is asked for before
        // the details, which are then requested with an empty zqnm because nothing is chosen yet.
        QCOMPARE(asked.mid(1), (QStringList{"Host_Dictionary <Param name=\"交易市场\"/>",
                                            "Host_Dictionary <Param name=\"证券类别\"/>",
                                            "Divrin_FillZqdm <Param />", "Divrin_FillZqxx <Param zqnm=\"\"/>"}));
    }

    void editFollowsTheLoadedValues_data()
    {
        QTest::addColumn<int>("sfzt");
        QTest::addColumn<int>("ztms");
        // The last two read-only flags, 转投模式 then 转投日期. "01" for daily reinvestment leaves the
        // mode editable and locks the date.
        QTest::addColumn<QString>("modeAndDateReadOnly");
        QTest::newRow("no reinvestment") << 0 << 0 << "11";
        QTest::newRow("daily") << 1 << 1 << "01";
        QTest::newRow("on a date") << 1 << 2 << "00";
    }

    void editFollowsTheLoadedValues()
    {
        QFETCH(int, sfzt);
        QFETCH(int, ztms);
        QFETCH(QString, modeAndDateReadOnly);
        Env env;
        // Only mode 2 works with a date; the other rows store a null QDate.
        const qint64 bh = env.addSetting(Env::Version{1, 4, sfzt, ztms, ztms == 2 ? QDate(2024, 6, 30) : QDate()});
        env.login(1);
        env.hook().script = [&](TDivrinSet &editor) {
            QCOMPARE(editortest::readOnlyFlags(editor).mid(5), modeAndDateReadOnly);
            // Nothing was changed by following the values.
            QCOMPARE(editor.cbbSfzt->Value(), QString::number(sfzt));
            // A stored mode of 0 must load as no choice at all, an empty value and not "0".
            QCOMPARE(editor.cbbZtms->Value(), ztms ? QString::number(ztms) : QString());
            QTest::mouseClick(editor.BBtnCancel, Qt::LeftButton);
        };
        QVERIFY(!ShowEditorEdit(data::Variant(bh), false));
    }

    void fieldRulesByKeyboard()
    {
        Env env;
        // Starts without reinvestment, mode or date, so whatever appears in those two fields later
        // comes from the field rules.
        const qint64 bh = env.addSetting(Env::Version{1, 4, 0, 0, {}});
        env.login(1);
        env.hook().script = [&](TDivrinSet &editor) {
            // A setting without reinvestment: switch it on, to a date, off and on again.
            editortest::chooseByKeys(editor.cbbSfzt, QStringLiteral("1"));
            // Switching 是否转投 on picks mode 1 by itself; nobody has touched 转投模式 yet.
            QCOMPARE(editor.cbbZtms->Value(), QStringLiteral("1"));
            QCOMPARE(editor.cbbZtms->currentText(), QStringLiteral("每日转投"));
            QCOMPARE(editortest::readOnlyFlags(editor).mid(5), QStringLiteral("01"));
            QVERIFY(editor.dtpZtrq->IsEmptyShown());

            editortest::chooseByKeys(editor.cbbZtms, QStringLiteral("2"));
            QCOMPARE(editortest::readOnlyFlags(editor).mid(5), QStringLiteral("00"));
            // Choosing mode 2 also fills the date. Which date it is stays open here; the picker
            // must just not be blank.
            QVERIFY(!editor.dtpZtrq->IsEmptyShown());
            QVERIFY(!editor.dtpZtrq->text().isEmpty());
            QVERIFY(TBaseDialogForm::TabStop(editor.dtpZtrq));

            editortest::chooseByKeys(editor.cbbSfzt, QStringLiteral("0"));
            // One change to "否" undoes both dependent fields: the mode loses its choice, the date
            // is blanked, and both become read-only.
            QCOMPARE(editor.cbbZtms->ItemIndex(), -1);
            QCOMPARE(editortest::readOnlyFlags(editor).mid(5), QStringLiteral("11"));
            QVERIFY(editor.dtpZtrq->IsEmptyShown());
            QVERIFY(editor.dtpZtrq->text().isEmpty());
            QCOMPARE(editor::fieldColor(editor.dtpZtrq), TBaseDialogForm::ReadOnlyColor);

            // Back to "是": daily again, the date editable in look only once "按转投日期" is chosen.
            editortest::chooseByKeys(editor.cbbSfzt, QStringLiteral("1"));
            // The earlier choice of mode 2 is not remembered across off and on: the mode is 1
            // again and the date stays blank.
            QCOMPARE(editor.cbbZtms->Value(), QStringLiteral("1"));
            QCOMPARE(editortest::readOnlyFlags(editor).mid(5), QStringLiteral("01"));
            QVERIFY(editor.dtpZtrq->IsEmptyShown());
            QTest::mouseClick(editor.BBtnCancel, Qt::LeftButton);
        };
        QVERIFY(!ShowEditorEdit(data::Variant(bh), false));
    }

    void enterWalksTheFieldsInTabOrder()
    {
        Env env;
        env.login(1);
        QStringList visited;
        env.hook().script = [&](TDivrinSet &editor) {
            // In a new setting 转投模式 and 转投日期 start read-only, and read-only fields are passed
            // over. Choosing "是" and then mode 2 opens both, so that the walk can visit them.
            editortest::chooseByKeys(editor.cbbSfzt, QStringLiteral("1"));
            editortest::chooseByKeys(editor.cbbZtms, QStringLiteral("2"));
            editor.cbbZtbh->setFocus();
            // The focus is noted after each key, so the starting field cbbZtbh is not in the list.
            // Five Enters lead to cbbZqdm, cbbSfzt, cbbZtms, dtpZtrq and BBtnOK; the Tab then
            // leads to BBtnCancel.
            for (int i = 0; i < 6; ++i) {
                // Enter up to the OK button, which would take the sixth Enter itself: Tab there.
                QTest::keyClick(QApplication::focusWidget(), i < 5 ? Qt::Key_Return : Qt::Key_Tab);
                QWidget *now = QApplication::focusWidget();
                // The focus may sit on an inner part of a field, so this climbs the parents until
                // it meets one of the fields or a direct child of the footer. Running out of
                // parents gives "?", which fails the comparison.
                while (now && !editor.FieldControls().contains(now) && now->parentWidget() != editor.PanelFoot)
                    now = now->parentWidget();
                visited << (now ? now->objectName() : QStringLiteral("?"));
            }
            QVERIFY(editor.isVisible());   // Enter never pressed OK
            QTest::mouseClick(editor.BBtnCancel, Qt::LeftButton);
        };
        QVERIFY(!ShowEditorAdd());
        // 类别 and 市场 are read-only and no tab stops; then the footer's buttons.
        QCOMPARE(visited, (QStringList{"cbbZqdm", "cbbSfzt", "cbbZtms", "dtpZtrq", "BBtnOK", "BBtnCancel"}));
    }

    void everySecurityChangeAsksForItsDetails()
    {
        Env env;
        env.login(1);
        env.hook().script = [&](TDivrinSet &editor) {
            // Construction asked once, with no security chosen.
            const auto first = env.transport().callsOf(QStringLiteral("Divrin_FillZqxx"));
            QCOMPARE(first.size(), 1);
            QCOMPARE(first[0].parameters, QStringLiteral("<Param zqnm=\"\"/>"));
            // Drops the calls made during construction, so that those counted below come from the
            // keys alone.
            env.transport().calls.clear();

            editor.cbbZqdm->setFocus();
            QTest::keyClicks(editor.cbbZqdm, QStringLiteral("LC0"));
            QTest::keyClick(editor.cbbZqdm, Qt::Key_Down);
            // Read before the Backspace, which takes the choice away again.
            const QString chosen = editor.cbbZqdm->Value();
            QVERIFY(!chosen.isEmpty());
            QTest::keyClick(editor.cbbZqdm, Qt::Key_Backspace);

            const auto calls = env.transport().callsOf(QStringLiteral("Divrin_FillZqxx"));
            QStringList sent;
            for (const auto &c : calls)
                sent << c.parameters;
            const QString none = QStringLiteral("<Param zqnm=\"\"/>");
            // Five keys, five calls: "L", "C" and "0" each ask with no security because typing
            // alone chooses none, Down asks with the chosen key, and Backspace asks with none
            // again.
            QCOMPARE(sent, (QStringList{none, none, none, "<Param zqnm=\"" + chosen + "\"/>", none}));
            // The chosen product's category stayed: the last answer (no security) had no row.
            QCOMPARE(editor.cbbZqlb->Value(), QStringLiteral("11"));
            QCOMPARE(editor.cbbJysc->Value(), QStringLiteral("3"));
            QTest::mouseClick(editor.BBtnCancel, Qt::LeftButton);
        };
        QVERIFY(!ShowEditorAdd());
    }

    void lookupFailures_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("caption");      // empty: no message
        QTest::addColumn<int>("flags");
        // False when Divrin_FillZqdm is the call that fails, whatever its text: the list then
        // stays empty.
        QTest::addColumn<bool>("listFilled");
        QTest::addColumn<bool>("restRan");         // security fill, read-only look, field rules
        QTest::newRow("security list, text") << "Divrin_FillZqdm" << "列表不可用" << "证券代码填充" << 48
                                             << false << false;
        // The same failure without a text raises no message and does not stop construction: the
        // list is empty, yet the remaining steps run. With a text, the row above, they are
        // skipped.
        QTest::newRow("security list, no text") << "Divrin_FillZqdm" << "" << "" << 0 << false << true;
        // A failing details call never holds up the rest; its text decides only whether a message
        // appears.
        QTest::newRow("security details, text") << "Divrin_FillZqxx" << "详情不可用" << "证券信息填充" << 48
                                                << true << true;
        QTest::newRow("security details, no text") << "Divrin_FillZqxx" << "" << "" << 0 << true << true;
    }

    void lookupFailures()
    {
        QFETCH(QString, method);
        QFETCH(QString, error);
        QFETCH(QString, caption);
        QFETCH(int, flags);
        QFETCH(bool, listFilled);
        QFETCH(bool, restRan);
        Env env;
        env.login(1);
        // Must be in place before the editor opens, because both look-ups run while it is being
        // constructed.
        env.transport().faults.insert(method, failure(error));
        env.hook().script = [&](TDivrinSet &editor) {
            QCOMPARE(editor.cbbZqdm->count() > 0, listFilled);
            // The transport records a call even when its answer is a fault, so the rows in which
            // Divrin_FillZqxx fails count one call as well.
            QCOMPARE(env.transport().callsOf(QStringLiteral("Divrin_FillZqxx")).size(), restRan ? 1 : 0);
            // "0011011" is the usual look of a new setting. "0000000" shows that construction
            // stopped before any field was made read-only.
            QCOMPARE(editortest::readOnlyFlags(editor), restRan ? QStringLiteral("0011011") : QStringLiteral("0000000"));
            // 是否转投 "否" chooses no 转投模式 only when the field rules ran.
            QCOMPARE(editor.cbbZtms->ItemIndex(), restRan ? -1 : 0);
            // The market's starting value depends on neither look-up, so it is the same in all
            // four rows.
            QCOMPARE(editor.cbbJysc->Value(), QStringLiteral("3"));
            QTest::mouseClick(editor.BBtnCancel, Qt::LeftButton);
        };
        QVERIFY(!ShowEditorAdd());
        if (caption.isEmpty()) {
            QVERIFY(env.hook().boxes.isEmpty());
        } else {
            QCOMPARE(env.hook().boxes.size(), 1);
            QCOMPARE(env.hook().boxes[0].text, error);
            QCOMPARE(env.hook().boxes[0].caption, caption);
            QCOMPARE(env.hook().boxes[0].flags, flags);
        }
    }

    void recordThatCannotBeLoaded_data()
    {
        QTest::addColumn<QString>("error");
        QTest::newRow("with text") << "记录不存在";
        // Unlike the look-ups, a failed load is reported even without a text: the box then appears
        // with an empty message.
        QTest::newRow("without text") << "";
    }

    void recordThatCannotBeLoaded()
    {
        QFETCH(QString, error);
        Env env;
        env.login(1);
        env.transport().faults.insert(QStringLiteral("Divrin_Item"), failure(error));
        env.hook().script = [&](TDivrinSet &editor) {
            // Opened unloaded, without the settings of view mode.
            QCOMPARE(editor.LabelTitle->text(), kCaption);
            QVERIFY(editor.BBtnOK->isVisible());
            QCOMPARE(editor.BBtnCancel->text(), QStringLiteral("取消"));
            // These are the flags that construction leaves, as in add mode, and not the "1111111"
            // of view mode.
            QCOMPARE(editortest::readOnlyFlags(editor), QStringLiteral("0011011"));
            QTest::mouseClick(editor.BBtnCancel, Qt::LeftButton);
        };
        // No setting is stored in this test; the fault answers Divrin_Item for whatever number is
        // passed. The true asks for view mode, which the failed load keeps from taking effect.
        QVERIFY(!ShowEditorEdit(data::Variant(5), true));
        QCOMPARE(env.hook().boxes.size(), 1);
        QCOMPARE(env.hook().boxes[0].text, error);
        QCOMPARE(env.hook().boxes[0].caption, kCaption);
        QCOMPARE(env.hook().boxes[0].flags, 16);
    }

    void missingFieldIsReportedAndSkipped()
    {
        Env env;
        // Loads 3 as the account and 1 as 是否转投. ShowRecord() must later replace the 3 with 5 and
        // leave the 1 alone.
        const qint64 bh = env.addSetting(Env::Version{3, 2, 1, 1, {}});
        env.login(1);
        env.hook().script = [&](TDivrinSet &editor) {
            // A record that has l_ztbh but lacks l_sfzt, one of the two fields asked for below.
            auto rs = std::make_shared<data::Recordset>(std::vector<data::FieldDef>{
                {QStringLiteral("l_ztbh"), data::FieldType::Integer}});
            rs->appendRow({data::Variant(5)});
            rs->moveFirst();
            // Controls and field names are paired by position: cbbZtbh takes l_ztbh, cbbSfzt takes
            // l_sfzt. The two lists must therefore have the same order.
            editor.ShowRecord(*rs, {editor.cbbZtbh, editor.cbbSfzt}, {"l_ztbh", "l_sfzt"});
            QCOMPARE(editor.cbbZtbh->Value(), QStringLiteral("5"));
            QCOMPARE(editor.cbbSfzt->Value(), QStringLiteral("1"));   // kept
            QTest::mouseClick(editor.BBtnCancel, Qt::LeftButton);
        };
        QVERIFY(!ShowEditorEdit(data::Variant(bh), false));
        // One missing field gives one message, which names it; the field that was found is still
        // shown.
        QCOMPARE(env.hook().boxes.size(), 1);
        QCOMPARE(env.hook().boxes[0].text, QStringLiteral("未找到字段『l_sfzt』"));
        QCOMPARE(env.hook().boxes[0].caption, QStringLiteral("错误"));
        QCOMPARE(env.hook().boxes[0].flags, 16);
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TstEditorModes)
#include "tst_editor_modes.moc"
