#pragma once

// TzkGddmAddMemoForm: the import instructions window, with the link that writes the import
// template through the spreadsheet automation layer.

#include <QStringList>

#include "ui/form.h"

class QFrame;
class QLabel;
class QPushButton;
class QTextEdit;

namespace office { class ExcelApplication; }

class TzkGddmAddMemoForm : public ui::TForm
{
    Q_OBJECT
public:
    explicit TzkGddmAddMemoForm(QWidget *parent = nullptr);
    ~TzkGddmAddMemoForm() override;

    // Components, named as laid out; owned by the form.
    QFrame *pnlTop;
    QLabel *imgIcon;
    QLabel *lb_Caption;
    QLabel *lb_Content;
    QLabel *Label1;          // "导入模板下载", the template link
    QFrame *pnlBottom;
    QPushButton *btnClose;
    QTextEdit *RichEdit1;

    // The instruction lines as shown, blanks included.
    static QStringList InstructionLines();
    // The template's sheet and its six column titles.
    static QString TemplateSheetName();
    static QStringList TemplateTitles();

    // The link's click: asks for the target file and saves the template there.
    void Label1Click();
    // Builds and saves the template workbook (.xls); true on success. Every failure is shown.
    // An existing file is replaced only once the new one has been saved beside it.
    static bool SaveImportTemplate(const QString &fileName);
    // The six titles into row 1 of the active sheet.
    static void WriteTemplateHeader(office::ExcelApplication &excel, const QString &sheetName);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool m_placed = false;
};
