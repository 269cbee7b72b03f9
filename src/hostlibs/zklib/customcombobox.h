#pragma once

// Common base of the library's combo boxes: each has a value text beside its shown text.
// Callers tell the kinds apart by class (qobject_cast).

#include <QComboBox>
#include <QString>

class TzkCustomComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TzkCustomComboBox(QWidget *parent = nullptr);

    virtual QString ValueText() const = 0;
    virtual void SetValueText(const QString &value) = 0;

Q_SIGNALS:
    // The operator changed the choice or typed. Changes by program do not signal, as with
    // the original controls, so that loading a record does not run field rules.
    void Change();
};
