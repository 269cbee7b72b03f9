/*
 * Builds the dialog for one setting, loads a record into it and keeps its dependent fields in
 * step. The constructor creates the controls and runs FormCreate, which fills the lists and
 * applies the field rules to an empty dialog. The entry routines then set FMode and, except for an
 * add, FBh before they call LoadRecord, which reads FMode for its request and ends in applyMode.
 * For a modified record LoadRecord keeps the recordset with both versions in FOrigData, which the
 * two radio buttons of the footer switch between.
 */
#include "zkDivrinSet.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "contract/codes.h"
#include "data/dataerror.h"
#include "sysparam/zkPubUtils.h"
#include "ui/faultbarrier.h"
#include "ui/screen.h"
#include "zkfa/adodata.h"
#include "zkfa/bussinessmethod.h"
#include "zkfa/xmloperator.h"
#include "zklib/comboboxvalue.h"
#include "zklib/customcombobox.h"
#include "zklib/datetimepicker.h"
#include "zklib/msgbox.h"

#include "dlgcontrols.h"
#include "securitycodes.h"

namespace {

const QString kCaption = QStringLiteral("红利转投资频率设置");
// The client area at 96 pixels per inch.
constexpr int kClientWidth = 369;
constexpr int kClientHeight = 321;

int px(int pixels)
{
    return ui::scaleFrom96(pixels);
}

QLabel *label(QWidget *parent, const char *name, const QString &caption, int left, int top)
{
    auto *result = new QLabel(caption, parent);
    result->setObjectName(QLatin1String(name));
    result->move(px(left), px(top));
    result->adjustSize();
    return result;
}

template<typename Control>
Control *field(QWidget *parent, const char *name, int left, int top, int width, int height)
{
    auto *result = new Control(parent);
    result->setObjectName(QLatin1String(name));
    result->setGeometry(px(left), px(top), px(width), px(height));
    return result;
}

} // namespace

TDivrinSet::TDivrinSet(QWidget *parent) : TBaseDialogForm(parent)
{
    setWindowTitle(kCaption);
    SetClientSize(kClientWidth, kClientHeight);
    BBtnOK->move(px(209), BBtnOK->y());
    BBtnCancel->move(px(286), BBtnCancel->y());
    connect(BBtnOK, &QPushButton::clicked, this, ui::guardedSlot(kCaption, [this] { BBtnOKClick(); }));
    LabelTitle->setText(kCaption);
    LabelTitle->adjustSize();
    LabelDesc->clear();

    VerifyPanel = new TPanel(PanelFoot);
    VerifyPanel->setObjectName(QStringLiteral("VerifyPanel"));
    VerifyPanel->setGeometry(px(-2), px(8), px(213), px(25));
    VerifyPanel->hide();
    RadioButton1 = field<QRadioButton>(VerifyPanel, "RadioButton1", 12, 5, 97, 17);
    RadioButton1->setText(QStringLiteral("查看原始数据"));
    RadioButton2 = field<QRadioButton>(VerifyPanel, "RadioButton2", 108, 5, 97, 17);
    RadioButton2->setText(QStringLiteral("查看修改数据"));
    // Checked before the connection below is made, so construction does not run the handler. A
    // switch toggles both buttons, and only the one turned on reacts, so the view is refreshed
    // once.
    RadioButton2->setChecked(true);
    for (QRadioButton *radio : {RadioButton1, RadioButton2})
        connect(radio, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                ui::guarded(kCaption, [this] { RadioButton2Click(); });
        });

    buildFields();
    FormCreate();
}

TDivrinSet::~TDivrinSet() = default;

void TDivrinSet::buildFields()
{
    Panel2 = new TPanel(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    editor::setAlign(Panel2, editor::Align::Client);

    cbbZtbh = field<TDlgComboBook>(Panel2, "cbbZtbh", 109, 14, 201, 20);
    cbbZtbh->SetBookType(QStringLiteral("用户账套"));
    cbbZtbh->SetEntryID(0);
    cbbZtbh->SetMultiSelect(false);
    cbbZtbh->SetShowEditButton(true);
    Label2 = label(Panel2, "Label2", QStringLiteral("选择账套＊"), 44, 18);
    Label3 = label(Panel2, "Label3", QStringLiteral("证券代码＊    "), 44, 47);

    cbbZqdm = field<TDlgComboBoxValue>(Panel2, "cbbZqdm", 109, 44, 200, 20);
    cbbZqdm->SetStyle(TzkComboBoxValue::csDropDown);
    cbbZqdm->setCompleter(nullptr); // no auto-complete: MatchText narrows the list instead
    cbbZqdm->SetMatchText(true);
    cbbZqdm->SetMatchDirection(TzkComboBoxValue::mdPartial);
    cbbZqdm->setMaxVisibleItems(16);
    connect(cbbZqdm, &TzkCustomComboBox::Change, this, ui::guardedSlot(QStringLiteral("证券信息填充"), [this] { cbbZqdmChange(); }));

    cbbJysc = field<TDlgComboBoxValue>(Panel2, "cbbJysc", 109, 102, 200, 20);
    cbbJysc->SetStyle(TzkComboBoxValue::csDropDownList);
    lblJYSC = label(Panel2, "lblJYSC", QStringLiteral("交易市场＊"), 44, 105);
    lblZQLB = label(Panel2, "lblZQLB", QStringLiteral("证券类别＊"), 44, 75);
    cbbZqlb = field<TDlgComboBoxValue>(Panel2, "cbbZqlb", 109, 73, 200, 20);
    cbbZqlb->SetStyle(TzkComboBoxValue::csDropDownList);
    // FormCreate reads this blank entry back before it fills the list from the dictionary.
    cbbZqlb->AddItemValue(QString(), QString());

    cbbSfzt = field<TDlgComboBoxValue>(Panel2, "cbbSfzt", 109, 132, 200, 20);
    cbbSfzt->SetStyle(TzkComboBoxValue::csDropDownList);
    cbbSfzt->AddItemValue(QStringLiteral("否"), QStringLiteral("0"));
    cbbSfzt->AddItemValue(QStringLiteral("是"), QStringLiteral("1"));
    cbbSfzt->SetItemIndex(0);
    // Connected after the first selection: cbbSfztChange uses cbbZtms and dtpZtrq, which are not
    // created yet here, so no Change from SetItemIndex may reach it. The same holds for cbbZtms
    // below, whose handler needs dtpZtrq.
    connect(cbbSfzt, &TzkCustomComboBox::Change, this, ui::guardedSlot(kCaption, [this] { cbbSfztChange(); }));
    Label1 = label(Panel2, "Label1", QStringLiteral("是否转投＊"), 44, 135);

    cbbZtms = field<TDlgComboBoxValue>(Panel2, "cbbZtms", 109, 162, 200, 20);
    cbbZtms->SetStyle(TzkComboBoxValue::csDropDownList);
    cbbZtms->AddItemValue(QStringLiteral("每日转投"), QStringLiteral("1"));
    cbbZtms->AddItemValue(QStringLiteral("按转投日期"), QStringLiteral("2"));
    cbbZtms->SetItemIndex(0);
    connect(cbbZtms, &TzkCustomComboBox::Change, this, ui::guardedSlot(kCaption, [this] { cbbZtmsChange(); }));
    Label4 = label(Panel2, "Label4", QStringLiteral("转投模式＊"), 44, 166);
    lbl1 = label(Panel2, "lbl1", QStringLiteral("转投日期＊"), 44, 196);

    dtpZtrq = field<TDlgDateTimePicker>(Panel2, "dtpZtrq", 109, 192, 200, 21);
    dtpZtrq->SetKind(TzkfDateTimePicker::dtkDate);
    dtpZtrq->setCalendarPopup(true);
    dtpZtrq->setProperty("Tag", 1);

    // The designed tab order of the body; it differs from the creation order for 类别/市场.
    const QList<QWidget *> order = FieldControls();
    for (int i = 0; i < order.size(); ++i)
        SetTabOrder(order[i], i);
}

// Position i here belongs to position i of FieldNames, for example cbbSfzt and l_sfzt at 4;
// ShowRecord and MarkChanges pair them by index. The list also gives the tab order, so moving an
// entry changes both.
QList<QWidget *> TDivrinSet::FieldControls() const
{
    return {cbbZtbh, cbbZqdm, cbbZqlb, cbbJysc, cbbSfzt, cbbZtms, dtpZtrq};
}

QStringList TDivrinSet::FieldNames()
{
    return {QStringLiteral("l_ztbh"), QStringLiteral("l_zqnm"), QStringLiteral("l_zqlb"),
            QStringLiteral("l_sclb"), QStringLiteral("l_sfzt"), QStringLiteral("L_ztms"),
            QStringLiteral("d_date")};
}

// Runs inside the constructor, while FMode is still emView and FBh is empty, so it can only do
// what is common to all modes. Anything that depends on the mode belongs in applyMode.
void TDivrinSet::FormCreate()
{
    TBaseDialogForm::FormCreate();
    // Read once and kept, so that the request in LoadRecord and the Verify value of a later save
    // agree for the life of the dialog.
    FVerifyOn = ReviewSwitchOn();

    QStringList values, texts;
    FillDictionary(QStringLiteral("交易市场"), &values, &texts);
    cbbJysc->SetItemsValues(texts, values);
    cbbJysc->SetValue(QStringLiteral("3"));
    // Unlike 交易市场 above, the lists passed in start with the items the box already holds.
    values = cbbZqlb->Values();
    texts = cbbZqlb->Items();
    FillDictionary(QStringLiteral("证券类别"), &values, &texts);
    cbbZqlb->SetItemsValues(texts, values);
    cbbZqlb->SetItemIndex(0);

    if (!fillSecurityCodes(*cbbZqdm, this))
        return;
    cbbZqdm->SetItemIndex(-1);
    // Selecting by program runs no field rule, so the handlers are called by hand here and at the
    // end. 类别 and 市场 follow from the chosen security, which is why the user cannot edit them.
    cbbZqdmChange();
    SetControlReadOnly(cbbZqlb, true);
    SetControlReadOnly(cbbJysc, true);
    cbbSfztChange();
}

void TDivrinSet::LoadRecord(const QString &key)
{
    TXMLOperator document(QStringLiteral("<Params/>"));
    document.SetElement(QString(), QStringLiteral("bh"), key);
    document.SetElement(QString(), QStringLiteral("Verify"), FVerifyOn ? 1 : 0);
    // Only emEdit asks for "Edit"; verify mode sends "View" like the view mode.
    if (FVerifyOn)
        document.SetElement(QString(), QStringLiteral("Action"),
                            FMode == emEdit ? QStringLiteral("Edit") : QStringLiteral("View"));
    data::Variant reply;
    QString error;
    if (BussinessMethod(QStringLiteral("Divrin_Item"), document.XML(), reply, error) < 0) {
        zkMsgBox(this, error, windowTitle(), zk::MbIconStop);
        return;
    }

    // A field of the form missing from the reply is reported by ShowRecord and its control left
    // as it is; a reply without the record's key, or under review without the change kind that
    // tells the pending row from the committed one, cannot be loaded at all.
    QStringList required{QStringLiteral("l_bh")};
    if (FVerifyOn)
        required << QStringLiteral("l_xgbz");
    const std::shared_ptr<data::Recordset> rs = zkfa::readRowset(reply, &error, required);
    if (!error.isEmpty()) {
        zkMsgBox(this, error, windowTitle(), zk::MbIconStop);
        return;
    }
    const int rows = rs ? rs->recordCount() : 0;
    if (rows > 0) {
        // With review on, a changed record can come as two rows, the pending one with l_xgbz above
        // 0 and the committed one with 0. The filter then picks the pending row for display. A
        // single row is shown whatever its l_xgbz says.
        const bool review = FVerifyOn && rows > 1;
        try {
            if (review)
                rs->setFilter(QStringLiteral("l_xgbz>0"));
            rs->moveFirst();
            if (!rs->eof()) {
                const data::Variant kind = TpsADOData::GetFieldValue(*rs, QStringLiteral("l_xgbz"));
                // Can turn true only in the conversion of a value that is present: an empty l_xgbz
                // gives ChangeNone with ok still false, and the comparison view stays closed.
                bool ok = false;
                const int change = kind.isNullOrEmpty() ? divrin::ChangeNone : int(kind.toInt64(&ok));
                ShowRecord(*rs, FieldControls(), FieldNames());
                // The number of the pending change shown, which a verify names.
                if (rs->fieldIndex(QStringLiteral("l_bbh")) >= 0)
                    FBbh = TpsADOData::GetFieldValue(*rs, QStringLiteral("l_bbh")).toString();
                // The order matters: the fields already show the pending row when the same
                // recordset is filtered to the committed one, so MarkChanges compares new values
                // on screen with old values in the record. FOrigData and the panel are set only if
                // a committed row exists. The filter stays on that row afterwards, while the
                // fields show the pending one; RadioButton2Click therefore sets the filter anew at
                // each switch.
                if (review && ok && change == divrin::ChangeModified) {
                    rs->setFilter(QStringLiteral("l_xgbz=0"));
                    rs->moveFirst();
                    if (!rs->eof()) {
                        FOrigData = rs;
                        VerifyPanel->show();
                        MarkChanges(*rs, FieldControls(), FieldNames());
                    }
                }
            }
        } catch (const data::DataError &) {
            // An answer without the change field has no pending row to tell apart.
        }
    }
    // Comes after the fields are filled, because the edit mode derives its read-only states from
    // the values shown. It also runs when the reply held no rows.
    applyMode();
}

// View and verify make everything read-only, while edit works out the state of 转投模式 and 转投日期 from
// the loaded values. The title label is resized last because its text differs by mode.
void TDivrinSet::applyMode()
{
    switch (FMode) {
    case emView:
        SetAllReadOnly();
        BBtnOK->hide();
        LabelTitle->setText(QStringLiteral("查看"));
        BBtnCancel->setText(QStringLiteral("关闭"));
        break;
    case emEdit:
        LabelTitle->setText(QStringLiteral("编辑"));
        followLoadedValues();
        break;
    case emVerify:
        SetAllReadOnly();
        BBtnOK->setText(QStringLiteral("复核"));
        LabelTitle->setText(QStringLiteral("复核"));
        break;
    default:
        break;
    }
    LabelTitle->adjustSize();
}

// Filling the fields by program runs no field rule, so after loading a setting for editing the
// mode and date fields would keep the read-only state of an empty dialog: a daily or dated
// setting could then not be changed without switching 是否转投 off and on. Give them the state
// the rules give for the values shown, without changing any value.
void TDivrinSet::followLoadedValues()
{
    // 是否转投 1 with 转投模式 2 opens both fields, 1 with 1 opens the mode only, and 0 locks both.
    const bool reinvest = cbbSfzt->Value() == QStringLiteral("1");
    SetControlReadOnly(cbbZtms, !reinvest);
    const bool onDate = reinvest && cbbZtms->Value() == QStringLiteral("2");
    SetControlReadOnly(dtpZtrq, !onDate);
}

// Unlike followLoadedValues, this changes values: 否 clears the mode, anything else selects its
// first entry, 每日转投. The closing cbbZtmsChange has the last word on the date. After a switch to 是
// the date is opened here, but the mode is now "1" and not "2", so the date ends read-only again
// until 按转投日期 is chosen.
void TDivrinSet::cbbSfztChange()
{
    if (cbbSfzt->Value() == QStringLiteral("0")) {
        cbbZtms->SetItemIndex(-1);
        SetControlReadOnly(cbbZtms, true);
        dtpZtrq->SetFormat(QStringLiteral("''"));
        SetControlReadOnly(dtpZtrq, true);
    } else {
        cbbZtms->SetItemIndex(0);
        SetControlReadOnly(cbbZtms, false);
        dtpZtrq->SetFormat(QString());
        SetControlReadOnly(dtpZtrq, false);
    }
    cbbZtmsChange();
}

void TDivrinSet::cbbZtmsChange()
{
    // formatSave sends the date under the same two conditions, so the two places must change
    // together.
    const bool onDate = cbbZtms->Value() == QStringLiteral("2") && cbbSfzt->Value() == QStringLiteral("1");
    dtpZtrq->SetFormat(onDate ? QString() : QStringLiteral("''"));
    SetControlReadOnly(dtpZtrq, !onDate);
}

// Asks the server for the category and market of the chosen security. When the call fails or gives
// no row, 类别 and 市场 keep the values they had.
void TDivrinSet::cbbZqdmChange()
{
    // The value is one of our own list's numbers or empty; escaped all the same.
    const QString parameters = QStringLiteral("<Param zqnm=\"%1\"/>").arg(cbbZqdm->Value().toHtmlEscaped());
    data::Variant reply;
    QString error;
    if (BussinessMethod(QStringLiteral("Divrin_FillZqxx"), parameters, reply, error) < 0) {
        if (!error.isEmpty())
            zkMsgBox(this, error, QStringLiteral("证券信息填充"), zk::MbIconWarning);
        return;
    }
    const auto rs = zkfa::readRowset(reply, &error, {QStringLiteral("l_zqlb"), QStringLiteral("l_sclb")});
    if (!error.isEmpty())
        zkMsgBox(this, error, QStringLiteral("证券信息填充"), zk::MbIconWarning);
    if (rs && rs->recordCount() > 0) {
        rs->moveFirst();
        cbbZqlb->SetValue(TpsADOData::GetFieldValue(*rs, QStringLiteral("l_zqlb")).toString());
        cbbJysc->SetValue(TpsADOData::GetFieldValue(*rs, QStringLiteral("l_sclb")).toString());
    }
}

static bool runEditor(TDivrinSet &dialog)
{
    return dialog.ShowModal() == ui::mrOk;
}

bool ShowEditorAdd()
{
    // No LoadRecord here, and so no applyMode: an add starts from the state FormCreate left.
    TDivrinSet dialog;
    dialog.FMode = TDivrinSet::emAdd;
    return runEditor(dialog);
}

bool ShowEditorEdit(const data::Variant &key, bool viewOnly)
{
    TDivrinSet dialog;
    dialog.FMode = viewOnly ? TDivrinSet::emView : TDivrinSet::emEdit;
    // An array key counts as no key: FBh becomes empty, and the request goes out with an empty bh.
    dialog.FBh = key.isArray() ? QString() : key.toString();
    dialog.LoadRecord(dialog.FBh);
    return runEditor(dialog);
}

bool ShowEditorVerify(const data::Variant &key, TReturnHandler onReturn)
{
    TDivrinSet dialog;
    dialog.FMode = TDivrinSet::emVerify;
    dialog.FBh = key.isArray() ? QString() : key.toString();
    if (onReturn) {
        // Left of 复核, the same size.
        dialog.BBtnReturn = new QPushButton(QStringLiteral("退回"), dialog.PanelFoot);
        dialog.BBtnReturn->setObjectName(QStringLiteral("BBtnReturn"));
        // With OK 70 wide at x 209, the new button starts at 209 - 70 - 7 = 132, a gap of 7. It is
        // anchored before the dialog is widened below, so the anchor is in place when the width
        // changes.
        dialog.BBtnReturn->setGeometry(dialog.BBtnOK->geometry().translated(-dialog.BBtnOK->width() - 7, 0));
        editor::setAnchorRight(dialog.BBtnReturn);
        // Wider by the button, so that the footer's view choice keeps its room.
        dialog.SetClientSize(kClientWidth + 80, kClientHeight);
        // The dialog is captured by reference, which holds because the click can only come while
        // runEditor below is showing it. FBbh is read at the click, after LoadRecord has filled
        // it. If the handler returns false, the dialog stays open.
        QObject::connect(dialog.BBtnReturn, &QPushButton::clicked, &dialog, [&dialog, onReturn] {
            if (onReturn(&dialog, dialog.FBh, dialog.FBbh))
                dialog.SetModalResult(ui::mrOk);
        });
    }
    dialog.LoadRecord(dialog.FBh);
    return runEditor(dialog);
}
