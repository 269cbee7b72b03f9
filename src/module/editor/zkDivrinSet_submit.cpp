// OK in the settings editor: add, edit or verify on the server; the dialog closes with OK
// only when the server accepted the request.

#include <QPushButton>

#include "data/ansicodepage.h"
#include "zkfa/bussinessmethod.h"
#include "zklib/dates.h"
#include "zklib/msgbox.h"

#include "dlgcontrols.h"
#include "zkDivrinSet.h"

namespace {

// Each %s of the template, in turn, by the next value as an XML attribute value: a value can
// neither end its attribute nor add one. Valid values (numbers, dates) pass unchanged.
QString fillTemplate(const QString &pattern, const QStringList &values)
{
    QString result;
    qsizetype from = 0;
    for (const QString &value : values) {
        const qsizetype at = pattern.indexOf(QLatin1String("%s"), from);
        if (at < 0)
            break;
        result += pattern.mid(from, at - from) + value.toHtmlEscaped();
        from = at + 2;
    }
    return result + pattern.mid(from);
}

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
    const QString sfzt = cbbSfzt->Value();
    const QString ztms = sfzt == QStringLiteral("1") ? cbbZtms->Value() : QString();
    const QString ztrq = sfzt == QStringLiteral("1") && ztms == QStringLiteral("2")
        ? zkDateToStr(dtpZtrq->GetDate())
        : QString();
    QStringList values{FVerifyOn ? QStringLiteral("1") : QStringLiteral("0")};
    if (withKey)
        values << FBh;
    values << cbbZtbh->Value() << cbbZqdm->Value() << sfzt << ztms << ztrq;
    return fillTemplate(
        withKey ? QStringLiteral("<Param Verify=\"%s\" bh=\"%s\" ztbh=\"%s\" zqnm=\"%s\" sfzt=\"%s\" ztms=\"%s\" ztrq=\"%s\" />")
                : QStringLiteral("<Param Verify=\"%s\" ztbh=\"%s\" zqnm=\"%s\" sfzt=\"%s\" ztms=\"%s\" ztrq=\"%s\" />"),
        values);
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
    if (callNarrow(QStringLiteral("Divrin_Verify"),
                   fillTemplate(QStringLiteral("<Param bh=\"%s\" bbh=\"%s\"/>"), {FBh, FBbh}), error) >= 0)
        return true;
    // A refusal without a text is still a refusal: the dialog stays open.
    if (!error.isEmpty())
        zkMsgBox(this, error, QStringLiteral("复核"), zk::MbIconWarning);
    return false;
}
