// The review view: a pending modification shown beside the values before it, with red marks
// on what changed and the two radio buttons; and the screenshots of the editor for docs/.

#include <QCalendarWidget>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTest>

#include "data/formatsettings.h"
#include "editor/dlgcontrols.h"
#include "editor/zkDivrinSet.h"
#include "editortestenv.h"
#include "support/testfolders.h"
#include "ui/fonts.h"

using editortest::Env;

// The data tables below use these types as columns, and QTest keeps a table cell by its metatype.
// The declarations stand outside the anonymous namespace because the macro specializes a template
// that lives in the global one.
Q_DECLARE_METATYPE(Env::Version)
Q_DECLARE_METATYPE(data::Variant)
Q_DECLARE_METATYPE(QList<QRect>)

namespace {

using Version = Env::Version;

// Object names of the marked widgets, in the fixed order of the list below: each control, then its
// label. The expected lists are compared as QStringList, where order counts, so a row must say
// "dtpZtrq", "lbl1" and not the reverse.
QStringList redWidgets(const TDivrinSet &editor)
{
    QStringList red;
    const QList<QWidget *> all{editor.cbbZtbh, editor.Label2, editor.cbbZqdm, editor.Label3,
                               editor.cbbZqlb, editor.lblZQLB, editor.cbbJysc, editor.lblJYSC,
                               editor.cbbSfzt, editor.Label1, editor.cbbZtms, editor.Label4,
                               editor.dtpZtrq, editor.lbl1};
    for (QWidget *w : all)
        if (editortest::markedRed(w))
            red << w->objectName();
    return red;
}

// The four values a Version can change in these tests, joined by bars, such as 1|1|2|20241231. The
// text lambda in marksWhatChanged() builds the same form from a Version; change both together. The
// security is left out.
QString shown(const TDivrinSet &editor)
{
    return editor.cbbZtbh->Value() + QLatin1Char('|') + editor.cbbSfzt->Value() + QLatin1Char('|')
        + editor.cbbZtms->Value() + QLatin1Char('|') + editor.dtpZtrq->GetValue().toString();
}

// Maps a mode of the table to the entry function a caller would use. ShowEditorEdit serves both
// remaining modes: its second argument is true for emView and false for emEdit.
void open(int mode, qint64 bh)
{
    if (mode == TDivrinSet::emVerify)
        ShowEditorVerify(data::Variant(bh));
    else
        ShowEditorEdit(data::Variant(bh), mode == TDivrinSet::emView);
}

} // namespace

// QTest runs the private slots as tests and feeds a slot from the one with the same name plus
// _data. Tests that need settings add them to their Env before logging in, and put their checks in
// env.hook().script, which receives the open editor.
class TstEditorReview : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { Env::initProgram(); }

    void marksWhatChanged_data()
    {
        // "before" is the committed version and "after" the pending one. The rows spread over the
        // verify, edit and view modes, since the review view has to appear in all three.
        QTest::addColumn<int>("mode");
        QTest::addColumn<Version>("before");
        QTest::addColumn<Version>("after");
        QTest::addColumn<QStringList>("red");
        const QDate d1(2024, 6, 30), d2(2024, 12, 31);
        QTest::newRow("date only") << int(TDivrinSet::emVerify) << Version{1, 4, 1, 2, d1}
                                   << Version{1, 4, 1, 2, d2} << QStringList{"dtpZtrq", "lbl1"};
        // Three fields differ here: sfzt goes from 0 to 1, ztms from empty to 2, and the date from
        // none to d2. So three controls and their three labels are expected.
        QTest::newRow("reinvest, on a date") << int(TDivrinSet::emEdit) << Version{1, 4, 0, 0, {}}
                                             << Version{1, 4, 1, 2, d2}
                                             << QStringList{"cbbSfzt", "Label1", "cbbZtms", "Label4",
                                                            "dtpZtrq", "lbl1"};
        // Neither version has a date, so the picker and its label stay unmarked although sfzt and
        // ztms both change.
        QTest::newRow("reinvest, daily") << int(TDivrinSet::emView) << Version{1, 4, 0, 0, {}}
                                         << Version{1, 4, 1, 1, {}}
                                         << QStringList{"cbbSfzt", "Label1", "cbbZtms", "Label4"};
        QTest::newRow("account book") << int(TDivrinSet::emVerify) << Version{1, 4, 1, 1, {}}
                                      << Version{3, 4, 1, 1, {}} << QStringList{"cbbZtbh", "Label2"};
    }

    // Opens a setting with a pending change and walks through after, before and after again,
    // comparing values and marks at every stop. The marks belong to the difference between the
    // versions, not to the view chosen, so the same list is expected three times.
    void marksWhatChanged()
    {
        QFETCH(int, mode);
        QFETCH(Version, before);
        QFETCH(Version, after);
        QFETCH(QStringList, red);
        Env env;
        const qint64 bh = env.addSetting(before, after);
        env.login(mode == TDivrinSet::emVerify ? 2 : 1);
        // The counterpart of shown(): a ztms of 0 and an invalid date become empty text, as the
        // editor shows them. Version{1, 4, 0, 0, {}} gives "1|0||".
        auto text = [](const Version &v) {
            return QString::number(v.ztbh) + QLatin1Char('|') + QString::number(v.sfzt) + QLatin1Char('|')
                + (v.ztms ? QString::number(v.ztms) : QString()) + QLatin1Char('|')
                + (v.date.isValid() ? v.date.toString(QStringLiteral("yyyyMMdd")) : QString());
        };
        // Guards against a script that never ran: without this flag the test would pass if no
        // editor had opened, because the checks sit inside the lambda.
        bool seen = false;
        env.hook().script = [&](TDivrinSet &editor) {
            seen = true;
            QVERIFY(editor.VerifyPanel->isVisible());
            QVERIFY(editor.OrigData());
            // The editor opens on the modified values, so the first comparison is with "after"
            // before any click.
            QVERIFY(editor.RadioButton2->isChecked());
            QCOMPARE(editor.RadioButton1->text(), QStringLiteral("查看原始数据"));
            QCOMPARE(editor.RadioButton2->text(), QStringLiteral("查看修改数据"));
            QCOMPARE(shown(editor), text(after));
            QCOMPARE(redWidgets(editor), red);

            // Before and back: the values follow, the marks stay.
            QTest::mouseClick(editor.RadioButton1, Qt::LeftButton);
            QVERIFY(editor.RadioButton1->isChecked());
            QCOMPARE(shown(editor), text(before));
            QCOMPARE(redWidgets(editor), red);
            QTest::mouseClick(editor.RadioButton2, Qt::LeftButton);
            QCOMPARE(shown(editor), text(after));
            QCOMPARE(redWidgets(editor), red);
            QTest::mouseClick(editor.BBtnCancel, Qt::LeftButton);
        };
        open(mode, bh);
        QVERIFY(seen);
        QVERIFY(env.hook().boxes.isEmpty());
    }

    void noReviewView_data()
    {
        // The committed version has sfzt 0 and the pending one 1, so shownSfzt tells which of them
        // the editor loaded. itemAttributes lists what Divrin_Item must receive after bh.
        QTest::addColumn<int>("pendingKind");
        QTest::addColumn<bool>("review");
        QTest::addColumn<QString>("shownSfzt");
        QTest::addColumn<QStringList>("itemAttributes");
        // Committed: no reinvestment; pending: reinvestment.
        QTest::newRow("pending addition") << 1 << true << "1" << QStringList{"Verify=1", "Action=View"};
        // For a deletion the committed values are shown: sfzt is 0 although the pending version
        // passed to addSetting() holds 1. The addition above shows the pending 1.
        QTest::newRow("pending deletion") << 3 << true << "0" << QStringList{"Verify=1", "Action=View"};
        // With review off the pending version is ignored, and the request carries Verify=0 with no
        // Action attribute.
        QTest::newRow("review off") << 2 << false << "0" << QStringList{"Verify=0"};
    }

    // Cases in which there are no two versions to compare: the panel stays hidden, OrigData() is
    // empty, and nothing is marked, even though both versions are in the store and differ.
    void noReviewView()
    {
        QFETCH(int, pendingKind);
        QFETCH(bool, review);
        QFETCH(QString, shownSfzt);
        QFETCH(QStringList, itemAttributes);
        Env env;
        if (!review)
            env.setReview(false);
        const qint64 bh = env.addSetting(Version{1, 4, 0, 0, {}}, Version{1, 4, 1, 1, {}}, pendingKind);
        env.login(2);
        bool seen = false;
        env.hook().script = [&](TDivrinSet &editor) {
            seen = true;
            QVERIFY(!editor.VerifyPanel->isVisible());
            QVERIFY(!editor.OrigData());
            QCOMPARE(editor.cbbSfzt->Value(), shownSfzt);
            QCOMPARE(redWidgets(editor), QStringList());
            QTest::mouseClick(editor.BBtnCancel, Qt::LeftButton);
        };
        ShowEditorVerify(data::Variant(bh));
        QVERIFY(seen);
        // One request is expected for the whole life of the dialog; a second load of the record
        // would fail here.
        const auto items = env.transport().callsOf(QStringLiteral("Divrin_Item"));
        QCOMPARE(items.size(), 1);
        QCOMPARE(editortest::attributesOf(items[0].parameters),
                 QStringList{"bh=" + QString::number(bh)} + itemAttributes);
    }

    // OK sends what the controls show at that moment. The pending version has sfzt 0, but after
    // the click on RadioButton1 the request carries sfzt 1, ztms 2 and 20240630 from the committed
    // one.
    void okOnTheBeforeViewSendsTheBeforeValues()
    {
        Env env;
        const qint64 bh = env.addSetting(Version{1, 4, 1, 2, QDate(2024, 6, 30)}, Version{1, 4, 0, 0, {}});
        env.login(1);
        env.hook().script = [&](TDivrinSet &editor) {
            QTest::mouseClick(editor.RadioButton1, Qt::LeftButton);
            QTest::mouseClick(editor.BBtnOK, Qt::LeftButton);
        };
        QVERIFY(ShowEditorEdit(data::Variant(bh), false));
        const auto edits = env.transport().callsOf(QStringLiteral("Divrin_Edit"));
        QCOMPARE(edits.size(), 1);
        QCOMPARE(edits[0].parameters,
                 QStringLiteral("<Param Verify=\"1\" bh=\"%1\" ztbh=\"1\" zqnm=\"%2\" sfzt=\"1\" ztms=\"2\" ztrq=\"20240630\" />")
                     .arg(bh)
                     .arg(Env::zqnmOf(4)));
    }

    // The other control kinds that ShowRecord and MarkChanges know, each in a row with two
    // labels on its left: the nearer label is its caption.
    void recordIntoEachControlKind_data()
    {
        // shownValue goes through ShowRecord() into the control, then comparedValue goes to
        // MarkChanges(); red says whether control and caption must be marked afterwards.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<data::Variant>("shownValue");
        QTest::addColumn<data::Variant>("comparedValue");
        QTest::addColumn<bool>("red");
        const data::Variant d1 = data::Variant::fromDate(QDate(2024, 6, 30));
        const data::Variant d2 = data::Variant::fromDate(QDate(2024, 12, 31));
        const data::Variant null = data::Variant::null();
        QTest::newRow("edit, same") << "edit" << data::Variant("abc") << data::Variant("abc") << false;
        QTest::newRow("edit, case differs") << "edit" << data::Variant("abc") << data::Variant("ABC") << true;
        // The decimal 150 with scale 2 is 1.50, which must equal the double 1.5: the comparison is
        // by number, not by type or text.
        QTest::newRow("currency, same") << "currency" << data::Variant::decimal(150, 2) << data::Variant(1.5) << false;
        QTest::newRow("currency, other") << "currency" << data::Variant(1.5) << data::Variant(1.25) << true;
        // A text value counts as 0 for a currency control. The control shows 0, so comparing it
        // with the text "7" finds no difference.
        QTest::newRow("currency, text is 0") << "currency" << data::Variant(0) << data::Variant("7") << false;
        // For a picker with a check box, null is a state of its own: a date against null is a
        // change, null against null is none.
        QTest::newRow("checked picker, null") << "checkpicker" << d1 << null << true;
        QTest::newRow("checked picker, same") << "checkpicker" << d1 << d1 << false;
        QTest::newRow("unchecked picker, null") << "checkpicker" << null << null << false;
        QTest::newRow("picker, other date") << "picker" << d1 << d2 << true;
        // A calendar has no way to show an empty date, and a null on the compared side leaves it
        // unmarked. The host picker in the last row differs: there, null against a date is a
        // change.
        QTest::newRow("calendar, null") << "calendar" << d1 << null << false;
        QTest::newRow("calendar, other date") << "calendar" << d1 << d2 << true;
        QTest::newRow("month calendar, zero date") << "month" << d1 << null << false;
        QTest::newRow("month calendar, same") << "month" << d1 << d1 << false;
        QTest::newRow("month calendar, other") << "month" << d1 << d2 << true;
        // The date and the text 20240630 are the same day to this control, so a difference in type
        // alone does not mark it.
        QTest::newRow("host picker, same") << "hostpicker" << d1 << data::Variant("20240630") << false;
        QTest::newRow("host picker, emptied") << "hostpicker" << d1 << null << true;
    }

    // Runs ShowRecord() and MarkChanges() on a control outside the editor. Both take lists of
    // controls and field names, so the editor is never opened and its own widgets play no part.
    void recordIntoEachControlKind()
    {
        QFETCH(QString, kind);
        QFETCH(data::Variant, shownValue);
        QFETCH(data::Variant, comparedValue);
        QFETCH(bool, red);
        Env env;
        env.login(1);
        // Declared after env and therefore destroyed before it, so the editor never outlives the
        // environment it was made in.
        TDivrinSet editor;
        QWidget row;
        // Three labels around a control at x 100, y 0 to 19. "far" and "caption" share its row at
        // left edges 0 and 50, so "caption" is the nearer. "below" has the greater left edge, 60,
        // but starts at y 40, off the row.
        auto *far = new QLabel(QStringLiteral("far"), &row);
        far->setGeometry(0, 2, 40, 14);
        auto *caption = new QLabel(QStringLiteral("caption"), &row);
        caption->setGeometry(50, 2, 40, 14);
        auto *below = new QLabel(QStringLiteral("below"), &row);
        below->setGeometry(60, 40, 40, 14);
        QWidget *control = nullptr;
        // Stays null for the other kinds, the host picker included, so the checks on check box,
        // format and handler further down run for TDateTimePicker alone.
        TDateTimePicker *standardPicker = nullptr;
        if (kind == QLatin1String("edit"))
            control = new QLineEdit(&row);
        else if (kind == QLatin1String("currency"))
            control = new QDoubleSpinBox(&row);
        else if (kind == QLatin1String("checkpicker") || kind == QLatin1String("picker")) {
            control = standardPicker = new TDateTimePicker(&row);
            standardPicker->SetShowCheckbox(kind == QLatin1String("checkpicker"));
        } else if (kind == QLatin1String("calendar"))
            control = new QCalendarWidget(&row);
        else if (kind == QLatin1String("month"))
            control = new TzkfMonthCalendar(&row);
        else
            control = new TzkfDateTimePicker(&row);
        control->setGeometry(100, 0, 120, 20);

        // A record with one field "v" and one row, already positioned on that row. Text values get
        // a Text field, all others, null among them, a Variant field. The record lives until the
        // end of the statement that uses it.
        auto recordOf = [](const data::Variant &value) {
            auto rs = std::make_unique<data::Recordset>(std::vector<data::FieldDef>{
                {QStringLiteral("v"), value.type() == data::VarType::Text ? data::FieldType::Text
                                                                          : data::FieldType::Variant}});
            rs->appendRow({value});
            rs->moveFirst();
            return rs;
        };
        editor.ShowRecord(*recordOf(shownValue), {control}, {QStringLiteral("v")});
        if (standardPicker) {
            // Checked needs both a check box and a value: the plain picker with d1 reports false.
            // A null value sets the format to a lone quote, any other value leaves it empty.
            QCOMPARE(standardPicker->Checked(), standardPicker->ShowCheckbox() && !shownValue.isNull());
            QCOMPARE(standardPicker->Format(), shownValue.isNull() ? QStringLiteral("'") : QString());
            QVERIFY(standardPicker->HasChangeHandler());
        }
        editor.MarkChanges(*recordOf(comparedValue), {control}, {QStringLiteral("v")});
        QCOMPARE(editortest::markedRed(control), red);
        QCOMPARE(editortest::markedRed(caption), red);
        QVERIFY(!editortest::markedRed(far));
        QVERIFY(!editortest::markedRed(below));
        QVERIFY(env.hook().boxes.isEmpty());
    }

    // The caption of a changed control: left of it, its vertical extent meeting the control's
    // (which spans 40 to 59 here), the greatest left edge, the first found on a tie.
    void captionLabelSearch_data()
    {
        QTest::addColumn<QList<QRect>>("labels");
        QTest::addColumn<int>("caption");           // index into labels, -1 for none
        // Rectangles are x, y, width, height. Both labels lie on the row, and left edge 50 beats
        // 10, so index 1 is the caption.
        QTest::newRow("nearest wins") << QList<QRect>{{10, 45, 30, 12}, {50, 45, 30, 12}} << 1;
        QTest::newRow("equal left edges: the first") << QList<QRect>{{50, 42, 30, 12}, {50, 48, 30, 12}} << 0;
        // The two edges are treated differently. A label from y 28 with height 12 ends at 40, the
        // top of the control, and still counts; one that starts at 60, just past the control's
        // last row 59, does not.
        QTest::newRow("bottom touching the top") << QList<QRect>{{50, 28, 30, 12}} << 0;
        QTest::newRow("top at the bottom edge") << QList<QRect>{{50, 60, 30, 12}} << -1;
        QTest::newRow("at or right of the left edge") << QList<QRect>{{100, 40, 30, 12}, {230, 40, 30, 12}} << -1;
        // The label at x 80 is nearer but starts at y 61, below the control, so the one at x 10
        // wins.
        QTest::newRow("a nearer label off the row") << QList<QRect>{{10, 45, 30, 12}, {80, 61, 15, 12}} << 0;
    }

    // The control holds "a" and the record "b", so the control itself is marked in every row; what
    // varies is which label goes with it.
    void captionLabelSearch()
    {
        QFETCH(QList<QRect>, labels);
        QFETCH(int, caption);
        Env env;
        env.login(1);
        TDivrinSet editor;
        QWidget row;
        auto *edit = new QLineEdit(QStringLiteral("a"), &row);
        edit->setGeometry(100, 40, 120, 20);
        // The labels become children of row in table order, which is what "the first" means in the
        // row with equal left edges.
        QList<QLabel *> made;
        for (const QRect &at : labels) {
            made << new QLabel(QStringLiteral("label"), &row);
            made.last()->setGeometry(at);
        }
        data::Recordset rs(std::vector<data::FieldDef>{{QStringLiteral("v"), data::FieldType::Text}});
        rs.appendRow({data::Variant(QStringLiteral("b"))});
        rs.moveFirst();
        editor.MarkChanges(rs, {edit}, {QStringLiteral("v")});
        QVERIFY(editortest::markedRed(edit));
        // An expected caption of -1 matches no index, so then every label must be unmarked. The
        // message names the label that failed.
        for (int i = 0; i < made.size(); ++i)
            QVERIFY2(editortest::markedRed(made[i]) == (i == caption), qPrintable(QString::number(i)));
    }

    // Writes two pictures: a setting without a pending change in the edit view, and one with a
    // pending change in the review view.
    void screenshots()
    {
        Env env;
        const qint64 plain = env.addSetting(Version{2, 3, 1, 2, QDate(2024, 6, 30)});
        const qint64 pending = env.addSetting(Version{1, 4, 0, 0, {}}, Version{1, 4, 1, 2, QDate(2024, 12, 31)});
        // Dates as the host program shows them (the Chinese short date format), not in the
        // test process's C locale.
        const QString processFormat = data::FormatSettings::shortDateFormat();
        data::FormatSettings::setShortDateFormat(QLocale(QLocale::Chinese, QLocale::China).dateFormat(QLocale::ShortFormat));
        // The format is shared by the whole process, and a failed QVERIFY returns early, so a
        // scope guard puts the old one back on every way out.
        const auto restore = qScopeGuard([&] { data::FormatSettings::setShortDateFormat(processFormat); });
        auto shoot = [](TDivrinSet &editor, const QString &name) {
            // Tested before the grab: if the font cannot render the title and the label, the
            // lambda returns here and no picture file is written.
            QVERIFY(ui::fontRenders(editor.font(), editor.windowTitle() + editor.Label3->text()));
            const QImage image = editor.grab().toImage();
            // grab() yields device pixels while size() is in logical ones. At a ratio of 2, a
            // dialog of 400 by 300 must give an image of 800 by 600.
            QCOMPARE(image.size(), editor.size() * editor.devicePixelRatio());
            QVERIFY(image.save(testsupport::screenshotDir() + QLatin1Char('/') + name));
            QTest::mouseClick(editor.BBtnCancel, Qt::LeftButton);
        };
        env.login(1);
        env.hook().script = [&](TDivrinSet &editor) { shoot(editor, QStringLiteral("editor-edit.png")); };
        ShowEditorEdit(data::Variant(plain), false);
        env.login(2);
        env.hook().script = [&](TDivrinSet &editor) {
            QVERIFY(editor.VerifyPanel->isVisible());
            shoot(editor, QStringLiteral("editor-review.png"));
        };
        ShowEditorVerify(data::Variant(pending));
    }
};

// The class is defined in a .cpp, so its moc output has to be included after it in the same file.
QTEST_MAIN(TstEditorReview)
#include "tst_editor_review.moc"
