#pragma once

// TDivrinSet: the modal editor of one dividend reinvestment frequency setting, in add, edit,
// view and verify mode, with the review view that sets a pending modification beside the
// values before it. The list screen opens it through the three entry routines below.

#include <functional>
#include <memory>

#include <QList>
#include <QStringList>

#include "data/recordset.h"
#include "data/variant.h"
#include "editor/Base_DlgForm.h"

class QLabel;
class QPushButton;
class QRadioButton;
class TDlgComboBook;
class TDlgComboBoxValue;
class TDlgDateTimePicker;

// Returns the pending change of record bh that the editor shows (its number bbh) with
// a reason the handler asks for; true when it was returned. Given to the verify mode, it puts
// 退回 in the footer beside 复核.
using TReturnHandler = std::function<bool(QWidget *owner, const QString &bh, const QString &bbh)>;

// Each creates the editor, shows it modally and frees it; true when it closed with OK (in
// verify mode also when the change was returned).
bool ShowEditorAdd();
bool ShowEditorEdit(const data::Variant &key, bool viewOnly);
bool ShowEditorVerify(const data::Variant &key, TReturnHandler onReturn = {});

class TDivrinSet : public TBaseDialogForm
{
    Q_OBJECT
public:
    enum TEditorMode { emView = 0, emAdd = 1, emEdit = 2, emVerify = 3 };

    explicit TDivrinSet(QWidget *parent = nullptr);
    ~TDivrinSet() override;

    // The designed components, in declaration order; owned by the form.
    TPanel *VerifyPanel;
    QRadioButton *RadioButton1;
    QRadioButton *RadioButton2;
    TPanel *Panel2;
    TDlgComboBook *cbbZtbh;
    QLabel *Label2;
    QLabel *Label3;
    TDlgComboBoxValue *cbbZqdm;
    TDlgComboBoxValue *cbbJysc;
    QLabel *lblJYSC;
    QLabel *lblZQLB;
    TDlgComboBoxValue *cbbZqlb;
    TDlgComboBoxValue *cbbSfzt;
    QLabel *Label1;
    TDlgComboBoxValue *cbbZtms;
    QLabel *Label4;
    QLabel *lbl1;
    TDlgDateTimePicker *dtpZtrq;
    QPushButton *BBtnReturn = nullptr;   // verify mode with a return handler only

    int Mode() const { return FMode; }
    QString Bh() const { return FBh; }
    bool VerifyOn() const { return FVerifyOn; }
    const data::Recordset *OrigData() const { return FOrigData.get(); }

    // The seven fields and the record fields they show, pair by pair.
    QList<QWidget *> FieldControls() const;
    static QStringList FieldNames();

    void LoadRecord(const QString &key);
    void ShowRecord(data::Recordset &recordset, const QList<QWidget *> &controls,
                    const QStringList &fieldNames);
    void MarkChanges(data::Recordset &recordset, const QList<QWidget *> &controls,
                     const QStringList &fieldNames);
    bool SubmitAdd();
    bool SubmitEdit();
    bool SubmitVerify();

    void BBtnOKClick();
    void RadioButton2Click();
    void cbbSfztChange();
    void cbbZqdmChange();
    void cbbZtmsChange();

protected:
    void FormCreate() override;

private:
    friend bool ShowEditorAdd();
    friend bool ShowEditorEdit(const data::Variant &key, bool viewOnly);
    friend bool ShowEditorVerify(const data::Variant &key, TReturnHandler onReturn);

    void buildFields();
    void applyMode();
    void followLoadedValues();
    QString formatSave(bool withKey) const;

    int FMode = emView;
    QString FBh;
    QString FBbh;   // l_bbh of the row shown: the pending change a verify approves
    std::shared_ptr<data::Recordset> FOrigData;
    bool FVerifyOn = false;
};
