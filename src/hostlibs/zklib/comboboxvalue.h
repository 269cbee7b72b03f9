#pragma once

// A combo box of item texts with a parallel list of value texts.
//
// Choices made here where the host leaves them open:
// - The second pair (Items2/Values2) is the full list that typing draws from: in an editable
//   combo with MatchText on, every text the operator types refills the drop-down list with
//   the entries of the second pair whose text matches (MatchDirection: from the start or
//   anywhere, letter case ignored); an empty text restores the whole second pair.
// - FinishItems(true) ends a fill of the second pair: the shown lists become a copy of it.
//   FinishItems(false) only ends the fill (the shown lists stay).
// - Choosing by program (SetValue, SetItemIndex) does not emit Change.
// - Typing a text that equals an item's text exactly chooses that item; any other text leaves
//   no item chosen (ItemIndex -1, Value empty). When the operator then presses Enter or leaves
//   the field, a text that equals the code of exactly one item (its text up to the first
//   blank, letter case ignored) chooses that item, as the operator meant, and Change follows.
// - SetValue looks in the whole list: in a list narrowed by typing, a value of the second pair
//   brings the whole second pair back and is chosen.

#include <memory>

#include <QString>
#include <QStringList>

#include "zklib/customcombobox.h"

class TzkComboBoxValue : public TzkCustomComboBox
{
    Q_OBJECT
public:
    enum TComboStyle { csDropDown, csDropDownList };
    enum TMatchDirection { mdFromStart, mdPartial };

    explicit TzkComboBoxValue(QWidget *parent = nullptr);
    ~TzkComboBoxValue() override;

    // The shown lists.
    QStringList Items() const;
    QStringList Values() const;
    void AddItemValue(const QString &item, const QString &value);
    void InsertItemValue(int index, const QString &item, const QString &value);
    void SetItemsValues(const QStringList &items, const QStringList &values);

    // The second pair.
    QStringList Items2() const;
    QStringList Values2() const;
    void AddItemValue2(const QString &item, const QString &value);
    void FinishItems(bool useSecondList);

    int ItemIndex() const;                // -1 when none
    void SetItemIndex(int index);         // out of range: none
    QString Value() const;                // the chosen item's value, empty when none
    void SetValue(const QString &value);  // chooses the first item with this value, or none

    TComboStyle Style() const;
    void SetStyle(TComboStyle style);
    bool MatchText() const;
    void SetMatchText(bool on);
    TMatchDirection MatchDirection() const;
    void SetMatchDirection(TMatchDirection direction);

    QString ValueText() const override { return Value(); }
    void SetValueText(const QString &value) override { SetValue(value); }

private:
    void matchTyped(const QString &text);
    void chooseTypedCode();

    struct Private;
    std::unique_ptr<Private> d;
};
