/*
 * Adds an empty state to Qt's date editor and calendar, which always hold some date. Each class
 * keeps that state in m_empty beside the widget's own date, so emptying a field does not erase the
 * date underneath. SetValue sends null or Empty to the empty state and anything else through
 * zkVarToDateTime to SetDate, which ends the empty state; GetValue tests the flag before it reads
 * the date.
 */
#include "zklib/datetimepicker.h"

#include <cmath>

#include <QEvent>
#include <QLineEdit>

#include "data/formatsettings.h"

namespace {

QDateTime toQDateTime(TDateTime date)
{
    return data::fromOleDate(date);
}

} // namespace

TzkfDateTimePicker::TzkfDateTimePicker(QWidget *parent) : QDateTimeEdit(parent)
{
    SetKind(dtkDate);
    setDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    // Connected after the kind and the starting date are set, so construction raises no Change.
    connect(this, &QDateTimeEdit::dateTimeChanged, this, [this] {
        if (!signalsBlocked())
            emit Change();
    });
    lineEdit()->installEventFilter(this);
}

bool TzkfDateTimePicker::eventFilter(QObject *watched, QEvent *event)
{
    // A click puts the cursor into a part of the date; that part is selected, so that digits
    // typed next replace it (typed into the middle of a full part they would be refused).
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease && !isReadOnly()
        && !lineEdit()->hasSelectedText() && currentSection() != NoSection)
        setSelectedSection(currentSection());
    return QDateTimeEdit::eventFilter(watched, event);
}

void TzkfDateTimePicker::SetKind(TDateTimeKind kind)
{
    m_kind = kind;
    setCalendarPopup(kind == dtkDate);
    SetFormat(m_empty ? QStringLiteral("''") : QString());
}

// The marker is a text of two apostrophes, not an empty text; it leaves the display format as it
// was.
void TzkfDateTimePicker::SetFormat(const QString &format)
{
    if (format == QLatin1String("''")) {
        m_empty = true;
    } else {
        m_empty = false;
        if (!format.isEmpty())
            setDisplayFormat(format);
        else
            setDisplayFormat(m_kind == dtkDate ? data::FormatSettings::shortDateFormat()
                                               : data::FormatSettings::longTimeFormat());
    }
    // The shown text comes from textFromDateTime; make the editor ask again.
    const QSignalBlocker blocker(this);
    // Setting an unchanged value would not refresh the text, so the value moves one second away
    // and back, with the blocker hiding both steps from Change.
    const QDateTime value = dateTime();
    setDateTime(value.addSecs(1));
    setDateTime(value);
    if (m_empty)
        lineEdit()->clear();
}

// Splits the day number by kind: 45292.75 gives 45292 for a date and 0.75 for a time. The kept
// date is returned even while the field is shown empty.
TDateTime TzkfDateTimePicker::GetDate() const
{
    const double ole = data::toOleDate(dateTime());
    return m_kind == dtkDate ? std::floor(ole) : ole - std::floor(ole);
}

void TzkfDateTimePicker::SetDate(TDateTime date)
{
    {
        // Only the half that belongs to the kind is replaced; the other half of the date and time
        // stays.
        const QSignalBlocker blocker(this);
        if (m_kind == dtkDate)
            setDate(toQDateTime(date).date());
        else
            setTime(toQDateTime(date).time());
    }
    // Runs after the new value is in place, because SetFormat redraws from dateTime(). Leaving the
    // empty state this way also brings back the kind's default display format.
    if (m_empty)
        SetFormat(QString());
}

data::Variant TzkfDateTimePicker::GetValue() const
{
    if (m_empty)
        return data::Variant::null();
    return m_kind == dtkDate ? data::Variant(zkDateToStr(GetDate())) : data::Variant(zkTimeToStr(GetDate()));
}

void TzkfDateTimePicker::SetValue(const data::Variant &value)
{
    if (value.isNullOrEmpty()) {
        SetFormat(QStringLiteral("''"));
        return;
    }
    SetDate(zkVarToDateTime(value));
}

QString TzkfDateTimePicker::textFromDateTime(const QDateTime &dateTime) const
{
    // The widget asks for its text whenever it redraws the field, so the flag must be honoured
    // here as well as in SetFormat.
    return m_empty ? QString() : QDateTimeEdit::textFromDateTime(dateTime);
}

TzkfMonthCalendar::TzkfMonthCalendar(QWidget *parent) : QCalendarWidget(parent) {}

void TzkfMonthCalendar::SetFormat(const QString &format)
{
    m_empty = format == QLatin1String("''");
}

TDateTime TzkfMonthCalendar::GetDate() const
{
    return data::toOleDate(selectedDate());
}

void TzkfMonthCalendar::SetDate(TDateTime date)
{
    setSelectedDate(toQDateTime(date).date());
    m_empty = false;
}

data::Variant TzkfMonthCalendar::GetValue() const
{
    return m_empty ? data::Variant::null() : data::Variant::oleDate(GetDate());
}

void TzkfMonthCalendar::SetValue(const data::Variant &value)
{
    if (value.isNullOrEmpty()) {
        // The selection is left alone, so GetDate still returns the last date while GetValue gives
        // null.
        m_empty = true;
        return;
    }
    SetDate(zkVarToDateTime(value));
}
