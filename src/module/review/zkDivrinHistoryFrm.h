#pragma once

// TzkDivrinHistoryFrm: the history of one setting, newest first: time, operator, action, the
// values (a changed one as "old → new" in red, as the review view marks it) and the reason of a
// return. Its rows export to .xlsx through the host's report export.

#include <memory>

#include <QStringList>

#include "data/recordset.h"
#include "ui/form.h"

class QLabel;
class QPushButton;
class TRepExportExcel;

namespace ui {
class TDBGridEh;
}

class TzkDivrinHistoryFrm final : public ui::TForm
{
    Q_OBJECT
public:
    // history: the rows of "Divrin_History"; title names the record; books are shown by the
    // texts of bookKeys, as the list shows them.
    TzkDivrinHistoryFrm(QWidget *parent, data::Recordset &history, const QString &title,
                        const QStringList &bookKeys = {}, const QStringList &bookTexts = {});

    QLabel *lblTitle;
    ui::TDBGridEh *DBGridEh1;
    QPushButton *btnExcel, *btnClose;
    TRepExportExcel *actExportExcel;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fitReasonColumn();
    bool FReasonFitted = false;
};

// Loads the history of record bh and shows it; a failed call shows its error text under
// "变更历史".
void ShowSettingHistory(QWidget *owner, const data::Variant &bh, const QString &title,
                        const QStringList &bookKeys = {}, const QStringList &bookTexts = {});
