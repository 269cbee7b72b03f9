/*
 * Shows the maker a modal list of the changes a checker sent back. AnnounceReturnedChanges asks
 * the server, turns the reply into a recordset and opens the window only when that holds rows. The
 * window hands the recordset on to its grid, and the book lists pass through to label the account
 * books.
 */
#include "review/zkReturnedFrm.h"

#include <QLabel>
#include <QPushButton>

#include "review/reviewgrid.h"
#include "ui/screen.h"
#include "zkfa/bussinessmethod.h"

TzkReturnedFrm::TzkReturnedFrm(QWidget *parent, std::shared_ptr<data::Recordset> returns,
                               const QStringList &bookKeys, const QStringList &bookTexts)
    : ui::TForm(parent)
{
    setObjectName(QStringLiteral("zkReturnedFrm"));
    setWindowTitle(QStringLiteral("修改被退回"));
    resize(ui::scaleFrom96(1090), ui::scaleFrom96(320));

    // The count is read here because the std::move below gives the recordset to the grid and
    // leaves returns empty.
    lblTitle = review::titleLabel(this, QStringLiteral("您有%1条修改被退回").arg(returns->recordCount()));

    // Keys and texts pair up by position, so an l_xgbz of 2 shows as 修改; bookKeys and bookTexts
    // must run parallel in the same way.
    DBGridEh1 = review::makeGrid(this, std::move(returns),
                                 {{"l_ztbh", "账套", 150, bookKeys, bookTexts},
                                  {"vc_zqdm", "证券代码", 80},
                                  {"vc_zqjc", "证券名称", 120},
                                  {"l_xgbz", "修改类型", 60, {"1", "2", "3"}, {"新增", "修改", "删除"}},
                                  {"d_date", "转投日期", 90},
                                  {"vc_thr", "退回人", 70},
                                  {"d_thsj", "退回时间", 140},
                                  {"vc_thyy", "退回原因", 420}});

    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnClose, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrOk); });

    review::layOutListWindow(this, {lblTitle}, DBGridEh1, {btnClose});
}

void AnnounceReturnedChanges(QWidget *owner, const QStringList &bookKeys, const QStringList &bookTexts)
{
    data::Variant reply;
    QString error;
    if (BussinessMethod(QStringLiteral("Divrin_Returned"), QStringLiteral("<Params/>"), reply, error) < 0)
        return;
    std::shared_ptr<data::Recordset> rows = zkfa::readRowset(
        reply, &error, {"l_ztbh", "vc_zqdm", "vc_zqjc", "l_xgbz", "vc_thr", "d_thsj", "vc_thyy"});
    if (!rows || rows->recordCount() == 0)
        return;
    // The form lives on the stack, so it and its grid are gone once ShowModal returns.
    TzkReturnedFrm form(owner, std::move(rows), bookKeys, bookTexts);
    form.CentreOnMainForm(true);
    form.ShowModal();
}
