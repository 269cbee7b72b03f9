// The find command: the dialog's columns and the search from the record after the current one.
#include "Base_ListFrame.h"

#include "listframe_p.h"
#include "zkFindDialog.h"

// The field list offered by acFindExecute and the scan in FindNext both go through this test, so a
// hidden column is neither offered nor searched.
bool TBaseListFrame::IsSearchable(const ui::TColumnEh *column) const
{
    return column->visible()
           && column->fieldName().compare(listframe::kSelectField, Qt::CaseInsensitive) != 0
           && column->fieldName().compare("L_XGBZ", Qt::CaseInsensitive) != 0;
}

bool TBaseListFrame::FindEnabled() const
{
    return acFind->HasOnExecute();
}

void TBaseListFrame::SetFindEnabled(bool on)
{
    // The handler on acFind is itself the on/off state, with no separate flag to keep in step.
    // Asking for the state already in force leaves the present handler alone.
    if (on == FindEnabled())
        return;
    if (on)
        acFind->SetOnExecute([this](ui::TAction *sender) { acFindExecute(sender); });
    else
        acFind->SetOnExecute(nullptr);
    acFindUpdate(acFind);
}

void TBaseListFrame::acFindUpdate(ui::TAction *action)
{
    action->SetEnabled(DataSetHasRecords() && action->HasOnExecute());
}

void TBaseListFrame::acFindExecute(QObject *)
{
    if (!DataSetHasRecords() || DBGridEh1->columnCount() == 0)
        return;
    TzkFindDialog dialog(this);
    for (int i = 0; i < DBGridEh1->columnCount(); ++i) {
        const ui::TColumnEh *column = DBGridEh1->column(i);
        // By field, not by position: the check-box column of multi-select comes and goes.
        if (IsSearchable(column))
            dialog.AddField(column->title().caption(), column->fieldName());
    }
    // With a single field the extra entry would search the same column. The value "All" must match
    // the one FindNext compares with.
    if (dialog.FieldCount() > 1)
        dialog.InsertField(0, "<全部>", "All");
    // Text goes in before the field: SetFindField clears the edit when the remembered field is not
    // in the list.
    dialog.SetFindText(FFindText);
    dialog.SetFindField(FFindField);
    dialog.OnFind = [this](TzkFindDialog *sender) { FindNext(sender); };
    dialog.Execute();
}

void TBaseListFrame::FindNext(TzkFindDialog *dialog)
{
    // Kept in the frame, even when the search below gives up early, so that the next dialog opens
    // with them.
    FFindField = dialog->GetFindField();
    FFindText = dialog->GetFindText();
    if (FFindText.isEmpty())
        return;
    data::DataSet *ds = DataSet();
    if (!DataSetHasRecords())
        return;

    struct SearchColumn
    {
        const ui::TColumnEh *column;
        int numericField;   // -1 unless the field is numeric
    };
    std::vector<SearchColumn> columns;
    auto note = [&](const ui::TColumnEh *column) {
        columns.push_back({column, column->isNumericField() ? column->fieldIndex() : -1});
    };
    if (FFindField == QLatin1String("All")) {
        for (int i = 0; i < DBGridEh1->columnCount(); ++i) {
            if (IsSearchable(DBGridEh1->column(i)))
                note(DBGridEh1->column(i));
        }
    } else if (const ui::TColumnEh *column = FindColumn(FFindField, false); column && IsSearchable(column)) {
        // A field that is gone or no longer searchable leaves the list empty, and then no row
        // matches.
        note(column);
    }

    ds->disableControls();
    struct Resume
    {
        data::DataSet *ds;
        // The destructor re-enables the controls on the return from inside the loop as well as at
        // the end.
        ~Resume() { ds->enableControls(); }
    } resume{ds};

    // Rows are read by number; only the match becomes current.
    auto matches = [&](int recNo) {
        for (const SearchColumn &search : columns) {
            if (DBGridEh1->columnDisplayText(search.column, recNo).contains(FFindText, Qt::CaseSensitive))
                return true;
            // A numeric field is also tried by its stored value, as the display may format it:
            // 1234 shown as 1,234 is still found by 1234.
            if (search.numericField >= 0) {
                const data::Variant value = ds->valueAt(recNo, search.numericField);
                if (!value.isNullOrEmpty() && value.toString().contains(FFindText, Qt::CaseSensitive))
                    return true;
            }
        }
        return false;
    };
    const int count = ds->recordCount();
    const int start = ds->recNo();
    // Starts after the current row and wraps: from row 3 of 5 the order is 4, 5, 1, 2. The current
    // row is not tested, so with one record the loop does not run.
    int recNo = start + 1 > count ? 1 : start + 1;
    while (recNo != start) {
        if (matches(recNo)) {
            ds->setRecNo(recNo);
            return;
        }
        recNo = recNo >= count ? 1 : recNo + 1;
    }
    ds->setRecNo(start);
}
