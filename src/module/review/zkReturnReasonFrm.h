#pragma once

// TzkReturnReasonFrm: asks the checker why pending changes are returned. The reason is
// required and at most 200 characters; OK is refused with a message until it is.

#include "editor/Base_DlgForm.h"

class QLabel;
class QPlainTextEdit;

class TzkReturnReasonFrm final : public TBaseDialogForm
{
    Q_OBJECT
public:
    static constexpr int kMaxReason = 200;

    // count: the number of records to be returned (1 for the current record).
    TzkReturnReasonFrm(QWidget *parent, int count);

    QPlainTextEdit *memReason;
    QLabel *lblLength;

    QString Reason() const;   // trimmed

private:
    void BBtnOKClick();
    void memReasonChange();
};

// The reason, or an empty text when the operator cancelled.
QString AskReturnReason(QWidget *owner, int count);
