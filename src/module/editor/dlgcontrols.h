#pragma once

// The dialogs' own control classes. The host library's combo boxes and picker have no
// read-only switch and no colour of their own, so each is wrapped here with two declared
// Qt properties, "ReadOnly" (bool) and "Color" (QColor, the field's background), which
// TBaseDialogForm::SetControlReadOnly finds through the meta-object system as it finds them
// on any other class that declares them.

#include <QCheckBox>
#include <QColor>
#include <QDateTimeEdit>
#include <QFrame>

#include "zkfa/combobook.h"
#include "zklib/comboboxvalue.h"
#include "zklib/datetimepicker.h"

namespace editor {

// The background colour of a field as the Color property reads and writes it.
QColor fieldColor(const QWidget *widget);
void setFieldColor(QWidget *widget, const QColor &color);

// Alignment of a child to its container's edges, as the original forms lay out panels and
// bevels: top and bottom children stack from the edges in creation order, a client child
// fills what is left. layoutAligned places the aligned children of a container.
enum class Align { None, Top, Bottom, Client };
void setAlign(QWidget *widget, Align align);
void layoutAligned(QWidget *container);

// Anchored top and right: the child keeps its distance from its container's right edge when
// the container's width changes (layoutAligned applies it). Moving or resizing the child by
// program sets a new distance, as with the original forms' anchors.
void setAnchorRight(QWidget *widget);

} // namespace editor

// A panel: a container whose children may be aligned to its edges (see editor::setAlign).
class TPanel : public QFrame
{
    Q_OBJECT
public:
    explicit TPanel(QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;
};

class TDlgComboBoxValue : public TzkComboBoxValue
{
    Q_OBJECT
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(QColor Color READ Color WRITE SetColor)
public:
    explicit TDlgComboBoxValue(QWidget *parent = nullptr);

    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool on);
    QColor Color() const { return editor::fieldColor(this); }
    void SetColor(const QColor &color) { editor::setFieldColor(this, color); }

    void showPopup() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    bool m_readOnly = false;
};

class TDlgComboBook : public TzkComboBook
{
    Q_OBJECT
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(QColor Color READ Color WRITE SetColor)
public:
    explicit TDlgComboBook(QWidget *parent = nullptr);

    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool on) { m_readOnly = on; }
    QColor Color() const { return editor::fieldColor(this); }
    void SetColor(const QColor &color) { editor::setFieldColor(this, color); }

    void showPopup() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    bool m_readOnly = false;
};

class TDlgDateTimePicker : public TzkfDateTimePicker
{
    Q_OBJECT
    Q_PROPERTY(bool ReadOnly READ isReadOnly WRITE setReadOnly)
    Q_PROPERTY(QColor Color READ Color WRITE SetColor)
public:
    explicit TDlgDateTimePicker(QWidget *parent = nullptr);

    QColor Color() const { return editor::fieldColor(this); }
    void SetColor(const QColor &color) { editor::setFieldColor(this, color); }

protected:
    // Tab leaves the field instead of walking its date sections.
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
    void mousePressEvent(QMouseEvent *event) override;
};

// The platform's standard date picker: an optional check box in front of the date, a display
// format ("'" shows an empty field) and a change notification that a dialog may leave unset.
class TDateTimePicker : public QDateTimeEdit
{
    Q_OBJECT
    Q_PROPERTY(bool ReadOnly READ isReadOnly WRITE setReadOnly)
    Q_PROPERTY(QColor Color READ Color WRITE SetColor)
public:
    explicit TDateTimePicker(QWidget *parent = nullptr);

    bool ShowCheckbox() const;
    void SetShowCheckbox(bool on);
    bool Checked() const;
    void SetChecked(bool on);
    QString Format() const { return m_format; }
    void SetFormat(const QString &format);
    // Whether anything listens to CheckChanged (the original's "has an OnChange handler").
    bool HasChangeHandler() const;

    QColor Color() const { return editor::fieldColor(this); }
    void SetColor(const QColor &color) { editor::setFieldColor(this, color); }

Q_SIGNALS:
    void CheckChanged();

protected:
    QString textFromDateTime(const QDateTime &dateTime) const override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCheckBox *m_check;
    QString m_format;
};
