/*
 * Fetches the change history of one record and shows it in a modal grid with changed cells in red
 * and an export button. The free function calls the server, checks the reply and opens the window
 * only when rows could be read. The constructor has the raw rows converted to display texts, and
 * the grid then colours its cells from the mask that the conversion left in each row.
 */
#include "review/zkDivrinHistoryFrm.h"

#include <QLabel>
#include <QPushButton>

#include "host/zkLib.h"
#include "host/zkfaLib.h"
#include "review/reviewgrid.h"
#include "review/settinghistory.h"
#include "ui/screen.h"

namespace {

const QString kCaption = QStringLiteral("变更历史");

} // namespace

// The history is read only during construction; the grid works on the converted copy.
TzkDivrinHistoryFrm::TzkDivrinHistoryFrm(QWidget *parent, data::Recordset &history, const QString &title)
    : ui::TForm(parent)
{
    setObjectName(QStringLiteral("zkDivrinHistoryFrm"));
    setWindowTitle(kCaption);
    resize(ui::scaleFrom96(1040), ui::scaleFrom96(380));

    lblTitle = review::titleLabel(this, title);

    // These columns must keep the order of HistoryColumn, because the colouring below uses a
    // column's index as its bit number. The mask field itself gets no column.
    DBGridEh1 = review::makeGrid(this, review::historyRows(history),
                                 {{"d_time", "操作时间", 140},
                                  {"vc_czy", "操作员", 70},
                                  {"vc_action", "操作", 50},
                                  {"vc_ztbh", "账套", 50},
                                  {"vc_zqdm", "证券代码", 80},
                                  {"vc_sfzt", "是否转投", 70},
                                  {"vc_ztms", "转投模式", 150},
                                  {"vc_ztrq", "转投日期", 170},
                                  {"vc_thyy", "退回原因", 320}});
    // Looked up once here, so that the handler, which runs for each cell, need not search by name.
    const int changedField = DBGridEh1->dataSet()->fieldByName(QStringLiteral("l_changed")).index();
    DBGridEh1->onGetCellParams.set(
        [this, changedField](ui::TColumnEh *column, ui::GridCellParams &params) {
            const int mask = DBGridEh1->dataSet()->valueAt(params.recNo, changedField).toInt();
            // With a mask of 64 only column 6, 转投模式, turns red; a mask of 0 leaves the row in its
            // normal colour.
            if (mask & (1 << column->index()))
                params.fontColor = Qt::red;
        },
        this);

    actExportExcel = new TRepExportExcel(this);
    actExportExcel->SetGrid(DBGridEh1);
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

// Blocks until the window is closed. Each failure path returns before a window is created.
void ShowSettingHistory(QWidget *owner, const data::Variant &bh, const QString &title)
{
    TXMLOperator doc(QStringLiteral("<Params/>"));
    doc.SetElement(QString(), QStringLiteral("bh"), bh);
    data::Variant reply;
    QString error;
    if (BussinessMethod(QStringLiteral("Divrin_History"), doc.XML(), reply, error) < 0) {
        // A failed call without error text ends silently.
        if (!error.isEmpty())
            zkMsgBox(owner, error, kCaption, zk::MbIconWarning);
        return;
    }
    // The fields the window reads; a reply without them says so instead of showing blanks.
    std::shared_ptr<data::Recordset> history = zkfa::readRowset(
        reply, &error,
        {"d_time", "vc_czy", "vc_action", "l_ztbh_old", "l_ztbh", "vc_zqdm_old", "vc_zqdm", "l_sfzt_old", "l_sfzt",
         "l_ztms_old", "l_ztms", "d_date_old", "d_date", "vc_thyy"});
    if (!history) {
        // Here a message always appears, with a general text standing in when the reader gave no
        // reason.
        zkMsgBox(owner, error.isEmpty() ? QStringLiteral("读取变更历史失败！") : error, kCaption, zk::MbIconWarning);
        return;
    }
    // The form lives on the stack and ShowModal returns only after closing, so the form is
    // destroyed before the recordset it was built from.
    TzkDivrinHistoryFrm form(owner, *history, title);
    form.CentreOnMainForm(true);
    form.ShowModal();
}
