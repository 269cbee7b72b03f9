// The base dialog on its own, through a small descendant: header icon and layout, Enter and
// the dropped characters by real keys, tab order, and the read-only look.

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QScreen>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "editor/Base_DlgForm.h"
#include "editor/dlgcontrols.h"
#include "ui/fonts.h"

// Lets the type travel through a QtTest data column, as the rows of varToNumber need.
Q_DECLARE_METATYPE(data::Variant)

namespace {

// A dialog with a body panel of fields, as the module's dialogs have.
class TTestDialog : public TBaseDialogForm
{
public:
    // The flag gives the dialog a picture of its own before FormCreate runs, as a form designed
    // with one would have.
    explicit TTestDialog(bool ownPicture = false)
    {
        if (ownPicture)
            ImageTool->setPixmap(QPixmap(8, 8));
        body = new TPanel(this);
        // The body takes what head and foot leave: 280 - 48 - 41 is 191 high at the initial size.
        editor::setAlign(body, editor::Align::Client);
        edit1 = new QLineEdit(body);
        edit1->setGeometry(100, 10, 150, 20);
        edit2 = new QLineEdit(body);
        edit2->setGeometry(100, 40, 150, 20);
        memo = new QPlainTextEdit(body);
        memo->setGeometry(100, 70, 150, 40);
        combo = new TDlgComboBoxValue(body);
        combo->SetStyle(TzkComboBoxValue::csDropDown);
        combo->setGeometry(100, 120, 150, 20);
        group = new QGroupBox(body);
        group->setGeometry(10, 150, 300, 40);
        // A child of the group, not of the body, to show that the base dialog's rules reach nested
        // fields.
        inGroup = new QLineEdit(group);
        inGroup->setGeometry(10, 15, 100, 20);
        bodyButton = new QPushButton(QStringLiteral("..."), body);
        bodyButton->setGeometry(260, 10, 20, 20);
        // Called last, because the base constructor runs before any of these fields exist, and
        // because the picture must already be in place.
        FormCreate();
    }

    void resizeClient(int width, int height) { SetClientSize(width, height); }

    // Not deleted by hand: they belong to their parent widgets and go with the dialog.
    TPanel *body;
    QLineEdit *edit1, *edit2, *inGroup;
    QPlainTextEdit *memo;
    TDlgComboBoxValue *combo;
    QGroupBox *group;
    QPushButton *bodyButton;
};

// Keys reach a field as an operator's would only in an active window. Activation comes back from
// the window system later, so the focus is polled and not checked once.
void showAndFocus(QDialog &dialog, QWidget *field)
{
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    field->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), field);
}

} // namespace

// Each private slot is one test, and a slot ending in _data supplies the rows for the one it is
// named after. Dialogs live on the stack of their test, so focus, colours and modal results do not
// carry over.
class TstEditorBaseDialog : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the other slots, so the substitutions are in place when the first dialog
    // measures its text.
    void initTestCase()
    {
        ui::installFontSubstitutions();
    }

    void headerIconAndLayout()
    {
        TTestDialog dialog;
        QCOMPARE(dialog.size(), QSize(392, 280));
        QCOMPARE(dialog.ImageTool->geometry(), QRect(10, 3, 40, 32));
        const QPixmap icon = dialog.ImageTool->pixmap();
        QCOMPARE(icon.size(), QSize(38, 48));
        QVERIFY(dialog.ImageTool->hasScaledContents());
        // The ground colour of the bitmap is transparent, the tool itself is not.
        const QImage image = icon.toImage();
        // The bitmap is 38 by 48, so this is its bottom left pixel, which belongs to the ground.
        // The next check takes the centre.
        QCOMPARE(image.pixelColor(0, 47).alpha(), 0);
        QVERIFY(image.pixelColor(19, 24).alpha() > 0);

        QCOMPARE(dialog.PanelHead->geometry(), QRect(0, 0, 392, 48));
        // The foot sits on the bottom edge: 280 - 41 is 239.
        QCOMPARE(dialog.PanelFoot->geometry(), QRect(0, 239, 392, 41));
        QCOMPARE(dialog.BBtnOK->geometry(), QRect(217, 8, 73, 25));
        QCOMPARE(dialog.BBtnCancel->geometry(), QRect(297, 8, 73, 25));
        QCOMPARE(dialog.BBtnOK->text(), QStringLiteral("确定"));
        QCOMPARE(dialog.BBtnCancel->text(), QStringLiteral("取消"));
        QVERIFY(dialog.LabelTitle->font().bold());
        QCOMPARE(dialog.LabelTitle->pos(), QPoint(56, 8));
        QCOMPARE(dialog.LabelDesc->pos(), QPoint(80, 28));
        QCOMPARE(dialog.body->geometry(), QRect(0, 48, 392, 191));

        // A picture set beforehand is kept at its 8 by 8 size, and the tool has other bounds than
        // with the built-in icon above.
        TTestDialog designed(true);
        QCOMPARE(designed.ImageTool->pixmap().size(), QSize(8, 8));
        QCOMPARE(designed.ImageTool->geometry(), QRect(10, 1, 32, 40));
    }

    void footerButtonsKeepToTheRight()
    {
        TTestDialog dialog;
        dialog.resizeClient(500, 300);
        QCOMPARE(dialog.PanelFoot->geometry(), QRect(0, 259, 500, 41));
        // OK starts 392 - 217 = 175 from the right edge, and 500 - 175 is 325. Cancel starts 95
        // from it, which gives 405.
        QCOMPARE(dialog.BBtnOK->geometry(), QRect(325, 8, 73, 25));
        QCOMPARE(dialog.BBtnCancel->geometry(), QRect(405, 8, 73, 25));
        // Placed by program, a button keeps its new distance from the right edge.
        dialog.BBtnOK->move(300, 8);
        // OK was moved to 300 in a width of 500, so its distance is now 200 and at width 400 it
        // stands at 200. Cancel still keeps 95 and lands at 305.
        dialog.resizeClient(400, 300);
        QCOMPARE(dialog.BBtnOK->pos(), QPoint(200, 8));
        QCOMPARE(dialog.BBtnCancel->pos(), QPoint(305, 8));
        // Showing the dialog lays it out once more; the moved button must not jump back to its
        // original distance.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.BBtnOK->pos(), QPoint(200, 8));
        QCOMPARE(dialog.BBtnCancel->pos(), QPoint(305, 8));
        // Controls of the body that have no anchor stay where they are.
        QCOMPARE(dialog.edit1->pos(), QPoint(100, 10));
    }

    void enterMovesToTheNextField()
    {
        TTestDialog dialog;
        // Counts clicks to prove that Enter in a field does not press OK, which a dialog's default
        // button would normally take.
        QSignalSpy okClicks(dialog.BBtnOK, &QPushButton::clicked);
        showAndFocus(dialog, dialog.edit1);
        QTest::keyClick(dialog.edit1, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), dialog.edit2);
        // The keypad's Enter is a different key code from Return and must move on too.
        QTest::keyClick(dialog.edit2, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(QApplication::focusWidget(), dialog.memo);
        QCOMPARE(okClicks.count(), 0);
        QVERIFY(dialog.isVisible());

        // The memo wants returns: Enter is a line break there.
        QTest::keyClicks(dialog.memo, QStringLiteral("a"));
        // A memo keeps the focus, so Enter cannot be used to leave it.
        QTest::keyClick(dialog.memo, Qt::Key_Return);
        QTest::keyClicks(dialog.memo, QStringLiteral("b"));
        QCOMPARE(dialog.memo->toPlainText(), QStringLiteral("a\nb"));
        QCOMPARE(QApplication::focusWidget(), dialog.memo);

        // Tab goes on in the same order; a focused button still takes Enter.
        dialog.edit2->setFocus();
        QTest::keyClick(dialog.edit2, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), dialog.edit1);
        QTest::keyClick(dialog.edit1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), dialog.edit2);
        // A button reached by Enter shows its focus frame as one reached by Tab does.
        dialog.bodyButton->setEnabled(false);   // the last field before the footer is the group's edit
        dialog.inGroup->setFocus();
        // Qt sets this attribute when the focus moves by keyboard, and styles draw the focus frame
        // by it. Cleared here, it can only be set again by the Enter that follows.
        dialog.setAttribute(Qt::WA_KeyboardFocusChange, false);
        QTest::keyClick(dialog.inGroup, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), dialog.BBtnOK);
        const QImage byEnter = dialog.BBtnOK->grab().toImage();
        // Goes to Cancel and back, so that OK is now reached by Tab keys for the comparison.
        QTest::keyClick(dialog.BBtnOK, Qt::Key_Tab);
        QTest::keyClick(dialog.BBtnCancel, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), dialog.BBtnOK);
        QCOMPARE(byEnter, dialog.BBtnOK->grab().toImage());
        dialog.setAttribute(Qt::WA_KeyboardFocusChange, false);
        // Without the attribute the picture must differ, or the equality above would hold even if
        // no frame were ever drawn.
        QVERIFY(dialog.BBtnOK->grab().toImage() != byEnter);   // the frame is what differs

        // On a focused button Enter is a click, not a move to the next field; both Enter keys
        // count.
        QTest::keyClick(dialog.BBtnOK, Qt::Key_Return);
        QCOMPARE(okClicks.count(), 1);
        QTest::keyClick(dialog.BBtnOK, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(okClicks.count(), 2);
        dialog.BBtnCancel->setFocus();
        QTest::keyClick(dialog.BBtnCancel, Qt::Key_Space);
        QCOMPARE(dialog.ModalResult(), int(ui::mrCancel));
    }

    // The keyboard starts in the first field of the body, not on the footer's buttons that
    // were created first; without a field that takes the focus, the first usable button has it.
    void firstTabStopHasTheFocusWhenShown()
    {
        TTestDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.activateWindow();
        QTRY_COMPARE(QApplication::focusWidget(), dialog.edit1);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
        QCOMPARE(dialog.edit1->text(), QStringLiteral("x"));

        TTestDialog readOnly;
        readOnly.SetAllReadOnly();
        // With the fields out of the tab order and OK hidden, Cancel is the first stop left.
        readOnly.BBtnOK->hide();
        readOnly.show();
        QVERIFY(QTest::qWaitForWindowExposed(&readOnly));
        readOnly.activateWindow();
        QTRY_COMPARE(QApplication::focusWidget(), readOnly.BBtnCancel);
        QTest::keyClick(readOnly.BBtnCancel, Qt::Key_Return);
        QCOMPARE(readOnly.ModalResult(), int(ui::mrCancel));
    }

    // In the centre of the main form, but never outside the screen.
    void placedOnTheMainFormWithinTheScreen_data()
    {
        // The dialog is 392 by 280. In the first row the form's centre is (400, 250), so the
        // corner is (204, 110). In the second the centre is (-100, -50), and the dialog is held at
        // the screen's top left. The third would reach (1196, 840), so it is held back only on a
        // screen no larger than that.
        QTest::addColumn<QRect>("mainForm");
        QTest::addColumn<QPoint>("expected");   // relative to the screen's available area
        QTest::newRow("centred") << QRect(100, 50, 600, 400) << QPoint(204, 110);
        QTest::newRow("main form above and left") << QRect(-500, -300, 800, 500) << QPoint(0, 0);
        QTest::newRow("main form below and right") << QRect(600, 450, 800, 500) << QPoint(-392, -280);
    }
    void placedOnTheMainFormWithinTheScreen()
    {
        QFETCH(QRect, mainForm);
        QFETCH(QPoint, expected);
        const QRect desk = QGuiApplication::primaryScreen()->availableGeometry();
        QMainWindow main;
        // Shifted by the origin of the available area, which need not be (0, 0) when a panel takes
        // part of the screen.
        main.setGeometry(mainForm.translated(desk.topLeft()));
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        TTestDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // A negative expectation counts from the bottom right corner, so it holds for different
        // screen sizes. QRect's bottomRight is the last pixel inside, hence the added 1.
        const QPoint corner = expected.x() < 0 ? desk.bottomRight() + QPoint(1, 1) : desk.topLeft();
        QCOMPARE(dialog.pos(), corner + expected);
    }

    void escapePressesCancel()
    {
        TTestDialog dialog;
        showAndFocus(dialog, dialog.edit1);
        // The field has the focus, not Cancel, so the dialog has to pick up the key from any
        // field.
        QTest::keyClick(dialog.edit1, Qt::Key_Escape);
        QCOMPARE(dialog.ModalResult(), int(ui::mrCancel));
        QVERIFY(!dialog.isVisible());
    }

    void droppedCharacters_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("inEdit");
        QTest::newRow("quote") << "a\"b" << "ab";
        QTest::newRow("ampersand") << "a&b" << "ab";
        QTest::newRow("apostrophe") << "a'b" << "ab";
        QTest::newRow("less") << "a<b" << "ab";
        QTest::newRow("greater") << "a>b" << "ab";
        // The row that must come through unchanged, so that the filter does not grow beyond the
        // five characters above.
        QTest::newRow("others pass") << "x=1;[]" << "x=1;[]";
    }

    void droppedCharacters()
    {
        QFETCH(QString, typed);
        QFETCH(QString, inEdit);
        TTestDialog dialog;
        showAndFocus(dialog, dialog.edit1);
        // Each character is a key press of its own: of the three presses in a row such as a&b the
        // middle one leaves no text, and the other two stay in order.
        QTest::keyClicks(dialog.edit1, typed);
        QCOMPARE(dialog.edit1->text(), inEdit);
        // An edit box inside a group box is an edit box too; a combo box is not one.
        dialog.inGroup->setFocus();
        QTest::keyClicks(dialog.inGroup, typed);
        QCOMPARE(dialog.inGroup->text(), inEdit);
        // The combo box has the editable style here, so it takes typed text and keeps the
        // characters an edit box drops.
        dialog.combo->setFocus();
        QTest::keyClicks(dialog.combo, typed);
        QCOMPARE(dialog.combo->currentText(), typed);
    }

    void sortTabOrderNumbersDirectChildrenByRow()
    {
        TBaseDialogForm dialog;
        // Created before the left panel, so the order of creation is the reverse of the expected
        // one and only sorting by position can give it.
        auto *right = new TPanel(&dialog);
        right->setGeometry(200, 60, 100, 30);
        auto *left = new TPanel(&dialog);
        left->setGeometry(20, 60, 100, 30);
        auto *below = new QLineEdit(&dialog);
        below->setGeometry(20, 100, 100, 20);
        auto *innerSecond = new QLineEdit(left);
        auto *innerFirst = new QLineEdit(left);
        // The inner fields are numbered against their order of creation; the sort must leave these
        // numbers alone, as it treats direct children of the dialog only.
        TBaseDialogForm::SetTabOrder(innerSecond, 1);
        TBaseDialogForm::SetTabOrder(innerFirst, 0);
        dialog.SortTabOrder();
        // Head (top 0), the row at 60 from left to right, the edit at 100, then the foot.
        QCOMPARE(TBaseDialogForm::TabOrder(dialog.PanelHead), 0);
        QCOMPARE(TBaseDialogForm::TabOrder(left), 1);
        QCOMPARE(TBaseDialogForm::TabOrder(right), 2);
        QCOMPARE(TBaseDialogForm::TabOrder(below), 3);
        QCOMPARE(TBaseDialogForm::TabOrder(dialog.PanelFoot), 4);
        QCOMPARE(TBaseDialogForm::TabOrder(innerSecond), 1);
        QCOMPARE(TBaseDialogForm::TabOrder(innerFirst), 0);
        QCOMPARE(TBaseDialogForm::TabOrder(dialog.LabelTitle), -1);   // labels take no part
    }

    void setAllReadOnlyKeepsTheFooterUsable()
    {
        TTestDialog dialog;
        // A button the base dialog does not know by name; it stays enabled because of where it
        // stands, in the foot.
        auto *footExtra = new QPushButton(dialog.PanelFoot);
        // A panel normally takes no focus. It gets some here so that losing the tab stop can be
        // seen.
        dialog.PanelHead->setFocusPolicy(Qt::TabFocus);
        dialog.SetAllReadOnly();
        QVERIFY(!dialog.bodyButton->isEnabled());
        QVERIFY(dialog.edit1->isReadOnly());
        QVERIFY(dialog.inGroup->isReadOnly());             // inside the group box too
        QVERIFY(dialog.combo->ReadOnly());
        QCOMPARE(dialog.combo->Color(), TBaseDialogForm::ReadOnlyColor);
        QVERIFY(!TBaseDialogForm::TabStop(dialog.edit1));
        // Disabling the group box would disable everything in it, so its children are set one by
        // one and the box stays enabled.
        QVERIFY(dialog.group->isEnabled());
        QVERIFY(dialog.BBtnOK->isEnabled());
        QVERIFY(dialog.BBtnCancel->isEnabled());
        QVERIFY(footExtra->isEnabled());
        QVERIFY(!TBaseDialogForm::TabStop(dialog.PanelHead));

        // Losing the tab stop does not stop a field from taking the focus by program, so the keys
        // do arrive and must be refused.
        showAndFocus(dialog, dialog.edit1);
        QTest::keyClicks(dialog.edit1, QStringLiteral("abc"));
        QCOMPARE(dialog.edit1->text(), QString());
        QTest::mouseClick(dialog.BBtnCancel, Qt::LeftButton);
        QCOMPARE(dialog.ModalResult(), int(ui::mrCancel));
        QVERIFY(!dialog.isVisible());
    }

    void setControlReadOnlyByProperties()
    {
        QWidget parent;
        auto *combo = new TDlgComboBoxValue(&parent);
        auto *picker = new TDlgDateTimePicker(&parent);
        auto *edit = new QLineEdit(&parent);
        auto *panel = new TPanel(&parent);
        auto *push = new QPushButton(&parent);
        auto *speed = new QToolButton(&parent);
        // Gives the panel a tab stop to lose and regain, since it has none by itself.
        panel->setFocusPolicy(Qt::StrongFocus);
        const QColor panelColor = editor::fieldColor(panel);
        // Read-only first, then back, so the second round proves that each change is undone on the
        // same controls.
        for (bool readOnly : {true, false}) {
            for (QWidget *w : QList<QWidget *>{combo, picker, edit, panel, push, speed})
                TBaseDialogForm::SetControlReadOnly(w, readOnly);
            const QColor expected = readOnly ? TBaseDialogForm::ReadOnlyColor : QColor(Qt::white);
            QCOMPARE(combo->ReadOnly(), readOnly);
            QCOMPARE(combo->Color(), expected);
            QCOMPARE(picker->isReadOnly(), readOnly);
            QCOMPARE(picker->Color(), expected);
            QCOMPARE(edit->isReadOnly(), readOnly);
            QCOMPARE(editor::fieldColor(edit), expected);
            QCOMPARE(editor::fieldColor(panel), panelColor);       // panels keep their colour
            // Buttons have no read-only state and are disabled instead, which is why the tab stop
            // check below leaves them out.
            QCOMPARE(push->isEnabled(), !readOnly);
            QCOMPARE(speed->isEnabled(), !readOnly);
            for (QWidget *w : QList<QWidget *>{combo, picker, edit, panel})
                QCOMPARE(TBaseDialogForm::TabStop(w), !readOnly);
        }
    }

    void readOnlyComboKeepsItsChoice()
    {
        TTestDialog dialog;
        TDlgComboBoxValue *combo = dialog.combo;
        // With this style the value can change only by choosing an item, so both keys and clicks
        // must be blocked.
        combo->SetStyle(TzkComboBoxValue::csDropDownList);
        combo->AddItemValue(QStringLiteral("否"), QStringLiteral("0"));
        combo->AddItemValue(QStringLiteral("是"), QStringLiteral("1"));
        combo->SetItemIndex(0);
        // Attached after the first choice is set, so the setup does not count as a change.
        QSignalSpy changes(combo, &TzkCustomComboBox::Change);
        showAndFocus(dialog, combo);
        TBaseDialogForm::SetControlReadOnly(combo, true);
        // A drop-down list shows its colour as a field does, not washed out as a button.
        auto fieldPixel = [combo] {
            // Three fifths across and halfway down lies right of the single character shown and
            // left of the arrow, so it hits plain background.
            return combo->grab().toImage().pixelColor(combo->width() * 3 / 5, combo->height() / 2);
        };
        QCOMPARE(fieldPixel(), TBaseDialogForm::ReadOnlyColor);
        QTest::keyClick(combo, Qt::Key_Down);
        QTest::mouseClick(combo, Qt::LeftButton);
        QCOMPARE(combo->Value(), QStringLiteral("0"));
        QCOMPARE(changes.count(), 0);
        TBaseDialogForm::SetControlReadOnly(combo, false);
        QCOMPARE(fieldPixel(), QColor(Qt::white));
        // The same key that did nothing before now moves from 0 to 1 and reports one change, so
        // the block was the read-only state and not a dead control.
        QTest::keyClick(combo, Qt::Key_Down);
        QCOMPARE(combo->Value(), QStringLiteral("1"));
        QCOMPARE(changes.count(), 1);
    }

    void varToNumber_data()
    {
        // Only real numbers count. Text gives 0 even when it reads 12, and so does a date although
        // it is stored as a day count. The decimal 12345 with 2 places is 123.45.
        QTest::addColumn<data::Variant>("value");
        QTest::addColumn<double>("number");
        QTest::newRow("null") << data::Variant::null() << 0.0;
        QTest::newRow("empty") << data::Variant() << 0.0;
        QTest::newRow("integer") << data::Variant(42) << 42.0;
        QTest::newRow("float") << data::Variant(2.5) << 2.5;
        QTest::newRow("decimal") << data::Variant::decimal(12345, 2) << 123.45;
        QTest::newRow("text") << data::Variant(QStringLiteral("12")) << 0.0;
        QTest::newRow("date") << data::Variant::fromDate(QDate(2024, 1, 1)) << 0.0;
    }

    void varToNumber()
    {
        QFETCH(data::Variant, value);
        QFETCH(double, number);
        QCOMPARE(TBaseDialogForm::VarToNumber(value), number);
    }

    void pickerCheckChangeFollowsTheCheckBox()
    {
        TDateTimePicker picker;
        picker.SetShowCheckbox(true);
        picker.setDate(QDate(2024, 6, 30));
        picker.SetChecked(false);
        // Called directly, as the handler works on whatever picker it is given and needs no dialog
        // around it.
        TBaseDialogForm::PickerCheckChange(&picker);
        // A lone quote opens literal text that has no content, so the field looks empty while the
        // picker still holds its date.
        QCOMPARE(picker.Format(), QStringLiteral("'"));
        QCOMPARE(picker.text(), QString());
        picker.SetChecked(true);
        TBaseDialogForm::PickerCheckChange(&picker);
        QCOMPARE(picker.Format(), QString());
        // The day is back without being set again, so unchecking had only hidden it.
        QVERIFY(picker.text().contains(QStringLiteral("30")));
    }
};

// Supplies main with a QApplication, which the widgets need. The moc output is included after it
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TstEditorBaseDialog)
#include "tst_editor_basedialog.moc"
