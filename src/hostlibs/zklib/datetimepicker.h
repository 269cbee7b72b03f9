#pragma once

// Date or time picker and month calendar that can show an empty field.
// The picker's value as a variant: Null when empty, else the text zkDateToStr gives
// (zkTimeToStr for the time kind), so that it compares equal to the text of the same date.
// The calendar's value: Null when empty, else the date as an OLE date.

#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QString>

#include "data/variant.h"
#include "zklib/dates.h"

class TzkfDateTimePicker : public QDateTimeEdit
{
    Q_OBJECT
public:
    enum TDateTimeKind { dtkDate, dtkTime };

    explicit TzkfDateTimePicker(QWidget *parent = nullptr);

    TDateTimeKind Kind() const { return m_kind; }
    void SetKind(TDateTimeKind kind);

    // "''" shows an empty field; an empty text shows the date again; any other text is a
    // display format in Qt's letters.
    void SetFormat(const QString &format);
    bool IsEmptyShown() const { return m_empty; }

    TDateTime GetDate() const;        // the date (date kind) or the time of day (time kind)
    void SetDate(TDateTime date);     // also shows the field again

    data::Variant GetValue() const;
    void SetValue(const data::Variant &value);   // Null/Empty: empty field

Q_SIGNALS:
    void Change();                    // the operator changed the date

protected:
    QString textFromDateTime(const QDateTime &dateTime) const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TDateTimeKind m_kind = dtkDate;
    bool m_empty = false;
};

class TzkfMonthCalendar : public QCalendarWidget
{
    Q_OBJECT
public:
    explicit TzkfMonthCalendar(QWidget *parent = nullptr);

    void SetFormat(const QString &format);   // "''": no date chosen; empty: the date again
    bool IsEmptyShown() const { return m_empty; }
    TDateTime GetDate() const;
    void SetDate(TDateTime date);
    data::Variant GetValue() const;
    void SetValue(const data::Variant &value);

private:
    bool m_empty = false;
};
