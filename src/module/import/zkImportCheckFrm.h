#pragma once

// TzkImportCheckFrm: what the check of an import workbook found, one row a problem (row,
// column, the import's message), and on request the annotated copy beside the workbook.

#include "import/settingsimport.h"
#include "ui/form.h"

class QLabel;
class QPushButton;

namespace ui {
class TDBGridEh;
}

class TzkImportCheckFrm final : public ui::TForm
{
    Q_OBJECT
public:
    TzkImportCheckFrm(QWidget *parent, const QString &workbook, const zkimport::ImportCheckResult &result);

    QLabel *lblTitle;
    ui::TDBGridEh *DBGridEh1;
    QPushButton *btnAnnotate, *btnClose;

    // Writes the annotated copy and says where; empty when it failed (the reason shown).
    QString btnAnnotateClick();

private:
    QString m_workbook;
    const zkimport::ImportCheckResult &m_result;
};
