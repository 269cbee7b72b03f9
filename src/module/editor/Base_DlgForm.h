#pragma once

// TBaseDialogForm: the common base of the module's modal dialogs. A header strip with the
// tool icon, a bold title and a description line; a footer strip with OK and Cancel; Enter
// moving through the fields; five characters that never reach an edit box (they would break
// the XML parameter texts built from the fields); and the read-only look of one control or
// of the whole dialog body.
//
// Positions and sizes are given at 96 pixels per inch and scaled by ui::scaleFrom96.
// Tab order is kept per control in the "TabOrder" property (a dynamic property; controls
// without one follow their creation order) and Tab, Shift+Tab and Enter walk it the way the
// original forms do: depth first, containers in their order, skipping controls that are not
// tab stops (focus policy without Qt::TabFocus), hidden or disabled.

#include <QColor>

#include "data/variant.h"
#include "ui/form.h"

class QFrame;
class QLabel;
class QPushButton;
class TPanel;

class TBaseDialogForm : public ui::TForm
{
    Q_OBJECT
public:
    explicit TBaseDialogForm(QWidget *parent = nullptr);
    ~TBaseDialogForm() override;

    // The designed components, in declaration order; owned by the form.
    TPanel *PanelFoot;
    QPushButton *BBtnOK;
    QPushButton *BBtnCancel;
    TPanel *PanelHead;
    QLabel *ImageTool;
    QFrame *Bevel1;
    QFrame *Bevel2;
    QLabel *LabelTitle;
    QLabel *LabelDesc;

    // The light blue of read-only fields (the original's 16311512).
    static const QColor ReadOnlyColor;

    void SortTabOrder();
    static void SetControlReadOnly(QWidget *control, bool readOnly);
    void SetAllReadOnly();
    static double VarToNumber(const data::Variant &value);
    // For a standard date picker (TDateTimePicker): the date while its check box is ticked,
    // an empty field while it is not. Any other sender is left alone.
    static void PickerCheckChange(QObject *sender);

    static int TabOrder(const QWidget *control);       // -1 when none was given
    static void SetTabOrder(QWidget *control, int order);
    static bool TabStop(const QWidget *control);
    // Labels, images and bevels: the original's non-windowed controls, never focused,
    // never made read-only.
    static bool IsGraphicControl(const QWidget *control);

    // The form's own key preview: the typed character, set to a null character to drop it.
    void FormKeyPress(QChar &key);

protected:
    // Header icon and tab order. Runs at the end of construction: each concrete form calls
    // it last in its constructor; descendants override it and call the inherited one first.
    virtual void FormCreate();
    void SetClientSize(int width, int height);

    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void readOnlyBelow(QWidget *container);

    bool m_placed = false;
};
