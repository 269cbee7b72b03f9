#pragma once

// TGzzxtjFrm: the maintenance notes of the settings list screen, a small modal window that
// says what the settings are for and what happens to securities without one.

#include "ui/form.h"

class QLabel;
class QPushButton;
class QTextEdit;
class QWidget;

class TGzzxtjFrm : public ui::TForm
{
    Q_OBJECT
public:
    explicit TGzzxtjFrm(QWidget *parent = nullptr);

    QWidget *Panel3;
    QLabel *Image1;
    QLabel *lb_Caption;
    QLabel *lb_Content;
    QWidget *pnl2;
    QTextEdit *RichEdit2;
    QWidget *pnl4;
    QPushButton *btnClose;

protected:
    void showEvent(QShowEvent *event) override;
};
