/*
 * Drives the combo box, the date picker and the month calendar through their setters and through
 * simulated keys and clicks, then compares value, text and Change signals. The combo tests work
 * with two lists, the one on show and a second one that FinishItems(true) puts on show;
 * fillSecurities loads both with the same rows, and typeText feeds characters to the line edit.
 * The date tests set a value and read it back as a variant, also with a format that blanks the
 * field.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "support/gtestqt.h"

#include "data/formatsettings.h"
#include "zklib/comboboxvalue.h"
#include "zklib/datetimepicker.h"


namespace {

// The securities list as the editor fills it: code, two blanks, short name.
void fillSecurities(TzkComboBoxValue &combo)
{
    const QList<std::pair<QString, QString>> rows = {
        {QStringLiteral("000001  货币基金A"), QStringLiteral("101")},
        {QStringLiteral("000002  货币基金B"), QStringLiteral("102")},
        {QStringLiteral("519888  理财产品"), QStringLiteral("103")},
    };
    // Both lists get the same rows, so the count on show is three whichever of them is the source,
    // and a smaller count after typing can only come from matching.
    for (const auto &[item, value] : rows) {
        combo.AddItemValue(item, value);
        combo.AddItemValue2(item, value);
    }
    combo.FinishItems(true);
}

// Types text as key presses carrying the characters (QTest's key clicks know only ASCII).
void typeText(QWidget *widget, const QString &text)
{
    // The key code is 0 because the line edit inserts the event's text, not its key. sendEvent
    // returns after the press is handled, so the combo has reacted to one character before the
    // next arrives.
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
    }
}

} // namespace

TEST(ZkComboBoxValue, ValuesChooseItemsAndUnknownChoosesNone)
{
    TzkComboBoxValue combo;
    combo.AddItemValue(QStringLiteral("证券代码"), QStringLiteral("VC_ZQDM"));
    combo.AddItemValue(QStringLiteral("证券名称"), QStringLiteral("VC_ZQJC"));
    EXPECT_EQ(combo.ItemIndex(), -1);                   // adding chooses nothing
    // Inserting at 0 moves the other items down, which is why VC_ZQJC is expected at index 2 below
    // rather than 1.
    combo.InsertItemValue(0, QString(), QString());     // the designed empty item
    EXPECT_EQ(combo.Items(), (QStringList{QString(), QStringLiteral("证券代码"), QStringLiteral("证券名称")}));

    QSignalSpy changes(&combo, &TzkCustomComboBox::Change);
    combo.SetValue(QStringLiteral("VC_ZQJC"));
    EXPECT_EQ(combo.ItemIndex(), 2);
    EXPECT_EQ(combo.Value(), QStringLiteral("VC_ZQJC"));
    EXPECT_EQ(combo.ValueText(), QStringLiteral("VC_ZQJC"));
    combo.SetValue(QStringLiteral("vc_zqjc"));          // values compare exactly
    EXPECT_EQ(combo.ItemIndex(), -1);
    EXPECT_EQ(combo.Value(), QString());
    // With three items, 7 is out of range and ends as no choice; it is not clamped to the last
    // item.
    combo.SetItemIndex(7);
    EXPECT_EQ(combo.ItemIndex(), -1);
    EXPECT_EQ(changes.count(), 0);                      // choices by program do not signal
}

TEST(ZkComboBoxValue, OperatorChoiceSignalsChange)
{
    TzkComboBoxValue combo;
    combo.AddItemValue(QStringLiteral("否"), QStringLiteral("0"));
    combo.AddItemValue(QStringLiteral("是"), QStringLiteral("1"));
    // Starting from the first item gives the Down key a definite step, from row 0 to row 1, and so
    // from value 0 to value 1.
    combo.SetItemIndex(0);
    combo.show();
    QSignalSpy changes(&combo, &TzkCustomComboBox::Change);
    QTest::keyClick(&combo, Qt::Key_Down);
    EXPECT_EQ(combo.Value(), QStringLiteral("1"));
    EXPECT_EQ(changes.count(), 1);
}

TEST(ZkComboBoxValue, TypingMatchesTheSecondListAndChoosesOnExactText)
{
    struct Case { TzkComboBoxValue::TMatchDirection direction; const char *typed; int listed; const char *value; };
    // The items begin with their code, so 货币 is found inside two of them but at the start of none,
    // while 0000 starts two. Only the full text of an item gives a value; narrowing alone, even to
    // two rows, leaves it empty.
    const Case cases[] = {
        {TzkComboBoxValue::mdPartial, "货币", 2, ""},
        {TzkComboBoxValue::mdFromStart, "货币", 0, ""},
        {TzkComboBoxValue::mdFromStart, "0000", 2, ""},
        {TzkComboBoxValue::mdPartial, "519888  理财产品", 1, "103"},
        {TzkComboBoxValue::mdPartial, "", 3, ""},
    };
    for (const Case &c : cases) {
        TzkComboBoxValue combo;
        combo.SetStyle(TzkComboBoxValue::csDropDown);
        combo.SetMatchText(true);
        combo.SetMatchDirection(c.direction);
        fillSecurities(combo);
        combo.show();
        QSignalSpy changes(&combo, &TzkCustomComboBox::Change);
        const QString typed = QString::fromUtf8(c.typed);
        combo.lineEdit()->setFocus();
        combo.lineEdit()->selectAll();
        // Typing an empty string would send no event at all, so one character is typed and removed
        // again to make the text really change back to empty.
        if (typed.isEmpty()) {
            typeText(combo.lineEdit(), QStringLiteral("5"));
            QTest::keyClick(combo.lineEdit(), Qt::Key_Backspace);   // back to no text
        } else {
            typeText(combo.lineEdit(), typed);
        }
        EXPECT_EQ(combo.count(), c.listed) << c.typed;
        EXPECT_EQ(combo.Value(), QString::fromUtf8(c.value)) << c.typed;
        EXPECT_EQ(combo.lineEdit()->text(), typed) << c.typed;   // the typed text stays
        // A lower bound, since the text changes with each character and the number of signals
        // depends on how many were typed.
        EXPECT_GE(changes.count(), 1) << c.typed;
    }
}

// A whole code typed and confirmed (Enter, or leaving the field) chooses its one item; a code
// of no item or a part of one chooses nothing.
TEST(ZkComboBoxValue, ATypedCodeOfOneItemChoosesItOnEnterOrLeaving)
{
    struct Case { const char *typed; bool leave; const char *value; };
    // 519888 and 000002 are whole codes, and a blank typed after the code does no harm. 0000
    // begins two codes and 999999 belongs to no item, so both must leave the value empty.
    const Case cases[] = {
        {"519888", false, "103"}, {"000002", true, "102"}, {"000002 ", false, "102"},
        {"0000", false, ""}, {"999999", true, ""},
    };
    for (const Case &c : cases) {
        QWidget window;
        auto *combo = new TzkComboBoxValue(&window);
        // Gives the focus somewhere to go in the leaving cases. The window is its parent and the
        // combo's, and deletes both at the end of each round.
        auto *next = new QLineEdit(&window);
        next->move(0, 40);
        combo->SetStyle(TzkComboBoxValue::csDropDown);
        combo->SetMatchText(true);
        combo->SetMatchDirection(TzkComboBoxValue::mdPartial);
        fillSecurities(*combo);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        combo->lineEdit()->setFocus();
        typeText(combo->lineEdit(), QString::fromUtf8(c.typed));
        // Created after the typing, because typing signals Change as well; what is counted here is
        // the confirmation alone.
        QSignalSpy changes(combo, &TzkCustomComboBox::Change);
        if (c.leave)
            next->setFocus();
        else
            QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(combo->Value(), QString::fromUtf8(c.value)) << c.typed;
        EXPECT_EQ(changes.count(), *c.value ? 1 : 0) << c.typed;
        if (*c.value) {
            EXPECT_EQ(combo->count(), 3) << c.typed;   // the whole list again, the item chosen
        }
    }
}

// A value set by program is found in the whole list, also while typing has narrowed it.
TEST(ZkComboBoxValue, SetValueLooksInTheWholeList)
{
    TzkComboBoxValue combo;
    combo.SetStyle(TzkComboBoxValue::csDropDown);
    combo.SetMatchText(true);
    combo.SetMatchDirection(TzkComboBoxValue::mdPartial);
    fillSecurities(combo);
    combo.show();
    combo.lineEdit()->setFocus();
    typeText(combo.lineEdit(), QStringLiteral("5198"));
    // Makes sure the row for 101 is off the list before it is set; otherwise the lookup below
    // would prove nothing about the whole list.
    ASSERT_EQ(combo.count(), 1);
    combo.SetValue(QStringLiteral("101"));
    EXPECT_EQ(combo.Value(), QStringLiteral("101"));
    EXPECT_EQ(combo.lineEdit()->text(), QStringLiteral("000001  货币基金A"));
    combo.SetValue(QStringLiteral("999"));
    EXPECT_EQ(combo.ItemIndex(), -1);
}

TEST(ZkComboBoxValue, FinishItemsKeepsTheChosenValue)
{
    TzkComboBoxValue combo;
    fillSecurities(combo);
    combo.SetValue(QStringLiteral("102"));
    // The new row goes to the second list only. FinishItems(false) leaves three rows on show, and
    // FinishItems(true) brings in the fourth while the choice of 102 survives the refill.
    combo.AddItemValue2(QStringLiteral("600000  新增"), QStringLiteral("104"));
    combo.FinishItems(false);
    EXPECT_EQ(combo.count(), 3);
    combo.FinishItems(true);
    EXPECT_EQ(combo.count(), 4);
    EXPECT_EQ(combo.Value(), QStringLiteral("102"));
    EXPECT_EQ(combo.Values2().size(), 4);
}

TEST(ZkDateTimePicker, EmptyFieldAndValueAsVariant)
{
    TzkfDateTimePicker picker;
    picker.show();
    picker.SetDate(data::toOleDate(QDate(2024, 3, 15)));
    EXPECT_EQ(picker.GetValue(), data::Variant(QStringLiteral("20240315")));
    EXPECT_DOUBLE_EQ(picker.GetDate(), data::toOleDate(QDate(2024, 3, 15)));
    EXPECT_FALSE(picker.text().isEmpty());

    // A format of two quotes shows nothing and makes the value null, yet the date stays stored, so
    // clearing the format brings back the same text and value.
    picker.SetFormat(QStringLiteral("''"));
    EXPECT_TRUE(picker.GetValue().isNull());
    EXPECT_TRUE(picker.text().isEmpty());
    EXPECT_DOUBLE_EQ(picker.GetDate(), data::toOleDate(QDate(2024, 3, 15)));   // the date is kept

    picker.SetFormat(QString());
    EXPECT_EQ(picker.text(), QDate(2024, 3, 15).toString(data::FormatSettings::shortDateFormat()));
    EXPECT_EQ(picker.GetValue(), data::Variant(QStringLiteral("20240315")));

    // Null empties the field through the value instead of the format, and the next real value ends
    // that state. A date variant is read back in the same eight-digit text form as a string.
    picker.SetValue(data::Variant::null());
    EXPECT_TRUE(picker.IsEmptyShown());
    picker.SetValue(data::Variant(QStringLiteral("20231231")));
    EXPECT_FALSE(picker.IsEmptyShown());
    EXPECT_EQ(picker.GetValue(), data::Variant(QStringLiteral("20231231")));
    picker.SetValue(data::Variant::fromDate(QDate(2022, 1, 2)));
    EXPECT_EQ(picker.GetValue(), data::Variant(QStringLiteral("20220102")));

    TzkfDateTimePicker clock;
    clock.SetKind(TzkfDateTimePicker::dtkTime);
    // The fraction of an OLE date is the part of the day gone by: 0.25 of 24 hours is 06:00:00.
    clock.SetDate(data::toOleDate(QDate(2024, 1, 1)) + 0.25);
    EXPECT_EQ(clock.GetValue(), data::Variant(QStringLiteral("06:00:00")));
}

// A click on a part of the date and digits typed then edit that part, as in any date field.
TEST(ZkDateTimePicker, DigitsTypedAfterAClickEditThePartClicked)
{
    // The character positions in the cases count on this pattern: in 2024-03-07, index 6 falls in
    // the month, 9 in the day and 1 in the year. Another order or width would put the clicks on
    // other parts.
    data::FormatSettings::setShortDateFormat(QStringLiteral("yyyy-MM-dd"));
    TzkfDateTimePicker picker;
    picker.SetKind(TzkfDateTimePicker::dtkDate);
    picker.setDate(QDate(2024, 3, 7));
    picker.resize(160, 24);
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    picker.activateWindow();
    picker.setFocus();
    auto *edit = picker.findChild<QLineEdit *>();
    ASSERT_NE(edit, nullptr);
    const QFontMetrics metrics(edit->font());
    // Inside the month, then inside the day, of "2024-03-07".
    const struct { const char *typed; int at; QDate expected; } cases[] = {
        {"11", 6, QDate(2024, 11, 7)},
        {"15", 9, QDate(2024, 11, 15)},
        {"2023", 1, QDate(2023, 11, 15)},
    };
    // One picker serves the whole loop, so each expected date builds on the one before: the month
    // becomes 11, then the day 15, then the year 2023. The order of the cases matters.
    for (const auto &c : cases) {
        const QString shown = edit->text();
        // Aims at the middle of the character at c.at: the width of the text before it plus half
        // its own. For index 6 that is the width of 2024-0 and half of the 3, well away from the
        // separators.
        const int x = edit->contentsRect().left() + 2 + metrics.horizontalAdvance(shown.left(c.at))
                      + metrics.horizontalAdvance(shown.mid(c.at, 1)) / 2;
        // As the window system delivers them: the click to the field under the pointer, the keys
        // to the focus widget.
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(x, edit->height() / 2));
        QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(c.typed));
        EXPECT_EQ(picker.date(), c.expected) << c.typed << ": " << edit->text().toStdString();
    }
}

TEST(ZkMonthCalendar, ValueIsTheDateOrNull)
{
    TzkfMonthCalendar calendar;
    calendar.SetValue(data::Variant(QStringLiteral("20240601")));
    // Unlike the picker, which answers with text, the calendar returns an OLE date variant even
    // when it was set from a string.
    EXPECT_EQ(calendar.GetValue(), data::Variant::oleDate(data::toOleDate(QDate(2024, 6, 1))));
    calendar.SetFormat(QStringLiteral("''"));
    EXPECT_TRUE(calendar.GetValue().isNull());
    calendar.SetFormat(QString());
    EXPECT_DOUBLE_EQ(calendar.GetDate(), data::toOleDate(QDate(2024, 6, 1)));
}
