#pragma once

// The account-book chooser: a drop-down of the operator's books (dictionary BookType, rights
// from "Host_BookGrants"), with check boxes in multi-select mode. Its value is the chosen book
// numbers joined by ","; its text the chosen books' dictionary texts joined by ",", empty when
// none. The books are loaded when first needed (or by Reload) through the installed transport.

#include <memory>

#include <QString>
#include <QStringList>

#include "zklib/customcombobox.h"

class TzkComboBook : public TzkCustomComboBox
{
    Q_OBJECT
public:
    explicit TzkComboBook(QWidget *parent = nullptr);
    ~TzkComboBook() override;

    QString BookType() const;
    void SetBookType(const QString &bookType);   // e.g. "用户账套"; reloads when changed
    bool MultiSelect() const;
    void SetMultiSelect(bool on);                // off keeps the first chosen book only
    int EntryID() const;
    void SetEntryID(int id);
    bool ShowEditButton() const;
    void SetShowEditButton(bool on);

    // Reads the books and the rights again; false and *error when the server refuses.
    bool Reload(QString *error = nullptr);
    QStringList BookCodes() const;               // the listed books, in dictionary order
    QStringList BookTexts() const;

    QString Value() const;                       // "1,3", empty when none
    void SetValue(const QString &value);         // codes joined by ","; unknown codes ignored
    QString Text() const;                        // the shown text, empty when none

    // Rights mask of the single chosen book; 0 when none or several are chosen.
    int Grant() const;
    // Rights mask of a book (1 maintain, 2 delete, 4 verify); 0 for a book without rights.
    int GetBookGrant(const QString &book) const;
    int GetBookGrant(int book) const;

    QString ValueText() const override { return Value(); }
    void SetValueText(const QString &value) override { SetValue(value); }

    void showPopup() override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void ensureLoaded() const;
    void syncModel();
    void toggle(int row);

    struct Private;
    std::unique_ptr<Private> d;
};
