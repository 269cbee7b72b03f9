/*
 * Reads column configuration strings such as "Width=30;Title=状态" and applies them to a grid
 * column. The text is upper-cased, split into items, reduced to key and value pairs, and carried
 * out pair by pair in the order written. Values that cannot be read and unknown keys are passed
 * over, so one bad item does not stop the others.
 */
#include "columnconfig.h"

#include <optional>

#include "ui/grid/columneh.h"
#include "ui/grid/dbgrideh.h"

namespace listframe {

namespace {

// Tabs, line ends and other control characters count as blanks, like the space.
bool isBlank(QChar c) { return c.unicode() <= ' '; }

// Only a to z change: other letters and Chinese text stay as they are.
QString upperAscii(const QString &text)
{
    QString result = text;
    for (QChar &c : result) {
        if (c >= 'a' && c <= 'z')
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return result;
}

// "TRUE"/"FALSE" or a number (0 false); anything else is unreadable.
std::optional<bool> readBoolean(const QString &value)
{
    // Expects upper-cased text, which parseColumnConfig supplies. "0" and "0.0" give false, "-1"
    // gives true, and "YES" gives no value, so the column keeps its setting.
    if (value == "TRUE")
        return true;
    if (value == "FALSE")
        return false;
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (ok)
        return number != 0;
    return std::nullopt;
}

} // namespace

QStringList splitDelimited(const QString &text, QChar delimiter)
{
    QStringList items;
    const int n = int(text.size());
    int i = 0;
    while (i < n && isBlank(text[i]))
        ++i;
    while (i < n) {
        QString item;
        // A quote has meaning just at the start of an item. "Title=My Name" quoted as a whole
        // stays one item, but with quotes after the "=" the blank still splits it.
        if (text[i] == '"') {
            ++i;
            while (i < n) {
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            // An unquoted blank ends the item too: Title=My Name becomes "Title=My" and "Name".
            while (i < n && !isBlank(text[i]) && text[i] != delimiter)
                item += text[i++];
        }
        items << item;
        while (i < n && isBlank(text[i]))
            ++i;
        if (i < n && text[i] == delimiter) {
            // A delimiter at the very end stands for one more, empty item: "a," gives "a" and "".
            if (i + 1 == n)
                items << QString();
            ++i;
            while (i < n && isBlank(text[i]))
                ++i;
        }
    }
    return items;
}

std::vector<std::pair<QString, QString>> parseColumnConfig(const QString &config)
{
    // One semicolon anywhere makes it the delimiter, and commas are then plain text. This lets a
    // title contain a comma.
    const QChar delimiter = config.contains(';') ? QChar(';') : QChar(',');
    std::vector<std::pair<QString, QString>> result;
    // Upper-casing covers the values as well, so Title=Name shows as "NAME".
    for (const QString &item : splitDelimited(upperAscii(config), delimiter)) {
        // The first "=" splits the item; later ones belong to the value.
        const int eq = int(item.indexOf('='));
        if (eq < 0)
            continue;
        const QString value = item.mid(eq + 1).trimmed();
        if (value.isEmpty())
            continue;
        result.emplace_back(item.left(eq), value);
    }
    return result;
}

void applyColumnConfig(ui::TColumnEh *column, const QString &config, int pixelsPerInch)
{
    if (!column || config.isEmpty())
        return;
    // Order counts: an INDEX item moves the column at the point where it stands in the string.
    for (const auto &[key, value] : parseColumnConfig(config)) {
        if (key == "WIDTH") {
            bool ok = false;
            const int width = value.toInt(&ok);
            // An unreadable width keeps the column's width as it is, unscaled.
            if (ok)
                column->setWidth(int(qint64(width) * pixelsPerInch / 96));
        } else if (key == "TITLE") {
            column->title().setCaption(value);
        } else if (key == "ALIGNMENT" || key == "ALIGN") {
            // A part of the word is enough, and LEFT is tested first.
            if (value.contains("LEFT"))
                column->setAlignment(ui::TColumnAlignment::Left);
            else if (value.contains("RIGHT"))
                column->setAlignment(ui::TColumnAlignment::Right);
            else if (value.contains("CENTER"))
                column->setAlignment(ui::TColumnAlignment::Center);
        } else if (key == "WORDWRAP") {
            if (const auto on = readBoolean(value))
                column->setWordWrap(*on);
        } else if (key == "CHECKBOX" || key == "CHECKBOXS") {
            if (const auto on = readBoolean(value))
                column->setCheckboxes(*on);
        } else if (key == "AUTOWIDTH") {
            if (const auto on = readBoolean(value))
                column->setAutoFitColWidth(*on);
        } else if (key == "INDEX") {
            bool ok = false;
            const int index = value.toInt(&ok);
            // The index counts from 0 to the column count less one; one outside that range leaves
            // the column in its place.
            if (ok && index >= 0 && index < column->grid()->columnCount())
                column->setIndex(index);
        }
    }
}

} // namespace listframe
