#include "controlvalues.h"

#include <algorithm>
#include <cmath>

#include <QCalendarWidget>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "Base_DlgForm.h"
#include "data/dataerror.h"
#include "dlgcontrols.h"
#include "zklib/comboboxvalue.h"
#include "zklib/customcombobox.h"
#include "zklib/dates.h"
#include "zklib/datetimepicker.h"

namespace {

void paintRed(QWidget *widget)
{
    QPalette palette = widget->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, Qt::red);
    widget->setPalette(palette);
}

// The caption label of a control: left of it among its siblings, its vertical extent meeting
// the control's; the nearest one (greatest left edge), the first found on a tie.
QLabel *captionLabel(QWidget *control)
{
    QLabel *best = nullptr;
    if (!control->parentWidget())
        return best;
    const QRect box = control->geometry();
    for (QObject *child : control->parentWidget()->children()) {
        auto *label = qobject_cast<QLabel *>(child);
        if (!label)
            continue;
        const QRect at = label->geometry();
        if (at.x() < box.x() && at.y() + at.height() >= box.y() && at.y() < box.y() + box.height()
            && (!best || at.x() > best->x()))
            best = label;
    }
    return best;
}

// The standard calendar: QCalendarWidget but not the host library's own.
QCalendarWidget *standardCalendar(QWidget *control)
{
    auto *calendar = qobject_cast<QCalendarWidget *>(control);
    return calendar && !qobject_cast<TzkfMonthCalendar *>(control) ? calendar : nullptr;
}

// Delphi's SameValue with its default tolerance for doubles.
bool sameValue(double a, double b)
{
    const double resolution = std::max(std::min(std::fabs(a), std::fabs(b)) * 1e-12, 1e-12);
    return std::fabs(a - b) <= resolution;
}

double oleOf(const data::Variant &value)
{
    bool ok = false;
    const double days = value.toDouble(&ok);
    if (ok && value.type() != data::VarType::Text)
        return days;
    try {
        return value.toOleDate();
    } catch (const data::DataError &) {
        return 0;
    }
}

} // namespace

bool showsValue(QWidget *control, const data::Variant &value)
{
    const QString text = value.toString();
    if (auto *combo = qobject_cast<TzkComboBoxValue *>(control))
        return combo->Value() == text;
    if (auto *combo = qobject_cast<TzkCustomComboBox *>(control))
        return combo->ValueText() == text;
    if (auto *currency = qobject_cast<QDoubleSpinBox *>(control))
        return sameValue(currency->value(), TBaseDialogForm::VarToNumber(value));
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        return edit->text() == text;
    if (auto *memo = qobject_cast<QPlainTextEdit *>(control))
        return memo->toPlainText() == text;
    if (auto *picker = qobject_cast<TDateTimePicker *>(control)) {
        if (value.isNullOrEmpty())
            return !(picker->ShowCheckbox() && picker->Checked());
        return oleOf(value) == data::toOleDate(picker->dateTime());
    }
    if (QCalendarWidget *calendar = standardCalendar(control)) {
        if (value.isNullOrEmpty())
            return true;
        return oleOf(value) == data::toOleDate(calendar->selectedDate());
    }
    if (auto *picker = qobject_cast<TzkfDateTimePicker *>(control)) {
        const TDateTime date = zkVarToDateTime(value);
        const data::Variant expected = date == 0 ? data::Variant::null()
            : data::Variant(picker->Kind() == TzkfDateTimePicker::dtkTime ? zkTimeToStr(date)
                                                                          : zkDateToStr(date));
        return expected == picker->GetValue();
    }
    if (auto *calendar = qobject_cast<TzkfMonthCalendar *>(control)) {
        const TDateTime date = zkVarToDateTime(value);
        return date == 0 || data::Variant::oleDate(date) == calendar->GetValue();
    }
    return true;
}

void showValue(QWidget *control, const data::Variant &value)
{
    const QString text = value.toString();
    if (auto *combo = qobject_cast<TzkComboBoxValue *>(control)) {
        combo->SetValue(text);
    } else if (auto *combo = qobject_cast<TzkCustomComboBox *>(control)) {
        combo->SetValueText(text);
    } else if (auto *currency = qobject_cast<QDoubleSpinBox *>(control)) {
        currency->setValue(TBaseDialogForm::VarToNumber(value));
    } else if (auto *edit = qobject_cast<QLineEdit *>(control)) {
        edit->setText(text);
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(control)) {
        memo->setPlainText(text);
    } else if (auto *picker = qobject_cast<TDateTimePicker *>(control)) {
        const bool empty = value.isNullOrEmpty();
        if (!empty)
            picker->setDateTime(data::fromOleDate(oleOf(value)));
        if (picker->ShowCheckbox())
            picker->SetChecked(!empty);
        picker->SetFormat(empty ? QStringLiteral("'") : QString());
        if (!picker->HasChangeHandler())
            QObject::connect(picker, &TDateTimePicker::CheckChanged, picker,
                             [picker] { TBaseDialogForm::PickerCheckChange(picker); });
    } else if (QCalendarWidget *calendar = standardCalendar(control)) {
        if (!value.isNullOrEmpty())
            calendar->setSelectedDate(data::fromOleDate(oleOf(value)).date());
    } else if (auto *picker = qobject_cast<TzkfDateTimePicker *>(control)) {
        picker->SetValue(value);
    } else if (auto *calendar = qobject_cast<TzkfMonthCalendar *>(control)) {
        calendar->SetValue(value);
    }
}

void markChanged(QWidget *control)
{
    paintRed(control);
    if (QLabel *caption = captionLabel(control))
        paintRed(caption);
}
