#pragma once

#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

namespace ui { class TColumnEh; }

namespace listframe {

// Splits a delimited text the way the host's string lists read one: the delimiter and blanks
// end an item, a quoted item may hold both ("" stands for one quote).
QStringList splitDelimited(const QString &text, QChar delimiter);

// The key=value items of a column configuration string, upper-cased, in order; items without
// "=" or with an empty value are left out.
std::vector<std::pair<QString, QString>> parseColumnConfig(const QString &config);

// Applies a configuration string to a column; widths are designed at 96 pixels per inch.
void applyColumnConfig(ui::TColumnEh *column, const QString &config, int pixelsPerInch);

} // namespace listframe
