/*
 * Declares a grid frame that leaves the record work to its host. The host sets a look field and
 * handlers, then calls ReloadData or RefreshData; the refresh handler supplies the data set, which
 * reaches the grid through dsData. Commands are actions shared by the shortcuts and the popup
 * menu, and their execute methods are bound in the constructor. Node IDs made from the key fields
 * link the parts: they are passed to the handlers, find the current record again after a reload
 * and make up the selection.
 */
#pragma once

#include <functional>
#include <memory>

#include <QFlags>
#include <QString>
#include <QStringList>

#include "data/dataset.h"
#include "data/variant.h"
#include "ui/action.h"
#include "ui/frame.h"
#include "ui/grid/datasource.h"
#include "ui/grid/dbgrideh.h"
#include "ui/imagelist.h"
#include "ui/popupmenu.h"
#include "zklib/variantlist.h"

class QAction;
class QMenu;
// Declared only, so users of the frame do not depend on the selection's header.
class ListSelection;
class TzkFindDialog;

// Published event types.
using TRefreshEvent = std::function<void(data::DataSet *&ADataSet)>;
using TAddNodeEvent = std::function<bool(data::Variant &NodeID)>;
using TEditNodeEvent = std::function<bool(const data::Variant &NodeID)>;
using TCanSelectEvent = std::function<void(const data::Variant &NodeID, bool &CanSelect)>;
using TMultiSelectAction =
    std::function<void(QObject *Sender, data::Variant &ASelects, const QString &act)>;
// The host dictionary fill: values and texts of a dictionary; gives the number of entries.
using TFillDictionaryFunc =
    std::function<int(const QString &dictName, QStringList *values, QStringList *texts)>;

// A reusable frame around a data grid: columns from configuration strings, node IDs from the
// key fields, reloading that keeps the current record, multi-select with a check-box column,
// record commands with a review flow, find, sorting, a column menu and cell painting.
class TBaseListFrame : public ui::TFrame
{
    Q_OBJECT
    Q_PROPERTY(QString ID READ ID WRITE SetID)
    Q_PROPERTY(bool SortEnabled READ SortEnabled WRITE SetSortEnabled)
    Q_PROPERTY(bool FindEnabled READ FindEnabled WRITE SetFindEnabled)
    Q_PROPERTY(bool ColVisibility READ ColVisibility WRITE SetColVisibility)
    Q_PROPERTY(bool MultiSelect READ MultiSelect WRITE SetMultiSelect)
    Q_PROPERTY(bool MultiSelectEx READ MultiSelectEx WRITE SetMultiSelectEx)
    Q_PROPERTY(QString LookField READ LookField WRITE SetLookField)
    Q_PROPERTY(bool VerifyEnabled READ VerifyEnabled WRITE SetVerifyEnabled)
    Q_PROPERTY(TVerifyModes VerifyModes READ VerifyModes WRITE SetVerifyModes)
public:
    // Each value is one bit, so the modes can be combined: 0x1 with 0x2 gives 0x3, both at once.
    enum TVerifyMode { vmUndo = 0x1, vmUnVerify = 0x2 };
    Q_DECLARE_FLAGS(TVerifyModes, TVerifyMode)
    Q_FLAG(TVerifyModes)

    explicit TBaseListFrame(QWidget *parent = nullptr);
    // Defined in the .cpp file, because the unique_ptr members can be destroyed only where Private
    // and ListSelection are complete types.
    ~TBaseListFrame() override;

    // Components
    ui::TDBGridEh *DBGridEh1;
    // The only place the frame keeps its data set; DataSet() reads it from here, and it can be
    // null before the first load.
    ui::TDataSource *dsData;
    ui::TActionList *ActionList1;
    ui::ImageList *ImageList;
    ui::TAction *acAdd, *acOpen, *acEdit, *acDel, *acUndo, *acVerify, *acUnVerify, *acRefresh,
        *acFind, *acClose;
    ui::TPopupMenu *PopupMenu1;
    QAction *NacOpen, *NacVerify, *NacUnVerify, *Nac_Sep1, *NacAdd, *NacEdit, *NacDel, *NacUndo,
        *Nac_Sep2, *NacRefresh, *NacFind;

    // Published properties
    QString ID() const { return FID; }
    void SetID(const QString &id) { FID = id; }
    bool SortEnabled() const { return FSortEnabled; }
    void SetSortEnabled(bool on);
    bool FindEnabled() const;
    void SetFindEnabled(bool on);
    bool ColVisibility() const { return FColVisibility; }
    void SetColVisibility(bool on);
    // There is no separate flag: the mode is on exactly while the selection object exists.
    bool MultiSelect() const { return bool(FSelected); }
    virtual void SetMultiSelect(bool on);
    bool MultiSelectEx() const { return FMultiSelectEx; }
    void SetMultiSelectEx(bool on) { FMultiSelectEx = on; }
    QString LookField() const { return FLookField; }
    // Accepts several names separated by commas, semicolons, bars or blanks. With an open data set
    // it also decides again how node IDs are read.
    void SetLookField(const QString &value);
    bool VerifyEnabled() const { return FVerifyEnabled; }
    virtual void SetVerifyEnabled(bool on);
    TVerifyModes VerifyModes() const { return FVerifyModes; }
    virtual void SetVerifyModes(TVerifyModes modes);

    // Published events
    const TCanSelectEvent &OnCanSelect() const { return FOnCanSelect; }
    // The handler's bool starts as true, so a handler that leaves it alone allows the record.
    void SetOnCanSelect(TCanSelectEvent handler) { FOnCanSelect = std::move(handler); }
    const TMultiSelectAction &MultiSelectAction() const { return FMultiSelectAction; }
    void SetMultiSelectAction(TMultiSelectAction handler) { FMultiSelectAction = std::move(handler); }
    const TRefreshEvent &OnRefresh() const { return FOnRefresh; }
    // Needed for any reload: without it RefreshData returns at once. The handler may put another
    // data set into its argument, and the frame then attaches that one.
    void SetOnRefresh(TRefreshEvent handler) { FOnRefresh = std::move(handler); }
    void SetOnAddNode(TAddNodeEvent handler) { FOnAddNode = std::move(handler); }
    void SetOnEditNode(TEditNodeEvent handler) { FOnEditNode = std::move(handler); }
    void SetOnDelNode(TEditNodeEvent handler) { FOnDelNode = std::move(handler); }
    void SetOnOpenNode(TEditNodeEvent handler);
    void SetOnVerifyNode(TEditNodeEvent handler) { FOnVerifyNode = std::move(handler); }
    void SetOnUndoNode(TEditNodeEvent handler) { FOnUndoNode = std::move(handler); }
    void SetOnUnVerifyNode(TEditNodeEvent handler) { FOnUnVerifyNode = std::move(handler); }

    // The dictionary fill that the review columns use ("用户列表").
    void SetFillDictionary(TFillDictionaryFunc fill) { FFillDictionary = std::move(fill); }

    // Records and columns
    data::DataSet *DataSet() const { return dsData->dataSet(); }
    // Null when there is no record or no look field. A key of several fields gives an array in the
    // order of KeyFields().
    data::Variant GetNodeID() const;
    // The node ID of the record at a record number, without moving the data set.
    data::Variant NodeIDAt(int recNo) const;
    // Virtual, and ReloadData goes through it, so an override takes effect for both. Pass null to
    // stay on the current record or an ID to move to that one.
    virtual void RefreshData(const data::Variant &nodeID);
    // Besides reloading, this puts the current record into an empty selection in multi-select
    // mode.
    void ReloadData();
    // With create false, a field without a column gives nullptr, so the result has to be checked.
    ui::TColumnEh *FindColumn(const QString &fieldName, bool create);
    void ConfigColumn(ui::TColumnEh *column, const QString &config);
    // The reference is to the live list and not to a copy, so its contents change with the
    // selection.
    const TVariantList &Selected() const;   // empty outside multi-select mode
    QStringList KeyFields() const { return FKeyFields; }

    // Narrows the list to a typed text (filter) or moves to its first match (locate).
    void FilterData(const QString &value, const QString &fieldName, bool filter,
                    const QString &containsFieldName);
    void SortByField(ui::TDBGridEh *grid, const QString &fieldName);
    // The item at a "a|b|c" path of a menu, created on the way when asked; gets the handler.
    QAction *FindMenuItem(QMenu *menu, const QString &path, bool create,
                          std::function<void(QAction *)> clickHandler);

    void SetZOrder(bool topMost) override;

    // Command handlers
    void acAddExecute(QObject *sender);
    void acOpenExecute(QObject *sender);
    void acEditExecute(QObject *sender);
    void acDelExecute(QObject *sender);
    void acVerifyExecute(QObject *sender);
    void acUndoExecute(QObject *sender);
    void acUnVerifyExecute(QObject *sender);
    void acRefreshExecute(QObject *sender);
    void acFindExecute(QObject *sender);
    void acCloseExecute(QObject *sender);
    void acSelectUpdate(ui::TAction *action);
    void acFindUpdate(ui::TAction *action);
    void FindNext(TzkFindDialog *dialog);

private:
    // Grid notifications
    void GridListDblClick();
    void GridMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void GridTitleClick(ui::TColumnEh *column);
    void GridTitleBtnClick(int aCol, ui::TColumnEh *column);
    void GridPopup(QObject *sender);
    void ColumnMenuClick(QAction *item);
    void DBGridEh1GetCellParams(ui::TColumnEh *column, ui::GridCellParams &params);
    void SelectColumnGetCellParams(ui::TColumnEh *column, ui::GridCellParams &params);
    void GridDrawColumnCell(const ui::GridDrawCellInfo &cell);
    void DBGridEh1KeyDown(int &key, Qt::KeyboardModifiers shift);

    // Tells whether the key has fields that must be read from the recordset; the answer is kept in
    // FRecordsetKey.
    bool KeyNeedsRecordset() const;
    // The slower reading route of NodeIDAt, which has already checked the record number and the
    // key.
    data::Variant RecordsetNodeID(int recNo) const;
    // May move the current record, so RefreshData notes the position before the call and restores
    // it afterwards.
    void PruneSelection();
    bool CanSelect(const data::Variant &nodeID) const;
    // False for a closed or empty data set, a null or empty ID, or no look field; nothing is
    // searched then.
    bool LocateNode(const data::Variant &nodeID);
    bool DataSetHasRecords() const;
    void RunEditCommand(const TEditNodeEvent &handler, bool reload);
    void UpdateVerifyActions();

    QString FID;
    bool FSortEnabled = false;
    bool FColVisibility = false;
    bool FMultiSelectEx = false;
    bool FVerifyEnabled = false;
    TVerifyModes FVerifyModes = vmUndo;
    // The cleaned key text, with commas as separators. FKeyFields holds the same key split into
    // names, and SetLookField sets the two together.
    QString FLookField;
    QStringList FKeyFields;
    std::unique_ptr<ListSelection> FSelected;   // present in multi-select mode
    // Valid only for the current key and data set; RefreshData and SetLookField work it out again
    // while the data set is open.
    bool FRecordsetKey = false;
    bool FPopupConnected = false;

    TCanSelectEvent FOnCanSelect;
    TMultiSelectAction FMultiSelectAction;
    TRefreshEvent FOnRefresh;
    TAddNodeEvent FOnAddNode;
    // All of them get the node ID and return a bool, so RunEditCommand can take any one of them.
    TEditNodeEvent FOnEditNode, FOnDelNode, FOnOpenNode, FOnVerifyNode, FOnUndoNode, FOnUnVerifyNode;
    TFillDictionaryFunc FFillDictionary;

    struct Private;
    std::unique_ptr<Private> d;
};

// Lets vmUndo | vmUnVerify give a TVerifyModes; without it the result would be a plain int, which
// the setter does not accept.
Q_DECLARE_OPERATORS_FOR_FLAGS(TBaseListFrame::TVerifyModes)
