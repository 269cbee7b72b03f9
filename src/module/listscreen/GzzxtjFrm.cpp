/*
 * Builds a small fixed-size notes window entirely in code: a white header strip with a drawn
 * picture and two labels, a disabled text area that takes the spare height, and a footer with the
 * close button. The constructor fills these three bands and then stacks them in one layout without
 * margins. The widgets are children of the window or of a band, so Qt deletes them with it. The
 * close button ends the window through its modal result, and showing the window positions it
 * first.
 */
#include "listscreen/GzzxtjFrm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// The notes picture: a page with an "i", drawn so that no image file has to ship.
QPixmap notesPicture()
{
    // A new QPixmap holds undefined pixels until it is filled; the transparent fill lets the white
    // header show around the rounded page.
    QPixmap pixmap(32, 40);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 80, 160), 1.5));
    p.setBrush(QColor(235, 242, 255));
    p.drawRoundedRect(QRectF(2, 2, 28, 36), 3, 3);
    p.setBrush(QColor(40, 80, 160));
    // Without a pen the dot and the stem keep their exact width of 4, both centred on x = 16, the
    // middle of the 32 wide picture.
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(14, 9, 4, 4));
    p.drawRect(QRectF(14, 16, 4, 15));
    return pixmap;
}

} // namespace

TGzzxtjFrm::TGzzxtjFrm(QWidget *parent) : ui::TForm(parent)
{
    setObjectName("GzzxtjFrm");
    setWindowTitle("红利再投资频率设置说明");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The header takes 48 and the footer 49 of the 207, which leaves 110 for the text; a longer
    // text needs a taller window here.
    setFixedSize(642, 207);

    Panel3 = new QWidget(this);
    Panel3->setObjectName("Panel3");
    Panel3->setFixedHeight(48);
    // A plain child widget does not paint its palette's Window colour unless this is set, so the
    // white chosen below would not show.
    Panel3->setAutoFillBackground(true);
    QPalette white = Panel3->palette();
    white.setColor(QPalette::Window, Qt::white);
    Panel3->setPalette(white);
    Image1 = new QLabel(Panel3);
    Image1->setObjectName("Image1");
    Image1->setFixedSize(32, 40);
    Image1->setPixmap(notesPicture());
    Image1->setScaledContents(false);
    lb_Caption = new QLabel("红利再投资频率设置说明", Panel3);
    lb_Caption->setObjectName("lb_Caption");
    QFont bold = lb_Caption->font();
    bold.setBold(true);
    lb_Caption->setFont(bold);
    lb_Content = new QLabel("说明", Panel3);
    lb_Content->setObjectName("lb_Content");
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(lb_Caption);
    texts->addWidget(lb_Content);
    auto *header = new QHBoxLayout(Panel3);
    header->setContentsMargins(8, 4, 8, 4);
    header->addWidget(Image1);
    header->addLayout(texts, 1);

    // Disabled, so that the notes can be read but neither edited nor selected.
    pnl2 = new QWidget(this);
    pnl2->setObjectName("pnl2");
    pnl2->setEnabled(false);
    RichEdit2 = new QTextEdit(pnl2);
    RichEdit2->setObjectName("RichEdit2");
    RichEdit2->setFrameShape(QFrame::NoFrame);
    RichEdit2->setReadOnly(true);
    RichEdit2->setPlainText("可以按券设置红利转投资模式、是否转投、转投日期；\n"
                            "未在此模块设置券的转投信息，则未设置券依照系统参数“复利型货币基金自动红利再投”进行处理。");
    // Disabled text in the ordinary colour: the notes are for reading.
    QPalette readable = RichEdit2->palette();
    // The text box is disabled through its parent pnl2 and therefore draws from the Disabled
    // colour group, which is overwritten here with the Active colours.
    readable.setColor(QPalette::Disabled, QPalette::Text, readable.color(QPalette::Active, QPalette::Text));
    readable.setColor(QPalette::Disabled, QPalette::Base, readable.color(QPalette::Active, QPalette::Base));
    RichEdit2->setPalette(readable);
    auto *middle = new QVBoxLayout(pnl2);
    middle->setContentsMargins(8, 8, 8, 8);
    middle->addWidget(RichEdit2);

    pnl4 = new QWidget(this);
    pnl4->setObjectName("pnl4");
    pnl4->setFixedHeight(49);
    btnClose = new QPushButton("关闭", pnl4);
    btnClose->setObjectName("btnClose");
    btnClose->setAutoDefault(false);
    connect(btnClose, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrCancel); });
    auto *footer = new QHBoxLayout(pnl4);
    footer->setContentsMargins(8, 8, 16, 8);
    footer->addStretch(1);
    footer->addWidget(btnClose);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel3);
    layout->addWidget(pnl2, 1);
    layout->addWidget(pnl4);
}

void TGzzxtjFrm::showEvent(QShowEvent *event)
{
    // Centred on the application's main form, else on the screen: the notes open without an
    // owner, and another window may be the active one.
    CentreOnMainForm();
    // Positioned before the base class handles the event.
    ui::TForm::showEvent(event);
}
