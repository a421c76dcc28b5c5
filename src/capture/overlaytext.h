#pragma once

#include "model/geometry.h"

#include <QColor>
#include <QString>

class QFont;
class QPainter;

// The fonts of the overlay's legend and readouts. Digits in the "digits"
// fonts take one equal advance, so that numbers do not jitter as they change.
enum class OverlayFont {
    modeName, // the mode's name on the legend bar
    entryLabel, // labels of the legend's entries
    keyCap, // key caps in chips
    hint, // plain hint text
    notice, // notice text
    digitsSemibold, // positions in points, pixel sizes, scales
    digitsMedium, // positions in pixels, key-hint texts, choice labels
    digitsRegular, // sizes in a tag
    tagName, // a window's or display's name in a tag
};

// Measuring and drawing text in the overlay's fonts. Every measure the
// layout uses goes through here, so that layout and drawing agree.
namespace OverlayText {

[[nodiscard]] const QFont &font(OverlayFont f);
[[nodiscard]] double width(const QString &text, OverlayFont f);
// The line height (what a line of text takes vertically).
[[nodiscard]] double height(OverlayFont f);
// The longest start of `text` that, with "…" after it, fits `maxWidth`; the
// text itself when it fits.
[[nodiscard]] QString elided(const QString &text, OverlayFont f, double maxWidth);
// Draws one line with its line box's top-left corner at `topLeft`.
void draw(QPainter &p, Point topLeft, const QString &text, OverlayFont f, const QColor &color);

} // namespace OverlayText
