// Construction of the list screen, loading of the list and the report actions.
#include "listscreen/zkShowDivrinForm.h"

#include <QActionGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "listscreen/selectmode.h"
#include "listscreen/settingcolumns.h"
#include "sysparam/zkPubUtils.h"
#include "ui/faultbarrier.h"
#include "zkfa/bussinessmethod.h"
#include "zkfa/combobook.h"
#include "zkfa/grants.h"
#include "zkfa/reportactions.h"
#include "zkfa/session.h"
#include "zklib/comboboxvalue.h"
#include "zklib/msgbox.h"

// The order of the steps matters. The list frame comes first because the toolbar takes its actions
// and icons from it; actlst1 and actImport must exist before buildToolBar, which puts them in the
// import menu. The bars in turn create the buttons, menu items and book chooser that the later
// steps use. The book is set last, when the events, columns, review switch and select mode are in
// place.
TShowDivrinForm::TShowDivrinForm(QWidget *owner) : ui::TFrame(owner)
{
    setObjectName(kShowDivrinFormName);
    resize(900, 500);

    // 1. Components.
    ListFrame = new TBaseListFrame(this);
    ListFrame->setObjectName("ListFrame");
    AccountListDataSet = new data::DataSet(this);
    AccountListDataSet->setObjectName("AccountListDataSet");
    // The frame is bound to this data set once; a reload replaces the recordset inside it, so the
    // binding holds for the screen's life.
    ListFrame->dsData->setDataSet(AccountListDataSet);
    // Hidden but needed: L_BH is the key field by which the frame and the batch run find a record.
    ListFrame->FindColumn("l_bh", true)->setVisible(false);
    ListFrame->acFind->SetShortCut({});
    ListFrame->acUndo->SetEnabled(true);
    ListFrame->acVerify->SetEnabled(true);
    QAction *copyItem = ListFrame->PopupMenu1->addAction("复制");
    copyItem->setVisible(false);

    actlst1 = new ui::TActionList(this);
    actlst1->setObjectName("actlst1");
    actlst1->SetImages(ListFrame->ImageList);
    actImport = actlst1->AddAction("actImport", "导入", 13);
    addAction(actImport);

    buildToolBar();
    buildSearchBar();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar1);
    layout->addWidget(Panel1);
    layout->addWidget(ListFrame, 1);

    ListFrame->acAdd->SetOnUpdate([this](ui::TAction *a) { ListFrameacAddUpdate(a); });
    ListFrame->acEdit->SetOnUpdate([this](ui::TAction *a) { acEditUpdate(a); });
    ListFrame->acOpen->SetOnUpdate([this](ui::TAction *a) { acOpenUpdate(a); });
    ListFrame->acDel->SetOnUpdate([this](ui::TAction *a) { acDelUpdate(a); });
    ListFrame->acUndo->SetOnUpdate([this](ui::TAction *a) { acUndoUpdate(a); });
    ListFrame->acVerify->SetOnUpdate([this](ui::TAction *a) { acVerifyUpdate(a); });
    actImport->SetOnUpdate([this](ui::TAction *a) { actImportUpdate(a); });
    actImport->SetOnExecute([this](ui::TAction *a) { btnImportClick(a); });
    // mni2 exists only since buildToolBar, so this connection cannot move above it.
    connect(mni2, &QAction::triggered, this, ui::guardedSlot("导入说明", [this] { mni2Click(mni2); }));

    // 2. The screen's rights.
    FFormGrant = GetFormGrantFunc(this);

    // 3, 4. Key field, node events and loading.
    ListFrame->SetLookField("L_BH");
    ListFrame->SetOnAddNode([this](data::Variant &id) { return AddSetting(id); });
    ListFrame->SetOnEditNode([this](const data::Variant &id) { return EditSetting(id); });
    ListFrame->SetOnOpenNode([this](const data::Variant &id) { return ViewSetting(id); });
    ListFrame->SetOnDelNode([this](const data::Variant &id) { return DeleteSettings(id); });
    ListFrame->SetOnVerifyNode([this](const data::Variant &id) { return VerifySettings(id); });
    ListFrame->SetOnUndoNode([this](const data::Variant &id) { return UndoSettings(id); });
    // LoadSettings is reached through this event; the screen's own handlers ask the frame to
    // reload instead of calling it.
    ListFrame->SetOnRefresh([this](data::DataSet *&ds) { LoadSettings(ds); });

    // 5. Columns.
    declareSettingColumns(*ListFrame);

    // 6.
    ListFrame->SetMultiSelectAction(
        [this](QObject *sender, data::Variant &selects, const QString &act) { CollectEligible(sender, selects, act); });
    ListFrame->SetSortEnabled(true);

    // 7. The review switch, fixed for the screen's life.
    ListFrame->SetVerifyEnabled(ReviewSwitchOn());
    // Read back from the frame, so that the Verify attribute of the list call and the eligibility
    // rule, which asks the frame, start from the same value.
    FVerifyOn = ListFrame->VerifyEnabled();

    // 8.
    CreateReportActions(ListFrame->DBGridEh1, btnExcel, btnPrint, "红利转投资频率设置");

    // 9.
    readSelectOption();

    buildReviewCommands();

    // 10. The list opens on the host's current account book.
    cbbZtbh->SetValue(CurrentAccountBook());
}

// The child widgets are deleted by the base class after this body, so the menu item can still be
// read here.
TShowDivrinForm::~TShowDivrinForm()
{
    // Written on every close, changed or not, so from the second opening on a stored mode is
    // normally found.
    storeSingleSelect(N_SingleSelect->isChecked());
    // The search bar's handlers see no frame from here on.
    ListFrame = nullptr;
}

// Fills the bar from left to right in the order of the calls. Buttons are of two sorts: those
// bound to an action, which follow its caption, icon and enabled state, and plain ones that carry
// their own. The select mode menu and the import menu are built on the way, each just before or
// beside its button.
void TShowDivrinForm::buildToolBar()
{
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);

    auto buttonFor = [this](ui::TAction *action, const char *name) {
        ToolBar1->addAction(action);
        // The bar makes the button itself when an action is added; it can only be fetched
        // afterwards, to name and size it.
        auto *button = qobject_cast<QToolButton *>(ToolBar1->widgetForAction(action));
        button->setObjectName(name);
        button->setMinimumSize(31, 35);
        return button;
    };
    auto plainButton = [this](const char *name, const QString &caption, int image) {
        auto *button = new QToolButton(ToolBar1);
        button->setObjectName(name);
        button->setText(caption);
        button->setIcon(ListFrame->ImageList->Icon(image));
        // Set on the button itself, because the bar's style does not reach a tool button added as
        // a widget.
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setMinimumSize(31, 35);
        ToolBar1->addWidget(button);
        return button;
    };

    ToolBar1->addSeparator();
    ToolButton2 = buttonFor(ListFrame->acAdd, "ToolButton2");
    ToolButton6 = buttonFor(ListFrame->acEdit, "ToolButton6");
    ToolButton5 = buttonFor(ListFrame->acOpen, "ToolButton5");
    ToolButton7 = buttonFor(ListFrame->acDel, "ToolButton7");
    btn1 = ToolBar1->addSeparator();
    btn1->setObjectName("btn1");
    ToolButton1 = buttonFor(ListFrame->acVerify, "ToolButton1");
    ToolButton9 = buttonFor(ListFrame->acUndo, "ToolButton9");

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    N_SingleSelect = PopupMenu1->addAction("单选");
    N_SingleSelect->setObjectName("N_SingleSelect");
    N_MultiSelect = PopupMenu1->addAction("多选");
    N_MultiSelect->setObjectName("N_MultiSelect");
    N_MultiSelect->setToolTip("多选模式，支持评量删除、撤销、复核");
    PopupMenu1->setToolTipsVisible(true);
    // An action group is exclusive by default: checking one mode unchecks the other.
    auto *group = new QActionGroup(PopupMenu1);
    for (QAction *item : {N_SingleSelect, N_MultiSelect}) {
        item->setCheckable(true);
        group->addAction(item);
        connect(item, &QAction::triggered, this, ui::guardedSlot(item->text(), [this, item] { N_SingleSelectClick(item); }));
    }
    // The mode until readSelectOption finds a stored one. setChecked emits no triggered signal, so
    // N_SingleSelectClick does not run here.
    N_SingleSelect->setChecked(true);

    btnSelectOption = plainButton("btnSelectOption", "单选", 26);
    btnSelectOption->setMenu(PopupMenu1);
    // The button has two parts: its face emits clicked and passes the button itself to
    // N_SingleSelectClick, its arrow opens the menu, whose items pass themselves.
    btnSelectOption->setPopupMode(QToolButton::MenuButtonPopup);
    connect(btnSelectOption, &QToolButton::clicked, this,
            ui::guardedSlot("选择模式", [this] { N_SingleSelectClick(btnSelectOption); }));

    btnRefresh = buttonFor(ListFrame->acRefresh, "btnRefresh");
    btnCZ = buttonFor(ListFrame->acFind, "btnCZ");
    ToolBar1->addSeparator();

    pm2 = new QMenu(this);
    pm2->setObjectName("pm2");
    pm2->addAction(actImport);
    // The menu's first entry and the import button are one action, so enabling or disabling it
    // acts on both.
    mni1 = actImport;
    mni2 = pm2->addAction("导入说明");
    mni2->setObjectName("mni2");
    actCheckImport = actlst1->AddAction("actCheckImport", "检查导入文件", 13);
    // Shares the update handler of actImport, so that checking a file is offered under the same
    // conditions as importing it.
    actCheckImport->SetOnUpdate([this](ui::TAction *a) { actImportUpdate(a); });
    actCheckImport->SetOnExecute([this](ui::TAction *a) { actCheckImportClick(a); });
    pm2->addAction(actCheckImport);
    btnImport = buttonFor(actImport, "btnImport");
    btnImport->setMenu(pm2);
    btnImport->setPopupMode(QToolButton::MenuButtonPopup);

    // The caption and icon of this button and the next hold only until CreateReportActions gives
    // them a default action.
    btnExcel = plainButton("btnExcel", "导出", 22);
    btnPrint = plainButton("btnPrint", "打印", 0);
    ToolBar1->addSeparator();
    tbtnClose = buttonFor(ListFrame->acClose, "tbtnClose");
}

// The controls feed two paths. A change of book reloads the list from the server through the
// frame; a change of the search text, the field or the mode goes to FiltrateData with the control
// that changed. Initial values are set before the signals are connected, so building the bar
// starts neither a reload nor a search.
void TShowDivrinForm::buildSearchBar()
{
    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFixedHeight(32);
    auto *bar = new QHBoxLayout(Panel1);
    bar->setContentsMargins(6, 2, 6, 2);

    Label2 = new QLabel("选择账套", Panel1);
    cbbZtbh = new TzkComboBook(Panel1);
    cbbZtbh->setObjectName("cbbZtbh");
    cbbZtbh->setFixedWidth(201);
    cbbZtbh->SetBookType("用户账套");
    cbbZtbh->SetMultiSelect(true);
    cbbZtbh->SetEntryID(0);
    cbbZtbh->SetShowEditButton(true);
    connect(cbbZtbh, &TzkComboBook::Change, this, ui::guardedSlot("刷新", [this] { cbbZtbhChange(); }));

    edtCodePos = new QLineEdit(Panel1);
    edtCodePos->setObjectName("edtCodePos");
    edtCodePos->setMaxLength(64);
    edtCodePos->setFixedWidth(140);
    connect(edtCodePos, &QLineEdit::textChanged, this, ui::guardedSlot("查找", [this] { FiltrateData(edtCodePos); }));

    cbbPosType = new TzkComboBoxValue(Panel1);
    cbbPosType->setObjectName("cbbPosType");
    cbbPosType->SetStyle(TzkComboBoxValue::csDropDownList);
    // The first argument is the text shown, the second the field name it stands for.
    cbbPosType->AddItemValue("证券代码", "VC_ZQDM");
    cbbPosType->AddItemValue("证券名称", "VC_ZQJC");
    cbbPosType->SetItemIndex(0);
    connect(cbbPosType, &TzkComboBoxValue::Change, this, ui::guardedSlot("查找", [this] { FiltrateData(cbbPosType); }));

    grp1 = new QGroupBox(Panel1);
    grp1->setObjectName("grp1");
    grp1->setFlat(true);
    auto *modes = new QHBoxLayout(grp1);
    modes->setContentsMargins(4, 0, 4, 0);
    rbPos = new QRadioButton("定位", grp1);
    rbPos->setObjectName("rbPos");
    rbFilter = new QRadioButton("过滤", grp1);
    rbFilter->setObjectName("rbFilter");
    rbPos->setChecked(true);
    modes->addWidget(rbPos);
    modes->addWidget(rbFilter);
    // Only a button that becomes checked searches: clicking the checked one again changes nothing.
    for (QRadioButton *mode : {rbPos, rbFilter}) {
        // A switch from 定位 to 过滤 emits toggled twice, off for the one and on for the other; the
        // test on the flag leaves one search for it.
        connect(mode, &QRadioButton::toggled, this, [this, mode](bool on) {
            if (on)
                ui::guarded(mode->text(), [&] { FiltrateData(mode); });
        });
    }

    lblSysm = new QLabel("维护说明", Panel1);
    lblSysm->setObjectName("lblSysm");
    QFont linkFont = lblSysm->font();
    linkFont.setUnderline(true);
    lblSysm->setFont(linkFont);
    QPalette linkPalette = lblSysm->palette();
    linkPalette.setColor(QPalette::WindowText, Qt::blue);
    lblSysm->setPalette(linkPalette);
    lblSysm->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal; eventFilter watches for the mouse button instead.
    lblSysm->installEventFilter(this);

    bar->addWidget(Label2);
    bar->addWidget(cbbZtbh);
    bar->addSpacing(12);
    bar->addWidget(edtCodePos);
    bar->addWidget(cbbPosType);
    bar->addWidget(grp1);
    // The stretch takes up the spare width and keeps the help link at the right edge.
    bar->addStretch(1);
    bar->addWidget(lblSysm);
}

// With no stored mode it returns early: the menu keeps 单选 checked from buildToolBar and the
// frame's mode is not touched. A stored false checks 多选, captions the button so and switches the
// frame to multi-select.
void TShowDivrinForm::readSelectOption()
{
    const std::optional<bool> single = storedSingleSelect();
    if (!single)
        return;
    N_SingleSelect->setChecked(*single);
    N_MultiSelect->setChecked(!*single);
    // Called by hand because setChecked does not trigger the items' click handler.
    showSelectMode();
}

// The checked menu item is what counts; the button's caption and the frame's mode are derived from
// it. The frame's mode decides whether the record commands act on the current record or on the
// ticked ones, so a change of the menu that is not followed by this call would leave the commands
// in the old mode.
void TShowDivrinForm::showSelectMode()
{
    btnSelectOption->setText(N_SingleSelect->isChecked() ? "单选" : "多选");
    ListFrame->SetMultiSelect(N_MultiSelect->isChecked());
}

// Creates the export and print actions as children of the screen and hangs them on buttons that
// buildToolBar must have made already. The title heads both reports and also names the Excel
// sheet.
void TShowDivrinForm::CreateReportActions(QWidget *grid, QToolButton *exportButton, QToolButton *printButton,
                                          const QString &title)
{
    actExportExcel = new TRepExportExcel(this);
    actExportExcel->setObjectName("actExportExcel");
    actExportExcel->SetCaption("导出Excel");
    actExportExcel->SetHint("导出到Excel");
    actExportExcel->SetImages(ListFrame->ImageList);
    actExportExcel->SetImageIndex(22);
    actExportExcel->SetTitle(title);
    actExportExcel->SetSheetName(title);
    actExportExcel->SetOpenAfterExport(true);
    actExportExcel->SetFilteredOnly(true);
    // Replaces the text, icon and tool tip that the button got in buildToolBar with those of the
    // action, which is why the icon text is set next.
    exportButton->setDefaultAction(actExportExcel);
    // A tool button takes its caption from its action's icon text again whenever the action
    // changes; kept there, the short caption survives enabling and the like.
    actExportExcel->setIconText("导出");

    actReportPrint = new TRepPrintAction(this);
    actReportPrint->setObjectName("actReportPrint");
    actReportPrint->SetCaption("打印");
    actReportPrint->SetHint("打印");
    actReportPrint->SetImages(ListFrame->ImageList);
    actReportPrint->SetImageIndex(0);
    actReportPrint->SetTitle(title);
    actReportPrint->SetFitPageWidth(true);
    printButton->setDefaultAction(actReportPrint);

    // Both actions work on the same grid, so export and print start from the same list.
    actExportExcel->SetGrid(grid);
    actReportPrint->SetGrid(grid);
}

// The frame's refresh event. The data set passed in is not used: the rows go straight into
// AccountListDataSet, which the frame already shows. Each way out before setRecordset leaves the
// rows of the last load in place, whether no book is chosen, the call fails or the reply cannot be
// used.
void TShowDivrinForm::LoadSettings(data::DataSet *&)
{
    const QString books = cbbZtbh->Value();
    if (books.isEmpty())
        return;
    // The books are codes of our own list; escaped all the same, so no value can leave its attribute.
    const QString parameters = QStringLiteral("<Param Verify=\"%1\" ztbh=\"%2\" sclb=\"3\"/>")
                                   .arg(FVerifyOn ? "1" : "0", books.toHtmlEscaped());
    data::Variant reply;
    QString error;
    // A negative result is a failure, as in BatchRun::send; it is shown only when it comes with a
    // text.
    if (BussinessMethod("Divrin_List", parameters, reply, error) < 0) {
        if (!error.isEmpty())
            zkMsgBox(this, error, "刷新", zk::MbIconWarning);
        return;
    }
    // A list without its key or book could not be worked with: the last one stays. Records of a
    // list without the change or maker field are loaded; the eligibility rules leave them out
    // of the review commands.
    if (auto recordset = zkfa::readRowset(reply, &error, {"l_bh", "l_ztbh"}))
        AccountListDataSet->setRecordset(std::move(recordset));
    else if (!error.isEmpty())
        zkMsgBox(this, error, "刷新", zk::MbIconWarning);
    // Reached after any answered call, even one whose rowset was refused; a failed call has
    // returned above.
    if (FVerifyOn)
        AnnounceReturnsLater();
}

void TShowDivrinForm::cbbZtbhChange()
{
    // Goes by way of the frame, whose refresh event is LoadSettings; that reads the new choice
    // from the chooser itself, so no value is passed on.
    ListFrame->ReloadData();
}

// Makes the label lblSysm act as a link: a left button release on it opens the help and is
// consumed. Everything else goes on to the base class. The event type must be tested before the
// button, since the cast to a mouse event holds only for a mouse event.
bool TShowDivrinForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lblSysm && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        lblSysmClick(lblSysm);
        return true;
    }
    return ui::TFrame::eventFilter(watched, event);
}
