/*
 * Turns the raw change records, which carry old and new values side by side, into rows of finished
 * text for the history grid. Each source row passes once through a table of value columns; both
 * sides become display text, are compared, and end up as one value or as an old and new pair. A
 * bit mask in the last field records which columns differ, so the window can colour them without
 * comparing again. The cursor of the given recordset is moved to its end.
 */
#include "review/settinghistory.h"

#include <vector>

namespace review {

namespace {

using data::FieldType;
using data::Variant;

data::FieldDef textField(const char *name)
{
    data::FieldDef f;
    f.name = QString::fromLatin1(name);
    f.type = FieldType::Text;
    f.size = 255;
    return f;
}

// Holds references, not copies, so it must not outlive the lists given to historyRows.
struct BookNames
{
    const QStringList &keys;
    const QStringList &texts;
};

// An empty value gives an empty text before the column is looked at; otherwise a missing flag
// would read as 0 and show as 否.
QString valueText(const Variant &value, int column, const BookNames &books)
{
    if (value.isNullOrEmpty())
        return {};
    switch (column) {
    case hcBook: {
        const qsizetype at = books.keys.indexOf(value.toString());
        // A code without a name is shown as it is. The second test covers a text list shorter than
        // the key list: with three keys and two texts, the third key falls back to its code.
        return at >= 0 && at < books.texts.size() ? books.texts.at(at) : value.toString();
    }
    case hcReinvest: return value.toInt() == 1 ? QStringLiteral("是") : QStringLiteral("否");
    case hcMode:
        return value.toInt() == 1 ? QStringLiteral("每日转投")
                                  : value.toInt() == 2 ? QStringLiteral("按转投日期") : value.toString();
    case hcDate: return value.toString();   // the short date format, as the list shows dates
    default: return value.toString();
    }
}

struct ValueField
{
    int column;
    const char *field;
};

// Ties each display column to its source field; the old value is read from the same name with
// "_old" appended. A new value column needs an entry here, a HistoryColumn value and a case in
// valueText if its text is special.
constexpr ValueField kValues[] = {
    {hcBook, "l_ztbh"}, {hcCode, "vc_zqdm"}, {hcReinvest, "l_sfzt"}, {hcMode, "l_ztms"}, {hcDate, "d_date"},
};

} // namespace

std::shared_ptr<data::Recordset> historyRows(data::Recordset &history, const QStringList &bookKeys,
                                             const QStringList &bookTexts)
{
    const BookNames books{bookKeys, bookTexts};
    data::FieldDef time;
    time.name = QStringLiteral("d_time");
    time.type = FieldType::DateTime;
    data::FieldDef changed;
    changed.name = QStringLiteral("l_changed");
    changed.type = FieldType::Integer;
    // The fields must stand in the order of HistoryColumn, because the rows below are filled by
    // those numbers.
    auto rows = std::make_shared<data::Recordset>(std::vector<data::FieldDef>{
        time, textField("vc_czy"), textField("vc_action"), textField("vc_ztbh"), textField("vc_zqdm"),
        textField("vc_sfzt"), textField("vc_ztms"), textField("vc_ztrq"), textField("vc_thyy"), changed});
    for (history.moveFirst(); !history.eof(); history.moveNext()) {
        std::vector<Variant> row(10);
        row[hcTime] = history.value(QStringLiteral("d_time"));
        row[hcOperator] = history.value(QStringLiteral("vc_czy"));
        row[hcAction] = history.value(QStringLiteral("vc_action"));
        row[hcReason] = history.value(QStringLiteral("vc_thyy"));
        // A change shows old and new only where the record was there on both sides, and the
        // verification of an addition, which made committed what had not been: each value
        // from nothing.
        const bool before = !history.value(QStringLiteral("l_ztbh_old")).isNullOrEmpty();
        const bool after = !history.value(QStringLiteral("l_ztbh")).isNullOrEmpty();
        const bool firstCommitted = !before && after && row[hcAction].toString() == QStringLiteral("复核");
        int mask = 0;
        for (const ValueField &v : kValues) {
            const QString field = QString::fromLatin1(v.field);
            const QString oldText = valueText(history.value(field + QStringLiteral("_old")), v.column, books);
            const QString newText = valueText(history.value(field), v.column, books);
            // The texts are compared, not the raw values, so two values that read the same count
            // as unchanged.
            if ((before && after && oldText != newText) || (firstCommitted && !newText.isEmpty())) {
                // The bit number is the column number. A change of book (3) and mode (6) gives 8 +
                // 64 = 72.
                mask |= 1 << v.column;
                const QString empty = QStringLiteral("（空）");
                row[std::size_t(v.column)] = Variant(QStringLiteral("%1 → %2").arg(oldText.isEmpty() ? empty : oldText,
                                                                                   newText.isEmpty() ? empty : newText));
            } else {
                // Without a record afterwards, as with a deletion, the old value is shown so that
                // the row still says what was removed.
                row[std::size_t(v.column)] = Variant(after ? newText : oldText);
            }
        }
        row[hcChanged] = Variant(mask);
        rows->appendRow(std::move(row));
    }
    return rows;
}

} // namespace review
