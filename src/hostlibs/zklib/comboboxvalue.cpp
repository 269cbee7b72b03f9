/*
 * The shown list lives in the Qt combo box, each value stored as the item's data, while the second
 * pair of lists is kept in the private struct. Fills and choices by program run under a
 * QSignalBlocker, which silences Change as well as Qt's own signals. Typing can refill the shown
 * list from the second pair, so an item index holds only until the next refill.
 */
#include "zklib/comboboxvalue.h"

#include <QLineEdit>
#include <QSignalBlocker>

struct TzkComboBoxValue::Private
{
    QStringList items2;
    QStringList values2;
    TComboStyle style = csDropDownList;
    bool matchText = false;
    TMatchDirection direction = mdFromStart;
    QLineEdit *watchedEdit = nullptr;
};

TzkComboBoxValue::TzkComboBoxValue(QWidget *parent)
    : TzkCustomComboBox(parent), d(std::make_unique<Private>())
{
    // Qt emits activated when the operator picks an item and not for setCurrentIndex, so a choice
    // by program stays silent here.
    connect(this, &QComboBox::activated, this, [this] { emit Change(); });
}

TzkComboBoxValue::~TzkComboBoxValue() = default;

QStringList TzkComboBoxValue::Items() const
{
    QStringList items;
    for (int i = 0; i < count(); ++i)
        items << itemText(i);
    return items;
}

QStringList TzkComboBoxValue::Values() const
{
    QStringList values;
    for (int i = 0; i < count(); ++i)
        values << itemData(i).toString();
    return values;
}

void TzkComboBoxValue::AddItemValue(const QString &item, const QString &value)
{
    const QSignalBlocker blocker(this);
    // Qt makes the first item added to an empty combo current, so the earlier state is noted
    // before the add.
    const bool wasNone = currentIndex() < 0;
    addItem(item, value);
    // Adding never chooses: a list that had no choice keeps none.
    if (wasNone)
        setCurrentIndex(-1);
}

void TzkComboBoxValue::InsertItemValue(int index, const QString &item, const QString &value)
{
    const QSignalBlocker blocker(this);
    const bool wasNone = currentIndex() < 0;
    // The index is clamped: with three items, 9 appends at 3 and -2 inserts at 0.
    insertItem(qBound(0, index, count()), item, value);
    if (wasNone)
        setCurrentIndex(-1);
}

// The items decide the length: a missing value becomes an empty text, and surplus values are
// dropped.
void TzkComboBoxValue::SetItemsValues(const QStringList &items, const QStringList &values)
{
    const QSignalBlocker blocker(this);
    clear();
    for (int i = 0; i < items.size(); ++i)
        addItem(items.at(i), values.value(i));
    setCurrentIndex(-1);
}

QStringList TzkComboBoxValue::Items2() const
{
    return d->items2;
}

QStringList TzkComboBoxValue::Values2() const
{
    return d->values2;
}

void TzkComboBoxValue::AddItemValue2(const QString &item, const QString &value)
{
    d->items2 << item;
    d->values2 << value;
}

void TzkComboBoxValue::FinishItems(bool useSecondList)
{
    if (!useSecondList)
        return;
    // The value is read before the refill, which clears the choice. An empty value counts as no
    // choice, and one absent from the second pair leaves none.
    const QString chosen = Value();
    SetItemsValues(d->items2, d->values2);
    const QSignalBlocker blocker(this);
    setCurrentIndex(chosen.isEmpty() ? -1 : findData(chosen));
}

int TzkComboBoxValue::ItemIndex() const
{
    return currentIndex();
}

void TzkComboBoxValue::SetItemIndex(int index)
{
    const QSignalBlocker blocker(this);
    setCurrentIndex(index >= 0 && index < count() ? index : -1);
}

QString TzkComboBoxValue::Value() const
{
    return currentIndex() >= 0 ? itemData(currentIndex()).toString() : QString();
}

void TzkComboBoxValue::SetValue(const QString &value)
{
    int index = Values().indexOf(value);
    if (index < 0 && !value.isEmpty() && d->values2.contains(value)) {
        // The shown list may be one narrowed by typing; a value set by program is looked for
        // in the whole list.
        SetItemsValues(d->items2, d->values2);
        index = Values().indexOf(value);
    }
    SetItemIndex(index);
}

TzkComboBoxValue::TComboStyle TzkComboBoxValue::Style() const
{
    return d->style;
}

void TzkComboBoxValue::SetStyle(TComboStyle style)
{
    d->style = style;
    const QSignalBlocker blocker(this);
    const int index = currentIndex();
    setEditable(style == csDropDown);
    QLineEdit *edit = lineEdit();
    // A repeated call with csDropDown meets the same edit and must not connect again, or each
    // keystroke would emit Change twice.
    if (edit && edit != d->watchedEdit) {
        d->watchedEdit = edit;
        setCompleter(nullptr);          // typing filters the list itself; no inline completion
        setInsertPolicy(QComboBox::NoInsert);
        connect(edit, &QLineEdit::textEdited, this, [this](const QString &text) {
            matchTyped(text);
            emit Change();
        });
        connect(edit, &QLineEdit::editingFinished, this, [this] { chooseTypedCode(); });
    }
    setCurrentIndex(index);
}

bool TzkComboBoxValue::MatchText() const
{
    return d->matchText;
}

void TzkComboBoxValue::SetMatchText(bool on)
{
    d->matchText = on;
}

TzkComboBoxValue::TMatchDirection TzkComboBoxValue::MatchDirection() const
{
    return d->direction;
}

void TzkComboBoxValue::SetMatchDirection(TMatchDirection direction)
{
    d->direction = direction;
}

// With "01 Alpha" and "010 Beta", typing "01" chooses the first, since only its text before the
// first blank equals the typed text. An item without a blank is its own code. A choice already
// made is left alone.
void TzkComboBoxValue::chooseTypedCode()
{
    QLineEdit *edit = lineEdit();
    const QString typed = edit ? edit->text().trimmed() : QString();
    if (!edit || typed.isEmpty() || currentIndex() >= 0)
        return;
    const bool whole = d->matchText && !d->items2.isEmpty();
    const QStringList items = whole ? d->items2 : Items();
    int found = -1;
    for (int i = 0; i < items.size(); ++i) {
        const QString code = items.at(i).section(QLatin1Char(' '), 0, 0);
        if (code.compare(typed, Qt::CaseInsensitive) != 0)
            continue;
        if (found >= 0)
            return;   // the code of more than one item: the operator must choose
        found = i;
    }
    if (found < 0)
        return;
    // The index found counts in the second pair, so the shown list must hold that whole pair
    // before the index is used.
    if (whole)
        SetItemsValues(d->items2, d->values2);
    SetItemIndex(found);
    emit Change();
}

void TzkComboBoxValue::matchTyped(const QString &text)
{
    QLineEdit *edit = lineEdit();
    const int cursor = edit ? edit->cursorPosition() : 0;
    const QSignalBlocker blocker(this);
    if (d->matchText && !d->items2.isEmpty()) {
        clear();
        for (int i = 0; i < d->items2.size(); ++i) {
            const QString &item = d->items2.at(i);
            const bool match = text.isEmpty()
                || (d->direction == mdPartial ? item.contains(text, Qt::CaseInsensitive)
                                              : item.startsWith(text, Qt::CaseInsensitive));
            if (match)
                addItem(item, d->values2.value(i));
        }
    }
    setCurrentIndex(findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    // Refilling and changing the index overwrite the edit's text, so the typed text and cursor are
    // put back. setText does not emit textEdited, so this does not start another match.
    if (edit && edit->text() != text) {
        edit->setText(text);
        edit->setCursorPosition(cursor);
    }
}
