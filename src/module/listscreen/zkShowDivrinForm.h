#pragma once

// TShowDivrinForm: the settings list screen. It embeds the generic list frame, lays out the
// ten columns of a setting, loads the chosen account books' settings from "Divrin_List",
// decides which records each command may act on, runs the batch delete, undo and verify, and
// offers the locate/filter bar, the select mode and the notes windows.

#include <QString>

#include "data/dataset.h"
#include "data/variant.h"
#include "listframe/Base_ListFrame.h"
#include "ui/action.h"
#include "ui/frame.h"

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class QToolBar;
class QToolButton;
class TRepExportExcel;
class TRepPrintAction;
class TzkComboBook;
class TzkComboBoxValue;

class TShowDivrinForm : public ui::TFrame
{
    Q_OBJECT
public:
    explicit TShowDivrinForm(QWidget *owner = nullptr);
    // Stores the select mode in the operator's settings file.
    ~TShowDivrinForm() override;

    // Components, named as laid out; owned by the screen.
    QToolBar *ToolBar1;
    QToolButton *ToolButton2, *ToolButton6, *ToolButton5, *ToolButton7;   // add, edit, view, delete
    QAction *btn1;                                                     // separator
    QToolButton *ToolButton1, *ToolButton9;                            // verify, undo
    QToolButton *btnSelectOption, *btnRefresh, *btnCZ, *btnImport, *btnExcel, *btnPrint, *tbtnClose;
    QWidget *Panel1;
    QLabel *Label2;
    TzkComboBook *cbbZtbh;
    QLineEdit *edtCodePos;
    TzkComboBoxValue *cbbPosType;
    QGroupBox *grp1;
    QRadioButton *rbPos, *rbFilter;
    QLabel *lblSysm;
    TBaseListFrame *ListFrame;
    data::DataSet *AccountListDataSet;
    QMenu *PopupMenu1;
    QAction *N_SingleSelect, *N_MultiSelect;
    QMenu *pm2;
    QAction *mni1, *mni2;
    ui::TActionList *actlst1;
    ui::TAction *actImport;
    TRepExportExcel *actExportExcel = nullptr;
    // Beside the frame's commands: return a pending change with a reason, and the history of
    // the current record (Ctrl+H); on the frame's popup menu.
    ui::TAction *acReturn, *acHistory;
    // 检查导入文件, the last item of the import's drop-down menu; enabled with the import.
    ui::TAction *actCheckImport;
    TRepPrintAction *actReportPrint = nullptr;

    int FFormGrant = 0;
    bool FVerifyOn = false;

    // Loading: the frame's OnRefresh. Leaves the data set argument as it is.
    void LoadSettings(data::DataSet *&ADataSet);
    void cbbZtbhChange();

    // Node events of the frame.
    bool AddSetting(data::Variant &NodeID);
    bool EditSetting(const data::Variant &NodeID);
    bool ViewSetting(const data::Variant &NodeID);
    bool DeleteSettings(const data::Variant &NodeID);
    bool UndoSettings(const data::Variant &NodeID);
    bool VerifySettings(const data::Variant &NodeID);
    // The eligible set of "verify", one reason for all, one "Divrin_Return" a record.
    bool ReturnSettings();
    // 退回 in the editor's footer in verify mode: the reason asked over the editor.
    bool ReturnFromEditor(QWidget *editor, const QString &bh, const QString &bbh);
    void ShowHistory();

    // The eligible set of a command word ("edit", "undo", "delete", "verify"): Null, or an
    // array whose element 0 is the count n and elements 1..n the node IDs.
    void CollectEligible(QObject *Sender, data::Variant &ASelects, const QString &act);

    // Update handlers of the tool bar's commands.
    void ListFrameacAddUpdate(QObject *Sender);
    void acEditUpdate(QObject *Sender);
    void acOpenUpdate(QObject *Sender);
    void acDelUpdate(QObject *Sender);
    void acVerifyUpdate(QObject *Sender);
    void acUndoUpdate(QObject *Sender);
    void actImportUpdate(QObject *Sender);
    void acReturnUpdate(QObject *Sender);
    void acHistoryUpdate(QObject *Sender);

    // Search bar, select mode and the instruction windows.
    void FiltrateData(QObject *Sender);
    void N_SingleSelectClick(QObject *Sender);
    void lblSysmClick(QObject *Sender);
    void ShowMaintenanceNotes();
    void mni2Click(QObject *Sender);
    void btnImportClick(QObject *Sender);
    void actCheckImportClick(QObject *Sender);

    void CreateReportActions(QWidget *grid, QToolButton *exportButton, QToolButton *printButton,
                             const QString &title);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildToolBar();
    void buildSearchBar();
    void readSelectOption();
    void showSelectMode();
    void buildReviewCommands();
    // Once the reload in progress has ended: the notice of the operator's returned changes.
    void AnnounceReturnsLater();
    bool FAnnouncePending = false;
};

// Window class name the host's form grants know the screen by.
inline constexpr const char *kShowDivrinFormName = "ShowDivrinForm";
