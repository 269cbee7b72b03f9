#include "dlgcontrols.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QVariant>
#include <QWheelEvent>

namespace editor {

static const char *const kAlignProperty = "zkAlign";
// The anchor rule: the distance from the container's right edge, and the child's left edge,
// width and container width when it was last placed, to tell a move by program.
static const char *const kAnchorDistance = "zkAnchorRight";
static const char *const kAnchorLeft = "zkAnchorLeft";
static const char *const kAnchorWidth = "zkAnchorWidth";
static const char *const kAnchorContainer = "zkAnchorContainer";

static void recordAnchor(QWidget *widget, int distance)
{
    widget->setProperty(kAnchorDistance, distance);
    widget->setProperty(kAnchorLeft, widget->x());
    widget->setProperty(kAnchorWidth, widget->width());
    widget->setProperty(kAnchorContainer, widget->parentWidget()->width());
}

static void applyAnchor(QWidget *widget)
{
    const int container = widget->parentWidget()->width();
    int distance = widget->property(kAnchorDistance).toInt();
    if (widget->x() != widget->property(kAnchorLeft).toInt()
        || widget->width() != widget->property(kAnchorWidth).toInt())
        distance = widget->property(kAnchorContainer).toInt() - widget->x() - widget->width();
    widget->move(container - distance - widget->width(), widget->y());
    recordAnchor(widget, distance);
}

QColor fieldColor(const QWidget *widget)
{
    return widget->palette().color(QPalette::Base);
}

void setFieldColor(QWidget *widget, const QColor &color)
{
    // Editable fields paint with Base, drop-down lists with Button: a field's colour is both.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, color);
    palette.setColor(QPalette::Button, color);
    widget->setPalette(palette);
}

void setAlign(QWidget *widget, Align align)
{
    widget->setProperty(kAlignProperty, int(align));
    if (widget->parentWidget())
        layoutAligned(widget->parentWidget());
}

void setAnchorRight(QWidget *widget)
{
    recordAnchor(widget, widget->parentWidget()->width() - widget->x() - widget->width());
}

void layoutAligned(QWidget *container)
{
    QRect free = container->contentsRect();
    QWidget *client = nullptr;
    QList<QWidget *> aligned;
    for (QObject *child : container->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (!widget || widget->isWindow())
            continue;
        if (widget->property(kAnchorDistance).isValid())
            applyAnchor(widget);
        const Align align = Align(widget->property(kAlignProperty).toInt());
        if (align != Align::None)
            aligned << widget;
        switch (align) {
        case Align::Top:
            widget->setGeometry(free.left(), free.top(), free.width(), widget->height());
            free.setTop(free.top() + widget->height());
            break;
        case Align::Bottom:
            widget->setGeometry(free.left(), free.bottom() + 1 - widget->height(), free.width(),
                                widget->height());
            free.setBottom(free.bottom() - widget->height());
            break;
        case Align::Client:
            client = widget;
            break;
        case Align::None:
            break;
        }
    }
    if (client)
        client->setGeometry(free);
    // A hidden container gets its resize event only when shown; its anchored children must
    // follow now, before code moves them by program.
    for (QWidget *widget : aligned)
        layoutAligned(widget);
}

static bool isNavigationKey(int key)
{
    return key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return
        || key == Qt::Key_Enter || key == Qt::Key_Escape;
}

// A drop-down list painted as a field: frame, background and arrow as the style paints an
// editable combo, then the chosen text on it. The style's own button look would wash out the
// light blue of a read-only field.
static void paintComboAsField(QComboBox *combo, const QString &text)
{
    QStylePainter painter(combo);
    painter.setPen(combo->palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = true;
    option.frame = true;
    option.subControls = QStyle::SC_All;
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.editable = false;
    option.currentText = text;
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

} // namespace editor

TPanel::TPanel(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
}

void TPanel::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    editor::layoutAligned(this);
}

TDlgComboBoxValue::TDlgComboBoxValue(QWidget *parent) : TzkComboBoxValue(parent) {}

void TDlgComboBoxValue::SetReadOnly(bool on)
{
    m_readOnly = on;
    if (lineEdit())
        lineEdit()->setReadOnly(on);
}

void TDlgComboBoxValue::showPopup()
{
    if (!m_readOnly)
        TzkComboBoxValue::showPopup();
}

void TDlgComboBoxValue::keyPressEvent(QKeyEvent *event)
{
    // Read-only: the arrow keys and typing must not change the choice.
    if (m_readOnly && !editor::isNavigationKey(event->key())) {
        event->accept();
        return;
    }
    TzkComboBoxValue::keyPressEvent(event);
}

void TDlgComboBoxValue::paintEvent(QPaintEvent *event)
{
    if (isEditable())
        TzkComboBoxValue::paintEvent(event);
    else
        editor::paintComboAsField(this, currentText());
}

void TDlgComboBoxValue::wheelEvent(QWheelEvent *event)
{
    if (m_readOnly)
        event->ignore();
    else
        TzkComboBoxValue::wheelEvent(event);
}

TDlgComboBook::TDlgComboBook(QWidget *parent) : TzkComboBook(parent) {}

void TDlgComboBook::showPopup()
{
    if (!m_readOnly)
        TzkComboBook::showPopup();
}

void TDlgComboBook::keyPressEvent(QKeyEvent *event)
{
    if (m_readOnly && !editor::isNavigationKey(event->key())) {
        event->accept();
        return;
    }
    TzkComboBook::keyPressEvent(event);
}

void TDlgComboBook::paintEvent(QPaintEvent *)
{
    editor::paintComboAsField(this, Text());
}

void TDlgComboBook::wheelEvent(QWheelEvent *event)
{
    if (m_readOnly)
        event->ignore();
    else
        TzkComboBook::wheelEvent(event);
}

TDlgDateTimePicker::TDlgDateTimePicker(QWidget *parent) : TzkfDateTimePicker(parent) {}

void TDlgDateTimePicker::mousePressEvent(QMouseEvent *event)
{
    // A read-only picker opens no calendar.
    if (isReadOnly()) {
        event->accept();
        return;
    }
    TzkfDateTimePicker::mousePressEvent(event);
}

TDateTimePicker::TDateTimePicker(QWidget *parent)
    : QDateTimeEdit(parent), m_check(new QCheckBox(this))
{
    m_check->hide();
    m_check->setFocusPolicy(Qt::NoFocus);
    connect(m_check, &QCheckBox::toggled, this, [this] { Q_EMIT CheckChanged(); });
}

bool TDateTimePicker::ShowCheckbox() const
{
    return !m_check->isHidden();
}

void TDateTimePicker::SetShowCheckbox(bool on)
{
    m_check->setVisible(on);
    lineEdit()->setTextMargins(on ? m_check->sizeHint().width() + 2 : 0, 0, 0, 0);
}

bool TDateTimePicker::Checked() const
{
    return m_check->isChecked();
}

void TDateTimePicker::SetChecked(bool on)
{
    m_check->setChecked(on);
}

bool TDateTimePicker::HasChangeHandler() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&TDateTimePicker::CheckChanged));
}

void TDateTimePicker::SetFormat(const QString &format)
{
    m_format = format;
    setDateTime(dateTime()); // shows the text in the new format
    lineEdit()->setText(textFromDateTime(dateTime()));
}

QString TDateTimePicker::textFromDateTime(const QDateTime &dateTime) const
{
    // A format of quotes only is a literal empty text: the field shows nothing.
    if (!m_format.isEmpty() && m_format.count(QLatin1Char('\'')) == m_format.size())
        return {};
    return QDateTimeEdit::textFromDateTime(dateTime);
}

void TDateTimePicker::resizeEvent(QResizeEvent *event)
{
    QDateTimeEdit::resizeEvent(event);
    const QSize box = m_check->sizeHint();
    m_check->setGeometry(2, (height() - box.height()) / 2, box.width(), box.height());
}
