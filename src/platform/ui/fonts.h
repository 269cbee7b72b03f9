#pragma once

// Fonts: "宋体" (and its Latin name SimSun) substituted by an installed CJK font, so that every
// Chinese text renders.

#include <QFont>
#include <QString>

namespace ui {

// Idempotent; call once after the application object exists.
void installFontSubstitutions();
// The host's window font: "宋体" at 12 pixels (height -12), substituted.
QFont hostFont();
// Whether the font family has a glyph for every character of the text.
bool fontRenders(const QFont &font, const QString &text);

} // namespace ui
