#pragma once

// The find command's part of the list frame: the field and text last asked for, the dialog's
// choice of columns, and the search from the record after the current one, round to it.

#include <QString>

class TzkFindDialog;
namespace data { class DataSet; }
namespace ui { class TColumnEh; class TDBGridEh; }

class ListFind
{
public:
    // The dialog's fields: every searchable column by title ("<全部>" first when there are more
    // than one), and the field and text last asked for.
    void prepare(TzkFindDialog &dialog, const ui::TDBGridEh &grid) const;
    // Keeps the dialog's field and text for the next search and the next dialog.
    void remember(const TzkFindDialog &dialog);
    const QString &field() const { return m_field; }
    const QString &text() const { return m_text; }
    // Makes the next record after the current one (round from the first) current whose shown
    // text, or numeric value, of a searched column contains the text: every searchable column
    // for "All", else chosen. Stays on the current record when none does.
    void findNext(data::DataSet &ds, const ui::TDBGridEh &grid, const ui::TColumnEh *chosen) const;

private:
    // Not the check-box column of multi-select, not the change state, not a hidden column.
    static bool searchable(const ui::TColumnEh *column);

    QString m_field;
    QString m_text;
};
