#pragma once

#include <memory>
#include <vector>

#include <QPoint>
#include <QTableView>

#include "data/dataset.h"
#include "ui/grid/columneh.h"
#include "ui/grid/datasource.h"
#include "ui/grid/grid_global.h"
#include "ui/grid/gridhandler.h"

class QMenu;
class QPainter;

namespace ui {

enum TGridOption {
    dgEditing = 0x1, dgTitles = 0x2, dgIndicator = 0x4, dgColumnResize = 0x8, dgColLines = 0x10,
    dgRowLines = 0x20, dgTabs = 0x40, dgRowSelect = 0x80, dgAlwaysShowSelection = 0x100,
    dgConfirmDelete = 0x200, dgCancelOnExit = 0x400, dgMultiSelect = 0x800
};
using TGridOptions = int;

enum TGridOptionEh {
    dghFixed3D = 0x1, dghHighlightFocus = 0x2, dghClearSelection = 0x4, dghRowHighlight = 0x8
};
using TGridOptionsEh = int;

// A grid cell as MouseCoord gives it: the indicator is column 0 when shown (data columns then
// start at 1, in the order of Columns, hidden ones included); the title row is row 0 when
// titles are shown (record n is then row n). (-1, -1) outside every cell.
struct GridCoord
{
    int x = -1;
    int y = -1;
};

// Where a cell or a title is drawn, for clicks: the widget that shows it (the grid's viewport or
// title bar, or those of the frozen columns) and the rectangle in that widget's coordinates.
// A null widget when the column or record is not shown.
struct GridPlace
{
    QWidget *widget = nullptr;
    QRect rect;
};

struct GridDrawCellInfo
{
    QPainter *painter;
    QRect rect;
    int dataCol;
    TColumnEh *column;
    const GridCellParams &params;
};

using TGetCellParamsEvent = void(TColumnEh *column, GridCellParams &params);
using TDrawColumnCellEvent = void(const GridDrawCellInfo &cell);
using TTitleClickEvent = void(TColumnEh *column);
using TTitleBtnClickEvent = void(int aCol, TColumnEh *column);
using TGridMouseEvent = void(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
using TGridNotifyEvent = void();
using TGridKeyEvent = void(int &key, Qt::KeyboardModifiers shift);

// The data grid: one row a record of the data source's data set, one column a TColumnEh.
// Built on QTableView over a model of the data set; painting reads rows by record number and
// never moves the data set. Handlers run in this order for a data cell: the grid's built-in
// drawing with the cell parameters, then OnDrawColumnCell.
class ZKGRID_EXPORT TDBGridEh : public QTableView
{
    Q_OBJECT
public:
    explicit TDBGridEh(QWidget *parent = nullptr);
    ~TDBGridEh() override;

    TDataSource *dataSource() const;
    void setDataSource(TDataSource *source);
    data::DataSet *dataSet() const;    // the data source's data set, or null

    // Columns
    int columnCount() const;
    TColumnEh *column(int index) const;
    TColumnEh *addColumn();
    void removeColumn(TColumnEh *column);
    void moveColumn(int from, int to);
    TColumnEh *currentColumn() const;  // column of the focused cell, or null
    std::vector<TColumnEh *> visibleColumns() const;

    // Layout. The first frozenCols columns (hidden ones counted) stay at the left while the grid
    // scrolls sideways; they are drawn by a view of their own laid over the grid.
    int frozenCols() const;
    void setFrozenCols(int count);
    TGridOptions options() const;
    void setOptions(TGridOptions options);
    TGridOptionsEh optionsEh() const;
    void setOptionsEh(TGridOptionsEh options);
    bool titleButtons() const;
    void setTitleButtons(bool on);
    bool flat() const;
    void setFlat(bool on);
    int defaultRowHeight() const;
    void setDefaultRowHeight(int pixels);
    QFont titleFont() const;
    void setTitleFont(const QFont &font);
    QColor footerColor() const;
    void setFooterColor(const QColor &color);
    bool readOnly() const { return true; }

    QMenu *popupMenu() const;
    void setPopupMenu(QMenu *menu);

    // Cells. Coordinates are the grid widget's own.
    GridCoord mouseCoord(int x, int y) const;
    GridPlace cellPlace(int column, int recNo) const;
    GridPlace titlePlace(int column) const;
    QPoint lastMousePos() const;                   // of the last mouse event, grid coordinates
    QString columnDisplayText(const TColumnEh *column, int recNo) const;
    void invalidate();
    // Scrolls sideways only as far as keeps the cell clear of the frozen columns.
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

    // The model the view shows (for testers and report writers).
    QAbstractItemModel *gridModel() const;

    // Notifications
    GridHandler<TGetCellParamsEvent> onGetCellParams;
    GridHandler<TDrawColumnCellEvent> onDrawColumnCell;
    GridHandler<TTitleClickEvent> onTitleClick;
    GridHandler<TTitleBtnClickEvent> onTitleBtnClick;
    GridHandler<TGridMouseEvent> onMouseDown;
    GridHandler<TGridNotifyEvent> onDblClick;
    GridHandler<TGridKeyEvent> onKeyDown;

    // Used by the cell painter: the parameters of one data cell.
    GridCellParams cellParams(TColumnEh *column, int recNo, GridDrawState state) const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void updateGeometries() override;

private:
    friend class TColumnEh;
    void columnChanged(TColumnEh *column, bool layout);
    struct Private;
    std::unique_ptr<Private> d;
};

// Paints a check box the way the grid does: 'rect' is the box itself.
ZKGRID_EXPORT void paintButtonControlEh(QPainter *painter, const QRect &rect, const QColor &background,
                                        bool pressed, bool active, bool flat, bool enabled,
                                        Qt::CheckState state);

// The 13 by 13 box centred in a cell (the cell's full width or height when narrower).
ZKGRID_EXPORT QRect checkBoxRect(const QRect &cell);
// Text placed 2 pixels inside the cell sideways: wrapped from 2 pixels below the top, or on one
// line centred vertically; only the cell itself bounds it vertically.
ZKGRID_EXPORT void drawCellText(QPainter *painter, const QRect &cell, const QString &text, int alignment,
                                bool wordWrap);

} // namespace ui
