/*
 * Builds the shell of a modal dialog, with header, footer, OK and Cancel, and runs keyboard
 * movement over whatever controls are placed in it. Key presses reach eventFilter through the
 * application object; it clicks a focused button on Enter, or passes the character to
 * FormKeyPress, which may drop it or turn Enter into a step to the next field. Enter and Tab both
 * end in focusNextPrevChild, which gathers the stops afresh by walking the containers depth first.
 * That walk sorts by the TabOrder property, which SortTabOrder fills from the positions of the
 * form's direct children, so FormCreate has to run after they are placed. The read-only pass uses
 * the same walk but leaves the header and footer out.
 */
#include "Base_DlgForm.h"

#include <algorithm>
#include <vector>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QBitmap>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QToolButton>

#include "ui/fonts.h"
#include "ui/frame.h"
#include "ui/screen.h"

#include "dlgcontrols.h"

// Stands at global scope because Q_INIT_RESOURCE cannot be used inside a namespace. The
// constructor calls it before FormCreate looks for the header picture.
static void initEditorResources()
{
    Q_INIT_RESOURCE(editor);
}

namespace {

const char *const kTabOrderProperty = "TabOrder";

int px(int pixels)
{
    return ui::scaleFrom96(pixels);
}

// Two-state glyphs: the picture in colour, and greyed for the disabled button.
QIcon glyph(bool ok)
{
    QPixmap normal(16, 16);
    normal.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is read as the source of the disabled
        // picture.
        QPainter painter(&normal);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(ok ? QColor(0, 128, 0) : QColor(192, 0, 0), 2.5);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        if (ok) {
            QPainterPath tick;
            tick.moveTo(3, 8.5);
            tick.lineTo(6.5, 12);
            tick.lineTo(13, 4);
            painter.drawPath(tick);
        } else {
            painter.drawLine(QPointF(4, 4), QPointF(12, 12));
            painter.drawLine(QPointF(12, 4), QPointF(4, 12));
        }
    }
    QPixmap disabled(normal.size());
    disabled.fill(Qt::transparent);
    {
        QPainter painter(&disabled);
        painter.drawPixmap(0, 0, normal);
        // SourceIn paints the grey through the alpha already there: the strokes turn grey and the
        // transparent ground stays transparent.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(disabled.rect(), QColor(160, 160, 160));
    }
    QIcon icon(normal);
    icon.addPixmap(disabled, QIcon::Disabled);
    return icon;
}

// Containers whose children are controls of the form; composite controls (combo boxes,
// pickers) keep their inner parts to themselves.
bool isContainer(const QWidget *widget)
{
    // The casts accept subclasses of TPanel and QGroupBox, while the metaObject comparisons accept
    // a bare QWidget or QFrame but not a class derived from them with its own meta-object. That
    // keeps a combo box, itself a QWidget, from being walked into.
    return qobject_cast<const TPanel *>(widget) || qobject_cast<const QGroupBox *>(widget)
        || ui::TFrame::IsFrame(widget) || widget->metaObject() == &QWidget::staticMetaObject
        || widget->metaObject() == &QFrame::staticMetaObject;
}

// The child controls of a container in tab order.
std::vector<QWidget *> controlsInTabOrder(const QWidget *container)
{
    std::vector<QWidget *> controls;
    for (QObject *child : container->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (widget && !widget->isWindow() && !TBaseDialogForm::IsGraphicControl(widget))
            controls.push_back(widget);
    }
    // Two controls without an order compare as equal, so the stable sort leaves them as they
    // stood. Orders 2, none, 0, none come out as 0, 2, then the two without an order.
    std::stable_sort(controls.begin(), controls.end(), [](QWidget *a, QWidget *b) {
        const int ta = TBaseDialogForm::TabOrder(a), tb = TBaseDialogForm::TabOrder(b);
        // Controls without a given order keep their creation order, after the ordered ones.
        if (ta < 0 || tb < 0)
            return ta >= 0 && tb < 0;
        return ta < tb;
    });
    return controls;
}

// isVisibleTo asks whether the control would show once its window does, so the answer is usable
// before the dialog is on the screen.
bool canTabTo(const QWidget *widget)
{
    if (!TBaseDialogForm::TabStop(widget) || !widget->isVisibleTo(widget->window())
        || !widget->isEnabled())
        return false;
    // In a group of radio buttons only the ticked one is a stop, when one is ticked.
    if (auto *radio = qobject_cast<const QRadioButton *>(widget); radio && !radio->isChecked()) {
        // The group is the set of radio buttons with the same parent. A ticked button that is
        // hidden does not count, so the others remain reachable.
        for (QObject *sibling : widget->parent()->children()) {
            auto *other = qobject_cast<QRadioButton *>(sibling);
            if (other && other != radio && other->isChecked() && other->isVisibleTo(widget->window()))
                return false;
        }
    }
    return true;
}

// Appends to stops in depth-first order: a container that is itself a stop comes before its
// children.
void collectTabStops(const QWidget *container, std::vector<QWidget *> &stops)
{
    for (QWidget *control : controlsInTabOrder(container)) {
        // Tested before the descent, so a hidden or disabled container takes its whole branch out
        // of the walk.
        if (!control->isVisibleTo(control->window()) || !control->isEnabled())
            continue;
        if (canTabTo(control))
            stops.push_back(control);
        if (isContainer(control))
            collectTabStops(control, stops);
    }
}

// Qt's own edit classes have their colour in the palette, not as a property.
bool hasFieldColor(const QWidget *widget)
{
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget)
        || qobject_cast<const QPlainTextEdit *>(widget) || qobject_cast<const QTextEdit *>(widget)
        || qobject_cast<const QComboBox *>(widget);
}

bool isPlainEdit(const QWidget *widget)
{
    if (!qobject_cast<const QLineEdit *>(widget))
        return false;
    // The text part of a combo box or spin box belongs to that control, not an edit box.
    const QWidget *owner = widget->parentWidget();
    return !qobject_cast<const QComboBox *>(owner) && !qobject_cast<const QAbstractSpinBox *>(owner);
}

// Climbs from the focused widget towards the window until it meets a memo. A memo without a
// WantReturns property counts as wanting Enter; with the property set to false, Enter moves on to
// the next field.
bool memoWantsReturns(const QWidget *widget)
{
    // QPlainTextEdit/QTextEdit deliver the key to their viewport's owner.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QTextEdit *>(w)) {
            const QVariant wants = w->property("WantReturns");
            return !wants.isValid() || wants.toBool();
        }
        if (w->isWindow())
            break;
    }
    return false;
}

} // namespace

// The number 16311512 in the header is 248 * 65536 + 228 * 256 + 216, so blue is its high byte and
// red its low one.
const QColor TBaseDialogForm::ReadOnlyColor = QColor(216, 228, 248);

TBaseDialogForm::TBaseDialogForm(QWidget *parent) : ui::TForm(parent)
{
    initEditorResources();
    setFont(ui::hostFont());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    // Set before the panels exist, because they take their first width from the form.
    SetClientSize(392, 280);

    PanelFoot = new TPanel(this);
    PanelFoot->setObjectName(QStringLiteral("PanelFoot"));
    PanelFoot->resize(width(), px(41));
    editor::setAlign(PanelFoot, editor::Align::Bottom);

    BBtnOK = new QPushButton(glyph(true), QStringLiteral("确定"), PanelFoot);
    BBtnOK->setObjectName(QStringLiteral("BBtnOK"));
    BBtnOK->setGeometry(px(217), px(8), px(73), px(25));

    BBtnCancel = new QPushButton(glyph(false), QStringLiteral("取消"), PanelFoot);
    BBtnCancel->setObjectName(QStringLiteral("BBtnCancel"));
    BBtnCancel->setGeometry(px(297), px(8), px(73), px(25));
    // Records the gap to the footer's right edge: at 96 pixels per inch 392 - 217 - 73 = 102 for
    // OK and 392 - 297 - 73 = 22 for Cancel. In a form 500 wide OK would then stand at 500 - 102 -
    // 73 = 325.
    editor::setAnchorRight(BBtnOK);
    editor::setAnchorRight(BBtnCancel);
    connect(BBtnCancel, &QPushButton::clicked, this, [this] { SetModalResult(ui::mrCancel); });
    // Enter belongs to the fields; a focused button still takes it (and Space).
    for (QPushButton *button : {BBtnOK, BBtnCancel}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    PanelHead = new TPanel(this);
    PanelHead->setObjectName(QStringLiteral("PanelHead"));
    PanelHead->resize(width(), px(48));
    editor::setAlign(PanelHead, editor::Align::Top);

    ImageTool = new QLabel(PanelHead);
    ImageTool->setObjectName(QStringLiteral("ImageTool"));
    ImageTool->setGeometry(px(10), px(1), px(32), px(40));

    // A bare QFrame with a line shape is what IsGraphicControl looks for, so both bevels stay out
    // of the tab order.
    Bevel1 = new QFrame(PanelHead);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->resize(width(), px(2));
    editor::setAlign(Bevel1, editor::Align::Bottom);

    Bevel2 = new QFrame(PanelFoot);
    Bevel2->setObjectName(QStringLiteral("Bevel2"));
    Bevel2->setFrameShape(QFrame::HLine);
    Bevel2->setFrameShadow(QFrame::Sunken);
    Bevel2->resize(width(), px(2));
    editor::setAlign(Bevel2, editor::Align::Top);

    LabelTitle = new QLabel(PanelHead);
    LabelTitle->setObjectName(QStringLiteral("LabelTitle"));
    QFont bold = ui::hostFont();
    bold.setBold(true);
    LabelTitle->setFont(bold);
    LabelTitle->move(px(56), px(8));

    LabelDesc = new QLabel(PanelHead);
    LabelDesc->setObjectName(QStringLiteral("LabelDesc"));
    LabelDesc->move(px(80), px(28));

    // Key preview: the form sees the keys of its controls before they do.
    qApp->installEventFilter(this);
}

TBaseDialogForm::~TBaseDialogForm()
{
    // Pairs with the installation in the constructor and detaches the filter before the base
    // destructors run.
    qApp->removeEventFilter(this);
}

void TBaseDialogForm::SetClientSize(int width, int height)
{
    // A form that is still hidden gets its resize event when it is shown, so the panels are laid
    // out directly here and code that follows can rely on their geometry.
    setFixedSize(px(width), px(height));
    editor::layoutAligned(this);
}

void TBaseDialogForm::FormCreate()
{
    // A picture set before this call is kept together with its geometry; the tab order is still
    // computed.
    if (!ImageTool->pixmap().isNull()) {
        SortTabOrder();
        return;
    }
    ImageTool->setGeometry(px(10), px(3), px(40), px(32));
    QPixmap picture(QStringLiteral(":/MAP_TOOLS"));
    // An empty picture has no bottom-left pixel to take the ground colour from, so the mask is
    // skipped.
    if (!picture.isNull()) {
        // Transparent: the colour of the bottom-left pixel, as the original image control does.
        const QColor ground = picture.toImage().pixelColor(0, picture.height() - 1);
        picture.setMask(picture.createMaskFromColor(ground, Qt::MaskInColor));
    }
    ImageTool->setScaledContents(true);
    ImageTool->setPixmap(picture);
    SortTabOrder();
}

// Numbers the form's direct children from top to bottom, then left to right, overwriting orders
// given earlier. Controls at (10,60), (200,60) and (5,61) get 0, 1 and 2: one pixel of height
// outweighs any horizontal distance. Children inside panels are not touched, so OK and Cancel
// follow their creation order. Controls moved afterwards keep their old numbers until this runs
// again.
void TBaseDialogForm::SortTabOrder()
{
    std::vector<QWidget *> children;
    for (QObject *child : this->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (widget && !widget->isWindow() && !IsGraphicControl(widget))
            children.push_back(widget);
    }
    if (children.size() < 2)
        return;
    std::stable_sort(children.begin(), children.end(), [](QWidget *a, QWidget *b) {
        if (a->y() != b->y())
            return a->y() < b->y();
        return a->x() < b->x();
    });
    for (std::size_t i = 0; i < children.size(); ++i)
        SetTabOrder(children[i], int(i));
}

int TBaseDialogForm::TabOrder(const QWidget *control)
{
    const QVariant order = control->property(kTabOrderProperty);
    return order.isValid() ? order.toInt() : -1;
}

// Equal numbers are allowed: the stable sort in controlsInTabOrder keeps such controls in child
// order.
void TBaseDialogForm::SetTabOrder(QWidget *control, int order)
{
    control->setProperty(kTabOrderProperty, order);
}

bool TBaseDialogForm::TabStop(const QWidget *control)
{
    // Tests one bit of the policy: StrongFocus and WheelFocus contain it, ClickFocus and NoFocus
    // do not.
    return control->focusPolicy() & Qt::TabFocus;
}

bool TBaseDialogForm::IsGraphicControl(const QWidget *control)
{
    if (qobject_cast<const QLabel *>(control))
        return true;
    // The exact class is required, so a TPanel or another QFrame descendant is not taken for a
    // bevel, whatever its shape.
    const auto *frame = qobject_cast<const QFrame *>(control);
    return frame && frame->metaObject() == &QFrame::staticMetaObject
        && (frame->frameShape() == QFrame::HLine || frame->frameShape() == QFrame::VLine);
}

// Switches tab stop, read-only property, colour and, for buttons, the enabled state together.
// Passing false does not recall earlier values: it adds the tab stop, sets white and enables the
// button.
void TBaseDialogForm::SetControlReadOnly(QWidget *control, bool readOnly)
{
    if (!control)
        return;
    if (!IsGraphicControl(control)) {
        const Qt::FocusPolicy policy = control->focusPolicy();
        // Just the Tab bit changes: StrongFocus becomes ClickFocus, so a read-only field can still
        // be clicked into.
        control->setFocusPolicy(readOnly ? Qt::FocusPolicy(policy & ~Qt::TabFocus)
                                         : Qt::FocusPolicy(policy | Qt::TabFocus));
    }
    // Property names are case sensitive. TDateTimePicker has both spellings, its own and the
    // inherited one; the first match is enough, since its ReadOnly writes through setReadOnly.
    const QMetaObject *meta = control->metaObject();
    // Our controls declare "ReadOnly"; Qt's own edit classes spell it "readOnly".
    if (meta->indexOfProperty("ReadOnly") >= 0)
        control->setProperty("ReadOnly", readOnly);
    else if (meta->indexOfProperty("readOnly") >= 0)
        control->setProperty("readOnly", readOnly);
    const QColor color = readOnly ? ReadOnlyColor : QColor(Qt::white);
    // Panels keep their own colour, since they are background and not fields.
    if (!qobject_cast<TPanel *>(control)) {
        if (meta->indexOfProperty("Color") >= 0)
            control->setProperty("Color", color);
        else if (hasFieldColor(control))
            editor::setFieldColor(control, color);
    }
    if (qobject_cast<QPushButton *>(control) || qobject_cast<QToolButton *>(control))
        control->setEnabled(!readOnly);
}

void TBaseDialogForm::SetAllReadOnly()
{
    readOnlyBelow(this);
}

void TBaseDialogForm::readOnlyBelow(QWidget *container)
{
    for (QWidget *control : controlsInTabOrder(container)) {
        // Neither changed further nor entered: going into the footer would disable OK and Cancel,
        // and the dialog could not be closed by its own buttons.
        if (control == PanelHead || control == PanelFoot) {
            control->setFocusPolicy(Qt::FocusPolicy(control->focusPolicy() & ~Qt::TabFocus));
            continue;
        }
        // A group box is not altered itself, but the descent below still reaches its children.
        if (!qobject_cast<QGroupBox *>(control))
            SetControlReadOnly(control, true);
        if (isContainer(control))
            readOnlyBelow(control);
    }
}

// Zero stands for a value that is not numeric and for a failed conversion alike, so the caller
// cannot tell these from a real 0.
double TBaseDialogForm::VarToNumber(const data::Variant &value)
{
    if (!value.isNumeric())
        return 0;
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok ? number : 0;
}

void TBaseDialogForm::PickerCheckChange(QObject *sender)
{
    // A format made of quotes alone makes the picker's textFromDateTime return an empty text; the
    // empty format brings the usual date display back.
    if (auto *picker = qobject_cast<TDateTimePicker *>(sender))
        picker->SetFormat(picker->Checked() ? QString() : QStringLiteral("'"));
}

// Setting key to a null character tells eventFilter to swallow the event; leaving it unchanged
// lets the control receive it.
void TBaseDialogForm::FormKeyPress(QChar &key)
{
    QWidget *focused = QApplication::focusWidget();
    if (key == QLatin1Char('\r')) {
        // In a form with the stay-on-top flag, or one that is not of the dialog type, Enter passes
        // through to the control.
        const bool ordinary = !(windowFlags() & Qt::WindowStaysOnTopHint)
            && windowType() == Qt::Dialog;
        if (!ordinary || (focused && memoWantsReturns(focused)))
            return;
        key = QChar();
        // Moving by Enter is moving by keyboard: a button reached so shows its focus frame,
        // as one reached by Tab does (Qt marks only Tab).
        setAttribute(Qt::WA_KeyboardFocusChange);
        focusNextPrevChild(true);
        return;
    }
    static const QString dropped = QStringLiteral("\"&'<>");
    // Applies to free-standing line edits; memos and the text parts of combo and spin boxes keep
    // these characters.
    if (focused && dropped.contains(key) && isPlainEdit(focused))
        key = QChar();
}

bool TBaseDialogForm::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sits on the application and sees every event there, so the cheapest test comes
    // first.
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *target = qobject_cast<QWidget *>(watched);
    // Controls of other windows fail the window test. The form itself fails isAncestorOf, since a
    // widget is not its own ancestor, so a key passed up to the form is not previewed there again.
    if (!target || target->window() != this || !isAncestorOf(target))
        return false;
    auto *keyEvent = static_cast<QKeyEvent *>(event);
    QChar key;
    if (keyEvent->key() == Qt::Key_Return || keyEvent->key() == Qt::Key_Enter) {
        // Enter with Shift, Ctrl or Alt is left to the control. The keypad flag is masked out
        // because the keypad's own Enter carries it.
        if (keyEvent->modifiers() & ~Qt::KeypadModifier)
            return false;
        // A focused button takes Enter itself, as the original's buttons do; Qt's buttons
        // that are not default buttons would ignore it.
        if (qobject_cast<QPushButton *>(target) || qobject_cast<QToolButton *>(target)) {
            auto *button = static_cast<QAbstractButton *>(target);
            // On a disabled button Enter does nothing, yet it is still swallowed and does not move
            // the focus.
            if (button->isEnabled())
                button->click();
            return true;
        }
        key = QLatin1Char('\r');
    } else if (keyEvent->text().size() == 1) {
        // Tab and Escape may also arrive here as one character; FormKeyPress leaves them
        // unchanged, so they go on as usual. Keys without text, such as the arrows, skip the
        // preview.
        key = keyEvent->text().at(0);
    } else {
        return false;
    }
    FormKeyPress(key);
    return key.isNull();
}

// Replaces Qt's own focus chain. The stops are collected on every call, so a field just enabled,
// hidden or made read-only counts at once.
bool TBaseDialogForm::focusNextPrevChild(bool next)
{
    std::vector<QWidget *> stops;
    collectTabStops(this, stops);
    if (stops.empty())
        return false;
    QWidget *focused = QApplication::focusWidget();
    // The focus may lie in an inner part, such as the edit of a combo box; the stop that contains
    // it is then the current one.
    auto current = std::find_if(stops.begin(), stops.end(), [focused](QWidget *stop) {
        return focused && (stop == focused || stop->isAncestorOf(focused));
    });
    QWidget *target;
    // With stops A, B, C, forward from C wraps to A and backward from A wraps to C. When the focus
    // is on none of them, as in a clicked read-only field, forward starts at A and backward at C.
    if (current == stops.end())
        target = next ? stops.front() : stops.back();
    else if (next)
        target = std::next(current) == stops.end() ? stops.front() : *std::next(current);
    else
        target = current == stops.begin() ? stops.back() : *std::prev(current);
    // The Tab reasons also make a line edit select its text, so typing replaces the old value,
    // whether the step came from Tab or Enter.
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void TBaseDialogForm::resizeEvent(QResizeEvent *event)
{
    ui::TForm::resizeEvent(event);
    // layoutAligned goes on into the panels it places, so the anchored footer buttons follow the
    // new width too.
    editor::layoutAligned(this);
}

void TBaseDialogForm::showEvent(QShowEvent *event)
{
    // Focus and placement are settled at the first showing; a form hidden and shown again is not
    // centred anew.
    if (!m_placed) {
        m_placed = true;
        // The first field in tab order has the focus when the dialog opens, as the original's
        // forms do; Qt's own choice would be the first button created (the footer's OK).
        if (!focusWidget()) {
            std::vector<QWidget *> stops;
            collectTabStops(this, stops);
            if (!stops.empty()) {
                setAttribute(Qt::WA_KeyboardFocusChange);
                stops.front()->setFocus(Qt::TabFocusReason);
            }
        }
        // In the centre of the main form, else of the screen; kept on the screen, as the
        // original's placement is, when the main form stands partly outside it.
        CentreOnMainForm(true);
    }
    ui::TForm::showEvent(event);
}
