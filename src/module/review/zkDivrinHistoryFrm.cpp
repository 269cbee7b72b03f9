/*
 * Fetches the change history of one setting and shows it in a modal, read-only grid that can be
 * exported. ShowSettingHistory calls the server, checks the reply's fields and only then builds
 * the window, so a failure ends in a message and no empty window appears. The constructor converts
 * the records into display rows and marks changed cells by the bit mask those rows carry. Column
 * and window widths are settled on first showing, since they depend on the font in use.
 */
#include "review/zkDivrinHistoryFrm.h"

#include <algorithm>

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "review/reviewgrid.h"
#include "review/settinghistory.h"
#include "ui/screen.h"
#include "zkfa/bussinessmethod.h"
#include "zkfa/reportactions.h"
#include "zkfa/xmloperator.h"
#include "zklib/msgbox.h"

namespace {

const QString kCaption = QStringLiteral("变更历史");

} // namespace

TzkDivrinHistoryFrm::TzkDivrinHistoryFrm(QWidget *parent, data::Recordset &history, const QString &title,
                                         const QStringList &bookKeys, const QStringList &bookTexts)
    : ui::TForm(parent)
{
    setObjectName(QStringLiteral("zkDivrinHistoryFrm"));
    setWindowTitle(kCaption);
    resize(ui::scaleFrom96(1040), ui::scaleFrom96(380));

    lblTitle = review::titleLabel(this, title);

    // The columns must keep the order of HistoryColumn: both the red marks and the fitting of the
    // reason column address them by position. The hidden mask field l_changed gets no column.
    DBGridEh1 = review::makeGrid(this, review::historyRows(history, bookKeys, bookTexts),
                                 {{"d_time", "操作时间", 140},
                                  {"vc_czy", "操作员", 70},
                                  {"vc_action", "操作", 50},
                                  {"vc_ztbh", "账套", 150},
                                  {"vc_zqdm", "证券代码", 80},
                                  {"vc_sfzt", "是否转投", 70},
                                  {"vc_ztms", "转投模式", 150},
                                  {"vc_ztrq", "转投日期", 170},
                                  {"vc_thyy", "退回原因", 320}});
    // The field's position is looked up once, as the handler below runs for cell after cell.
    const int changedField = DBGridEh1->dataSet()->fieldByName(QStringLiteral("l_changed")).index();
    DBGridEh1->onGetCellParams.set(
        [this, changedField](ui::TColumnEh *column, ui::GridCellParams &params) {
            // The mask is read from the record being drawn, which need not be the current one. A
            // mask of 72 has bits 3 and 6 set, so the book and mode cells of that row turn red.
            const int mask = DBGridEh1->dataSet()->valueAt(params.recNo, changedField).toInt();
            if (mask & (1 << column->index()))
                params.fontColor = Qt::red;
        },
        this);

    actExportExcel = new TRepExportExcel(this);
    actExportExcel->SetGrid(DBGridEh1);
    actExportExcel->SetFilteredOnly(true);   // the rows as shown, with their red marks
    actExportExcel->SetTitle(title);
    actExportExcel->SetSheetName(kCaption);
    btnExcel = new QPushButton(QStringLiteral("导出"), this);
    btnExcel->setObjectName(QStringLiteral("btnExcel"));
    connect(btnExcel, &QPushButton::clicked, actExportExcel, [this] { actExportExcel->Execute(); });
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnClose, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });

    review::layOutListWindow(this, {lblTitle}, DBGridEh1, {btnExcel, btnClose});
}

// Measured once the window has its fonts, on the first showing.
void TzkDivrinHistoryFrm::showEvent(QShowEvent *event)
{
    // Fitting happens once; a later showing keeps the widths as they are then.
    if (!FReasonFitted) {
        FReasonFitted = true;
        fitReasonColumn();
        // The window may have grown wider, so its earlier centred position no longer fits.
        CentreOnMainForm(true);
    }
    ui::TForm::showEvent(event);
}

// The reason of a return is read whole: its column is as wide as the longest one, and the
// window widens for its columns as far as the screen allows.
void TzkDivrinHistoryFrm::fitReasonColumn()
{
    ui::TColumnEh *reason = DBGridEh1->column(review::hcReason);
    const QFontMetrics metrics(DBGridEh1->font());
    // Starting from the laid-out width means the column can grow but never shrink, even when no
    // row has a reason.
    int widest = reason->width();
    // Records are numbered from 1 here, unlike the grid's columns, which start at 0. The extra 12
    // units keep the text clear of the cell's edges.
    for (int rec = 1; rec <= DBGridEh1->dataSet()->recordCount(); ++rec)
        widest = std::max(widest, metrics.horizontalAdvance(DBGridEh1->columnDisplayText(reason, rec))
                                      + ui::scaleFrom96(12));
    reason->setWidth(widest);
    // The window as wide as its columns (with the layout's margins, the grid's frame and a
    // scroll bar), as far as the screen allows.
    int columns = 0;
    for (int i = 0; i < DBGridEh1->columnCount(); ++i)
        columns += DBGridEh1->column(i)->width();
    const int needed = columns + ui::scaleFrom96(48);
    const QScreen *screen = this->screen();
    // If no screen is known, the needed width is taken without a limit.
    const int room = screen ? screen->availableGeometry().width() - ui::scaleFrom96(40) : needed;
    // Only the width changes, and never below the present one. At 96 dpi, columns totalling 1200
    // need 1248; a screen with 1280 available leaves room for 1240, so the window becomes 1240
    // wide and the grid has to scroll.
    resize(std::max(width(), std::min(needed, room)), height());
}

void ShowSettingHistory(QWidget *owner, const data::Variant &bh, const QString &title, const QStringList &bookKeys,
                        const QStringList &bookTexts)
{
    TXMLOperator doc(QStringLiteral("<Params/>"));
    doc.SetElement(QString(), QStringLiteral("bh"), bh);
    data::Variant reply;
    QString error;
    // A negative result is a failure; without an error text the function returns silently.
    if (BussinessMethod(QStringLiteral("Divrin_History"), doc.XML(), reply, error) < 0) {
        if (!error.isEmpty())
            zkMsgBox(owner, error, kCaption, zk::MbIconWarning);
        return;
    }
    // The fields the window reads; a reply without them says so instead of showing blanks.
    std::shared_ptr<data::Recordset> history = zkfa::readRowset(
        reply, &error,
        {"d_time", "vc_czy", "vc_action", "l_ztbh_old", "l_ztbh", "vc_zqdm_old", "vc_zqdm", "l_sfzt_old", "l_sfzt",
         "l_ztms_old", "l_ztms", "d_date_old", "d_date", "vc_thyy"});
    // Here the call itself succeeded but the reply could not be read, so a general message stands
    // in when no error text was given.
    if (!history) {
        zkMsgBox(owner, error.isEmpty() ? QStringLiteral("读取变更历史失败！") : error, kCaption, zk::MbIconWarning);
        return;
    }
    // The constructor copies what it needs into rows of its own. The window lives on the stack and
    // is gone once ShowModal returns.
    TzkDivrinHistoryFrm form(owner, *history, title, bookKeys, bookTexts);
    form.CentreOnMainForm(true);
    form.ShowModal();
}
