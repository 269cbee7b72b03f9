#pragma once

#include <functional>

#include <QObject>
#include <QString>

class QDialog;
class QLineEdit;
class QPushButton;
class TzkComboBoxValue;

// The find window, built in code: a search text, the column to search in, and a find button
// that raises OnFind and leaves the window open until it is cancelled.
class TzkFindDialog : public QObject
{
    Q_OBJECT
public:
    using TFindEvent = std::function<void(TzkFindDialog *dialog)>;

    explicit TzkFindDialog(QObject *owner);
    ~TzkFindDialog() override;

    void AddField(const QString &text, const QString &value);
    void InsertField(int index, const QString &text, const QString &value);
    int FieldCount() const;
    void SetFindText(const QString &text);
    QString GetFindText() const;          // without surrounding blanks
    void SetFindField(const QString &value);
    QString GetFindField() const;
    int Execute();                        // modal, through the controls library

    TFindEvent OnFind;

    QDialog *FForm;
    TzkComboBoxValue *FComboBox;
    QLineEdit *FEdit;
    QPushButton *FFindButton;
    QPushButton *FCancelButton;
};
