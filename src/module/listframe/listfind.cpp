/*
 * Searches the grid's rows for a text and makes the next matching record current. prepare fills
 * the dialog from the grid's searchable columns and the last field and text, remember takes the
 * operator's choice back into those two members, and findNext reads them, so remember has to run
 * before findNext. Rows are read by record number, and the data set's position is set once, at the
 * end.
 */
#include "listfind.h"

#include <vector>

#include "data/dataset.h"
#include "dataview.h"
#include "ui/grid/columneh.h"
#include "ui/grid/dbgrideh.h"
#include "zkFindDialog.h"

bool ListFind::searchable(const ui::TColumnEh *column)
{
    return column->visible()
           && column->fieldName().compare(listframe::kSelectField, Qt::CaseInsensitive) != 0
           && column->fieldName().compare("L_XGBZ", Qt::CaseInsensitive) != 0;
}

void ListFind::prepare(TzkFindDialog &dialog, const ui::TDBGridEh &grid) const
{
    for (int i = 0; i < grid.columnCount(); ++i) {
        const ui::TColumnEh *column = grid.column(i);
        // By field, not by position: the check-box column of multi-select comes and goes.
        if (searchable(column))
            dialog.AddField(column->title().caption(), column->fieldName());
    }
    // Counted before the insertion, so a grid with a single searchable column offers just that
    // column and no "All" entry.
    if (dialog.FieldCount() > 1)
        dialog.InsertField(0, "<全部>", "All");
    dialog.SetFindText(m_text);
    dialog.SetFindField(m_field);
}

void ListFind::remember(const TzkFindDialog &dialog)
{
    m_field = dialog.GetFindField();
    m_text = dialog.GetFindText();
}

void ListFind::findNext(data::DataSet &ds, const ui::TDBGridEh &grid, const ui::TColumnEh *chosen) const
{
    struct SearchColumn
    {
        const ui::TColumnEh *column;
        int numericField;   // -1 unless the field is numeric
    };
    std::vector<SearchColumn> columns;
    auto note = [&](const ui::TColumnEh *column) {
        // A numeric column is searched twice, by shown text and by stored value, so 1234 is also
        // found where a display format shows 1,234.
        columns.push_back({column, column->isNumericField() ? column->fieldIndex() : -1});
    };
    if (m_field == QLatin1String("All")) {
        for (int i = 0; i < grid.columnCount(); ++i) {
            if (searchable(grid.column(i)))
                note(grid.column(i));
        }
    } else if (chosen && searchable(chosen)) {
        // With a null or unsearchable column the list stays empty, no row matches and the current
        // record is kept.
        note(chosen);
    }

    ds.disableControls();
    // Its destructor enables the controls again on both ways out, after the record number has been
    // set.
    struct Resume
    {
        data::DataSet &ds;
        ~Resume() { ds.enableControls(); }
    } resume{ds};

    // Rows are read by number; only the match becomes current.
    auto matches = [&](int recNo) {
        for (const SearchColumn &search : columns) {
            if (grid.columnDisplayText(search.column, recNo).contains(m_text, Qt::CaseSensitive))
                return true;
            if (search.numericField >= 0) {
                const data::Variant value = ds.valueAt(recNo, search.numericField);
                if (!value.isNullOrEmpty() && value.toString().contains(m_text, Qt::CaseSensitive))
                    return true;
            }
        }
        return false;
    };
    const int count = ds.recordCount();
    const int start = ds.recNo();
    // Starts one past the current record: with 5 records and record 4 current, the order is 5, 1,
    // 2, 3. The current record itself is not tested. The loop ends by coming back to start, which
    // therefore has to lie within 1 to count.
    int recNo = start + 1 > count ? 1 : start + 1;
    while (recNo != start) {
        if (matches(recNo)) {
            ds.setRecNo(recNo);
            return;
        }
        recNo = recNo >= count ? 1 : recNo + 1;
    }
    ds.setRecNo(start);
}
