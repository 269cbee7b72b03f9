#pragma once

// TzkReturnedFrm: tells the maker which of their changes a checker returned, with the checker,
// the time and the reason ("Divrin_Returned" rows).

#include <memory>

#include "data/recordset.h"
#include "ui/form.h"

class QLabel;
class QPushButton;

namespace ui {
class TDBGridEh;
}

class TzkReturnedFrm final : public ui::TForm
{
    Q_OBJECT
public:
    TzkReturnedFrm(QWidget *parent, std::shared_ptr<data::Recordset> returns,
                   const QStringList &bookKeys = {}, const QStringList &bookTexts = {});

    QLabel *lblTitle;
    ui::TDBGridEh *DBGridEh1;
    QPushButton *btnClose;
};

// Asks the server for the operator's returned changes not yet announced and shows them; the
// server counts them as announced. Nothing is shown when there are none or the call fails.
void AnnounceReturnedChanges(QWidget *owner, const QStringList &bookKeys = {}, const QStringList &bookTexts = {});
