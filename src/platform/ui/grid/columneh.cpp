/*
 * Formats field values as the text a grid column shows, and reports column edits to the grid. Most
 * setters return early when nothing changes; otherwise they store the value and call changed(),
 * whose flag is true when titles, widths or visibility need a new layout and false when the
 * column's cells need refreshing. The field's position is looked up on demand through the grid's
 * data set and cached until the field name or the data set changes.
 */
#include "ui/grid/columneh.h"

#include <cmath>

#include <QRegularExpression>

#include "ui/grid/dbgrideh.h"

namespace ui {

namespace {

// Delphi-style number format: '0' a required digit, '#' an optional one, ',' thousands.
QString formatNumber(const QString &format, double value)
{
    // Text after the first ';' is ignored, so "0.00;(0.00)" shows negatives with a minus sign, not
    // in brackets.
    const QString section = format.section(';', 0, 0);
    const int point = section.indexOf('.');
    const QString intPart = point < 0 ? section : section.left(point);
    const QString fracPart = point < 0 ? QString() : section.mid(point + 1);
    int required = 0;
    int optional = 0;
    for (QChar c : fracPart) {
        if (c == '0')
            ++required, optional = 0;
        else if (c == '#')
            ++optional;
    }
    const int decimals = required + optional;
    const int minInt = int(intPart.count('0'));
    const bool grouping = intPart.contains(',');

    // The sign is put back at the end, so the padding and grouping below see digits only.
    QString digits = QString::number(std::fabs(value), 'f', decimals);
    QString whole = digits.section('.', 0, 0);
    QString frac = digits.section('.', 1, 1);
    // Optional decimals are dropped while they are zeros: 2.5 with "0.0##" becomes "2.500", then
    // "2.5".
    while (frac.size() > required && frac.endsWith('0'))
        frac.chop(1);
    // Without a '0' before the point the lone zero goes, so 0.5 with "#.##" shows ".5".
    if (whole == "0" && minInt == 0)
        whole.clear();
    while (whole.size() < minInt)
        whole.prepend('0');
    if (grouping) {
        // Working from the right keeps the remaining positions valid: "1234567" becomes
        // "1234,567", then "1,234,567".
        for (int i = int(whole.size()) - 3; i > 0; i -= 3)
            whole.insert(i, ',');
    }
    QString text = frac.isEmpty() ? whole : whole + '.' + frac;
    if (text.isEmpty())
        text = "0";
    // The minus needs a nonzero digit left after rounding: -0.004 with "0.00" shows "0.00", not
    // "-0.00".
    const bool negative = value < 0 && text.contains(QRegularExpression("[1-9]"));
    return negative ? '-' + text : text;
}

} // namespace

TColumnEh::TColumnEh(TDBGridEh *grid) : m_grid(grid) {}

TColumnEh::~TColumnEh() = default;

void TColumnTitleEh::setCaption(const QString &caption)
{
    if (m_caption == caption)
        return;
    m_caption = caption;
    m_column->changed(true);
}

void TColumnTitleEh::setSortMarker(TSortMarkerEh marker)
{
    if (m_sortMarker == marker)
        return;
    m_sortMarker = marker;
    m_column->changed(true);
}

void TColumnTitleEh::setAlignment(TColumnAlignment alignment)
{
    if (m_alignment == alignment)
        return;
    m_alignment = alignment;
    m_column->changed(true);
}

int TColumnEh::index() const
{
    for (int i = 0; i < m_grid->columnCount(); ++i) {
        if (m_grid->column(i) == this)
            return i;
    }
    return -1;
}

void TColumnEh::setIndex(int index)
{
    const int from = this->index();
    if (index < 0 || index >= m_grid->columnCount() || index == from)
        return;
    m_grid->moveColumn(from, index);
}

void TColumnEh::setFieldName(const QString &name)
{
    if (m_fieldName == name)
        return;
    m_fieldName = name;
    m_fieldIndex = -2;
    changed(false);
}

int TColumnEh::fieldIndex() const
{
    if (m_fieldIndex == -2) {
        const data::DataSet *dataSet = m_grid->dataSet();
        if (!dataSet || !dataSet->active() || m_fieldName.isEmpty())
            return -1;   // not cached: the data set may open later
        const auto field = dataSet->findField(m_fieldName);
        // A name missing from an open data set is cached as -1 and not searched again until the
        // cache is reset to -2.
        m_fieldIndex = field ? field->index() : -1;
    }
    return m_fieldIndex;
}

bool TColumnEh::isNumericField() const
{
    const int field = fieldIndex();
    if (field < 0)
        return false;
    switch (m_grid->dataSet()->fieldAt(field).dataType()) {
    case data::FieldType::Integer:
    case data::FieldType::BigInt:
    case data::FieldType::Decimal:
    case data::FieldType::Float:
        return true;
    default:
        return false;
    }
}

void TColumnEh::setWidth(int pixels)
{
    if (pixels < 0 || m_width == pixels)
        return;
    m_width = pixels;
    changed(true);
}

void TColumnEh::setAlignment(TColumnAlignment alignment)
{
    if (m_alignment == alignment)
        return;
    m_alignment = alignment;
    changed(false);
}

void TColumnEh::setWordWrap(bool on)
{
    if (m_wordWrap == on)
        return;
    m_wordWrap = on;
    changed(false);
}

void TColumnEh::setCheckboxes(bool on)
{
    if (m_checkboxes == on)
        return;
    m_checkboxes = on;
    changed(false);
}

void TColumnEh::setAutoFitColWidth(bool on)
{
    if (m_autoFit == on)
        return;
    m_autoFit = on;
    changed(true);
}

void TColumnEh::setVisible(bool on)
{
    if (m_visible == on)
        return;
    m_visible = on;
    changed(true);
}

void TColumnEh::setKeyList(const QStringList &keys)
{
    m_keyList = keys;
    m_keyIndex.clear();
    for (int i = 0; i < keys.size(); ++i)
        if (!m_keyIndex.contains(keys[i]))
            m_keyIndex.insert(keys[i], i);   // the first of equal keys wins, as a search would
    changed(false);
}

void TColumnEh::setPickList(const QStringList &texts)
{
    m_pickList = texts;
    changed(false);
}

void TColumnEh::setDisplayFormat(const QString &format)
{
    m_displayFormat = format;
    changed(false);
}

QString TColumnEh::displayText(const data::Variant &value) const
{
    if (value.isArray())
        return {};
    // With a key list set, the raw value is not shown as a fallback. For keys "1", "2" and the
    // single text "Yes", 1 shows "Yes", while 2 and 3 show nothing.
    if (!m_keyList.isEmpty()) {
        const int key = m_keyIndex.value(value.toString(), -1);
        return key >= 0 && key < m_pickList.size() ? m_pickList[key] : QString();
    }
    // Values that are not numeric, or fail to convert, skip the format and show their plain text.
    if (!m_displayFormat.isEmpty() && value.isNumeric()) {
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (ok)
            return formatNumber(m_displayFormat, number);
    }
    return value.toString();
}

void TColumnEh::changed(bool layout)
{
    m_grid->columnChanged(this, layout);
}

} // namespace ui
