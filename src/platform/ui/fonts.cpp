/*
 * Maps the Song typeface names to installed CJK fonts, builds the host's window font from them and
 * tests fonts for missing glyphs. hostFont() installs the substitutions itself, so callers need
 * not do it first.
 */
#include "ui/fonts.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

namespace ui {

namespace {
// Serif and sans faces of fonts-noto-cjk; the sans face first, it reads better at 12 pixels.
const QStringList kCjkFaces = {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC"),
                               QStringLiteral("WenQuanYi Zen Hei")};
const QStringList kSongNames = {QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("NSimSun"),
                                QStringLiteral("新宋体")};
} // namespace

void installFontSubstitutions()
{
    static bool done = false;
    if (done)
        return;
    // Set before the search, so a system with none of the faces is not searched again.
    done = true;
    const QStringList installed = QFontDatabase::families();
    QStringList faces;
    // Keeps the order of kCjkFaces, which is the order of preference.
    for (const QString &face : kCjkFaces)
        if (installed.contains(face))
            faces << face;
    if (faces.isEmpty())
        return;
    for (const QString &name : kSongNames)
        QFont::insertSubstitutions(name, faces);
}

QFont hostFont()
{
    installFontSubstitutions();
    QFont font(QStringLiteral("宋体"));
    // A size in pixels does not change with the screen's DPI, as one in points would.
    font.setPixelSize(12);
    return font;
}

bool fontRenders(const QFont &font, const QString &text)
{
    const QFontMetrics metrics(font);
    // White space passes without a glyph, and an empty text gives true.
    for (const QChar ch : text)
        if (!ch.isSpace() && !metrics.inFontUcs4(ch.unicode()))
            return false;
    return true;
}

} // namespace ui
