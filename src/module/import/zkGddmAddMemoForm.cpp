/*
 * Builds the instructions window by hand, a caption strip, a read-only text and a strip with the
 * close button, from layout numbers that are scaled to the screen. A label serves as the template
 * link: the form filters its events, turns a left-button release into Label1Click, and that asks
 * for a path and hands it to SaveImportTemplate. The lines, sheet name and titles come from static
 * functions, so they can be had without a window. The position is set on the first show and then
 * left to the user.
 */
#include "import/zkGddmAddMemoForm.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>

#include "import/dialogfilter.h"
#include "ui/fonts.h"
#include "ui/screen.h"
#include "zklib/interactionhook.h"

namespace {

// The layout below is written in 96-dpi units; each of the four numbers is scaled by itself.
QRect scaled(int x, int y, int w, int h)
{
    return QRect(ui::scaleFrom96(x), ui::scaleFrom96(y), ui::scaleFrom96(w), ui::scaleFrom96(h));
}

// The size is given in pixels, which Qt does not convert by the screen's resolution as it does
// points.
QFont pixelFont(const QString &family, int pixels, bool bold = false)
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

constexpr int kClientWidth = 635;
constexpr int kClientHeight = 386;
// The two strips take 97 of the 386 units of height and leave 289 for the text between them.
constexpr int kTopHeight = 48;
constexpr int kBottomHeight = 49;

} // namespace

TzkGddmAddMemoForm::TzkGddmAddMemoForm(QWidget *parent) : ui::TForm(parent)
{
    setObjectName(QStringLiteral("zkGddmAddMemoForm"));
    setWindowTitle(QStringLiteral("导入说明"));
    // A single border: the window keeps its size.
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(ui::scaleFrom96(kClientWidth), ui::scaleFrom96(kClientHeight));

    pnlTop = new QFrame(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    pnlTop->setFont(ui::hostFont());
    imgIcon = new QLabel(pnlTop);
    imgIcon->setObjectName(QStringLiteral("imgIcon"));
    imgIcon->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(32, 32));
    imgIcon->setAlignment(Qt::AlignCenter);
    lb_Caption = new QLabel(QStringLiteral("红利再投导入说明"), pnlTop);
    lb_Caption->setObjectName(QStringLiteral("lb_Caption"));
    QFont bold = ui::hostFont();
    bold.setBold(true);
    lb_Caption->setFont(bold);
    lb_Content = new QLabel(QStringLiteral("说明信息"), pnlTop);
    lb_Content->setObjectName(QStringLiteral("lb_Content"));
    Label1 = new QLabel(QStringLiteral("导入模板下载"), pnlTop);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont link = ui::hostFont();
    link.setUnderline(true);
    Label1->setFont(link);
    QPalette linkPalette = Label1->palette();
    linkPalette.setColor(QPalette::WindowText, Qt::blue);
    Label1->setPalette(linkPalette);
    Label1->setCursor(Qt::PointingHandCursor);
    // QLabel has no clicked signal, so the form watches the label's events; without this line
    // eventFilter would never see the click.
    Label1->installEventFilter(this);

    pnlBottom = new QFrame(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    btnClose = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("关闭"), pnlBottom);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // Qt would otherwise let Enter press a push button inside a dialog.
    btnClose->setAutoDefault(false);
    // mrCancel and not mrOk, so ShowImportMemo returns false after this button.
    connect(btnClose, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrCancel); });

    RichEdit1 = new QTextEdit(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setReadOnly(true);
    RichEdit1->setFrameShape(QFrame::NoFrame);
    RichEdit1->setFont(pixelFont(QStringLiteral("MS Sans Serif"), 13));
    // A wrapped instruction would take a second line, and the height has no room for one.
    RichEdit1->setLineWrapMode(QTextEdit::NoWrap);
    // The fifteen lines fill the area almost to the pixel: the default document margin would
    // push the last one out and bring up a scrollbar.
    RichEdit1->document()->setDocumentMargin(0);
    RichEdit1->setPlainText(InstructionLines().join(QLatin1Char('\n')));

    // Children are placed relative to their panel, the panels relative to the form. The bottom
    // strip starts at 386 - 49 = 337, where the text area (48 + 289) ends; the button ends at 550
    // + 75 = 625, 10 units short of the right edge.
    const int w = kClientWidth;
    pnlTop->setGeometry(scaled(0, 0, w, kTopHeight));
    imgIcon->setGeometry(scaled(8, 4, 32, 40));
    lb_Caption->setGeometry(scaled(53, 8, 200, 16));
    lb_Content->setGeometry(scaled(78, 28, 200, 16));
    Label1->setGeometry(scaled(539, 24, 90, 16));
    pnlBottom->setGeometry(scaled(0, kClientHeight - kBottomHeight, w, kBottomHeight));
    btnClose->setGeometry(scaled(550, 12, 75, 29));
    RichEdit1->setGeometry(scaled(0, kTopHeight, w, kClientHeight - kTopHeight - kBottomHeight));
}

// Nothing is deleted by hand: each widget has the form or one of its panels as parent, and Qt
// destroys children with the parent.
TzkGddmAddMemoForm::~TzkGddmAddMemoForm() = default;

QStringList TzkGddmAddMemoForm::InstructionLines()
{
    // Fifteen entries, the empty one included, and the text area is sized for that many. The
    // categories 4 and 11 named here are also the ones prefetchChecks picks out for the server, so
    // the two places must change together.
    return {
        QStringLiteral("导入文件接口"),
        QStringLiteral("    第一行为标题，数据从第二行开始  "),
        QStringLiteral("    第01列 -----账套编号"),
        QStringLiteral("    第02列 -----证券类别     4-基金,11-理财产品,例如：11         "),
        QStringLiteral("    第03列 -----证券代码            "),
        QStringLiteral("    第04列 -----是否转投     0-否;1-是,例如：0           "),
        QStringLiteral("    第05列 -----转投模式     1-每日转投;2-按转投日期,例如：1"),
        QStringLiteral("    第06列 -----转投日期     8位数字格式,例如：20190101"),
        QString(),
        QStringLiteral("备注："),
        QStringLiteral("1.是否转投选否时，转投模式和转投日期数据不读取存储内容为空。"),
        QStringLiteral("2.是否转投选是，转投模式选每日转投时，转投日期数据不读取存储内容为空。"),
        QStringLiteral("3.证券代码只支持填入交易市场为银行间，证券类别为基金和理财产品，且类型为货币型的证券。"),
        QStringLiteral("4.数据唯一约束：同账套和证券下：只能为设置不转投或按日转或按日期转投，"),
        QStringLiteral("在按日期转投模式下，可以多条不同的日期的数据"),
    };
}

QString TzkGddmAddMemoForm::TemplateSheetName()
{
    return QStringLiteral("红利转投资频率设置数据");
}

QStringList TzkGddmAddMemoForm::TemplateTitles()
{
    // The order is that of the sheet's columns A to F. The import skips the first row and reads
    // cells by position, so moving a title here would lead users to fill in the wrong column.
    return {QStringLiteral("账套编号"), QStringLiteral("证券类别"), QStringLiteral("证券代码"),
            QStringLiteral("是否转投"), QStringLiteral("转投模式"), QStringLiteral("转投日期")};
}

void TzkGddmAddMemoForm::Label1Click()
{
    const QString fileName =
        zk::getSaveFileName(this, QStringLiteral("选择文件存放路径"), QStringLiteral("红利转投资频率设置导入模板.xls"),
                            zkimport::qtDialogFilter(QStringLiteral("Excel文件(*.xls)|*.xls")),
                            false);   // SaveImportTemplate asks before it overwrites
    // An empty name means the dialog was left without a choice. The result of the save is not
    // needed here, as it reports its own failures.
    if (!fileName.isEmpty())
        SaveImportTemplate(fileName);
}

bool TzkGddmAddMemoForm::eventFilter(QObject *watched, QEvent *event)
{
    // The type is tested before the cast, because only then is the event known to be a
    // QMouseEvent. Releases of other buttons go on to the base class.
    if (watched == Label1 && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        Label1Click();
        // The click is used up here; the label itself does not receive it.
        return true;
    }
    return ui::TForm::eventFilter(watched, event);
}

void TzkGddmAddMemoForm::showEvent(QShowEvent *event)
{
    ui::TForm::showEvent(event);
    // A window is shown again after being hidden, and centring it each time would undo a move made
    // by the user.
    if (m_placed)
        return;
    m_placed = true;
    // Centred on the host's main window, whichever window is active, else on the screen.
    CentreOnMainForm();
}
