#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QString>
#include <QStringList>

#include "data/variant.h"
#include "ui/grid/grid_global.h"
#include "ui/grid/gridhandler.h"

namespace ui {

class TDBGridEh;
class TColumnEh;

enum class TSortMarkerEh { None, Up, Down };
enum class TColumnAlignment { Left, Right, Center };

// Draw state of a data cell.
enum GridDrawStateFlag { gdSelected = 0x1, gdFocused = 0x2, gdFixed = 0x4 };
using GridDrawState = int;

// What the grid asks of its handlers before it draws a data cell. recNo is the drawn record;
// the data set's current record is not moved for it (read values with valueAt).
struct GridCellParams
{
    int recNo = 0;
    GridDrawState state = 0;
    QFont font;
    QColor background;
    QColor fontColor;
    QString text;                               // the displayed text
    Qt::CheckState checkState = Qt::Unchecked;  // check box columns
};

using TGetColCellParamsEvent = void(TColumnEh *column, GridCellParams &params);

class ZKGRID_EXPORT TColumnTitleEh
{
public:
    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);
    TSortMarkerEh sortMarker() const { return m_sortMarker; }
    void setSortMarker(TSortMarkerEh marker);
    TColumnAlignment alignment() const { return m_alignment; }
    void setAlignment(TColumnAlignment alignment);

private:
    friend class TColumnEh;
    explicit TColumnTitleEh(TColumnEh *column) : m_column(column) {}
    TColumnEh *m_column;
    QString m_caption;
    TSortMarkerEh m_sortMarker = TSortMarkerEh::None;
    TColumnAlignment m_alignment = TColumnAlignment::Left;
};

// A grid column: a field of the data set (or none), how it is titled, sized and shown.
class ZKGRID_EXPORT TColumnEh
{
public:
    ~TColumnEh();
    TColumnEh(const TColumnEh &) = delete;
    TColumnEh &operator=(const TColumnEh &) = delete;

    TDBGridEh *grid() const { return m_grid; }
    int index() const;                 // position in the grid's columns
    void setIndex(int index);          // moves the column; out of range is ignored

    QString fieldName() const { return m_fieldName; }
    void setFieldName(const QString &name);
    // Position of the field in the grid's data set, -1 when there is none.
    int fieldIndex() const;
    bool hasField() const { return fieldIndex() >= 0; }
    bool isNumericField() const;

    TColumnTitleEh &title() { return m_title; }
    const TColumnTitleEh &title() const { return m_title; }

    int width() const { return m_width; }
    void setWidth(int pixels);
    TColumnAlignment alignment() const { return m_alignment; }
    void setAlignment(TColumnAlignment alignment);
    bool wordWrap() const { return m_wordWrap; }
    void setWordWrap(bool on);
    bool checkboxes() const { return m_checkboxes; }
    void setCheckboxes(bool on);
    bool autoFitColWidth() const { return m_autoFit; }
    void setAutoFitColWidth(bool on);
    bool visible() const { return m_visible; }
    void setVisible(bool on);

    // Key-to-text lists: a value whose text form is KeyList[i] shows as PickList[i].
    QStringList keyList() const { return m_keyList; }
    void setKeyList(const QStringList &keys);
    QStringList pickList() const { return m_pickList; }
    void setPickList(const QStringList &texts);
    // Number format for numeric fields: "0.00", "#,##0.00" ('0' digit, '#' optional, ',' groups).
    void setDisplayFormat(const QString &format);

    // The text shown for a value of this column (key lists and display format applied).
    QString displayText(const data::Variant &value) const;

    GridHandler<TGetColCellParamsEvent> onGetCellParams;

private:
    friend class TDBGridEh;
    friend class TColumnTitleEh;
    explicit TColumnEh(TDBGridEh *grid);
    void changed(bool layout);

    TDBGridEh *m_grid;
    QString m_fieldName;
    TColumnTitleEh m_title{this};
    int m_width = 64;
    TColumnAlignment m_alignment = TColumnAlignment::Left;
    bool m_wordWrap = false;
    bool m_checkboxes = false;
    bool m_autoFit = false;
    bool m_visible = true;
    QStringList m_keyList;
    QStringList m_pickList;
    QHash<QString, int> m_keyIndex;
    QString m_displayFormat;
    mutable int m_fieldIndex = -2;   // -2: not looked up since the data set changed
};

} // namespace ui
