// OK in the settings editor: add, edit or verify on the server (texts from saveparams.h); the
// dialog closes with OK only when the server accepted the request.

#include <QPushButton>

#include "data/ansicodepage.h"
#include "zkfa/bussinessmethod.h"
#include "zklib/dates.h"
#include "zklib/msgbox.h"

#include "dlgcontrols.h"
#include "saveparams.h"
#include "zkDivrinSet.h"

namespace {

int callNarrow(const QString &method, const QString &parameters, QString &error)
{
    data::Variant reply;
    return BussinessMethod(method, data::AnsiCodePage::fromUnicode(parameters), reply, error);
}

} // namespace

void TDivrinSet::BBtnOKClick()
{
    if (cbbZqdm->Value().isEmpty()) {
        zkMsgBox(this, QStringLiteral("请选择正确的证券代码"), QStringLiteral("提示"), zk::MbIconWarning);
        return;
    }
    bool accepted = false;
    switch (FMode) {
    case emView:
        accepted = true;
        break;
    case emAdd:
        accepted = SubmitAdd();
        break;
    case emEdit:
        accepted = SubmitEdit();
        break;
    case emVerify:
        accepted = SubmitVerify();
        break;
    default:
        break;
    }
    if (accepted)
        SetModalResult(ui::mrOk);
}

QString TDivrinSet::formatSave(bool withKey) const
{
    SettingSave save;
    save.verifyOn = FVerifyOn;
    save.bh = FBh;
    save.ztbh = cbbZtbh->Value();
    save.zqnm = cbbZqdm->Value();
    save.sfzt = cbbSfzt->Value();
    save.ztms = save.sfzt == QStringLiteral("1") ? cbbZtms->Value() : QString();
    save.ztrq = save.sfzt == QStringLiteral("1") && save.ztms == QStringLiteral("2") ? zkDateToStr(dtpZtrq->GetDate())
                                                                                    : QString();
    return saveParameters(save, withKey);
}

bool TDivrinSet::SubmitAdd()
{
    QString error;
    if (callNarrow(QStringLiteral("Divrin_Add"), formatSave(false), error) >= 0)
        return true;
    if (!error.isEmpty())
        zkMsgBox(this, error, windowTitle(), zk::MbIconWarning);
    return false;
}

bool TDivrinSet::SubmitEdit()
{
    QString error;
    if (callNarrow(QStringLiteral("Divrin_Edit"), formatSave(true), error) >= 0)
        return true;
    if (!error.isEmpty())
        zkMsgBox(this, error, windowTitle(), zk::MbIconWarning);
    return false;
}

bool TDivrinSet::SubmitVerify()
{
    QString error;
    // The server approves only the pending change shown here, named by its number.
    if (callNarrow(QStringLiteral("Divrin_Verify"), verifyParameters(FBh, FBbh), error) >= 0)
        return true;
    // A refusal without a text is still a refusal: the dialog stays open.
    if (!error.isEmpty())
        zkMsgBox(this, error, QStringLiteral("复核"), zk::MbIconWarning);
    return false;
}
