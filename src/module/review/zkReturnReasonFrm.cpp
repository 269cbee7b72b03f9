/*
 * Asks for the reason of a return in a modal dialog and hands it back as trimmed text. One
 * function, Reason, feeds the live counter, the checks behind the OK button and the final result,
 * so all three judge the same text. Typing beyond the limit is allowed and merely turns the
 * counter red; the OK handler refuses it.
 */
#include "review/zkReturnReasonFrm.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "ui/screen.h"
#include "zklib/msgbox.h"

namespace {

const QString kCaption = QStringLiteral("退回");

} // namespace

TzkReturnReasonFrm::TzkReturnReasonFrm(QWidget *parent, int count) : TBaseDialogForm(parent)
{
    setObjectName(QStringLiteral("zkReturnReasonFrm"));
    setWindowTitle(QStringLiteral("退回修改"));
    LabelTitle->setText(QStringLiteral("退回待复核的修改"));
    // For several records the text gives their number and says that one reason serves them all;
    // for a single one it explains what a return does.
    LabelDesc->setText(count > 1 ? QStringLiteral("当前选择的记录有%1条可退回，将以同一原因退回").arg(count)
                                 : QStringLiteral("退回后修改作废，修改人下次打开时将收到通知"));
    LabelDesc->adjustSize();
    LabelTitle->adjustSize();
    SetClientSize(392, 230);

    auto *label = new QLabel(QStringLiteral("退回原因"), this);
    label->setObjectName(QStringLiteral("lblReason"));
    label->setGeometry(ui::scaleFrom96(16), ui::scaleFrom96(60), ui::scaleFrom96(80), ui::scaleFrom96(18));
    memReason = new QPlainTextEdit(this);
    memReason->setObjectName(QStringLiteral("memReason"));
    memReason->setTabChangesFocus(true);
    memReason->setGeometry(ui::scaleFrom96(16), ui::scaleFrom96(80), ui::scaleFrom96(360), ui::scaleFrom96(84));
    lblLength = new QLabel(this);
    lblLength->setObjectName(QStringLiteral("lblLength"));
    lblLength->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblLength->setGeometry(ui::scaleFrom96(216), ui::scaleFrom96(166), ui::scaleFrom96(160), ui::scaleFrom96(18));
    connect(memReason, &QPlainTextEdit::textChanged, this, [this] { memReasonChange(); });
    connect(BBtnOK, &QPushButton::clicked, this, [this] { BBtnOKClick(); });
    // Called once by hand because no text has changed yet; otherwise the counter would stay blank
    // until the first key.
    memReasonChange();
    FormCreate();
    memReason->setFocus();
}

QString TzkReturnReasonFrm::Reason() const
{
    return memReason->toPlainText().trimmed();
}

void TzkReturnReasonFrm::memReasonChange()
{
    // Surrounding spaces and line breaks are not counted. The size is in UTF-16 units, so a
    // character outside the basic plane, such as an emoji, counts as two.
    const int length = int(Reason().size());
    lblLength->setText(QStringLiteral("%1/%2").arg(length).arg(kMaxReason));
    QPalette palette = lblLength->palette();
    // The normal colour is taken from the palette's Text role, which is never altered here, so the
    // red goes away once the text is short enough.
    palette.setColor(QPalette::WindowText, length > kMaxReason ? Qt::red : palette.color(QPalette::Text));
    lblLength->setPalette(palette);
}

// Both refusals leave the result unset and put the cursor back in the text, so what was typed can
// be corrected.
void TzkReturnReasonFrm::BBtnOKClick()
{
    const QString reason = Reason();
    if (reason.isEmpty()) {
        zkMsgBox(this, QStringLiteral("请填写退回原因！"), kCaption, zk::MbIconWarning);
        memReason->setFocus();
        return;
    }
    if (reason.size() > kMaxReason) {
        zkMsgBox(this, QStringLiteral("退回原因不能超过%1个字，当前为%2个字！").arg(kMaxReason).arg(reason.size()),
                 kCaption, zk::MbIconWarning);
        memReason->setFocus();
        return;
    }
    SetModalResult(ui::mrOk);
}

// An empty string means cancelled. It cannot be confused with a confirmed answer, because the OK
// handler accepts no empty reason.
QString AskReturnReason(QWidget *owner, int count)
{
    TzkReturnReasonFrm form(owner, count);
    return form.ShowModal() == ui::mrOk ? form.Reason() : QString();
}
