#pragma once

#include <QColor>

// The review window's own colours. Their values match some of the tray's
// theme colours, but the review keeps them apart so that either can change
// alone. Each is made on first use and never changes.
[[nodiscard]] const QColor &reviewPrimary();    // #F5F5F7: text and glyphs; primary and active fills
[[nodiscard]] const QColor &reviewSecondary();  // #C7C7CC: glyphs of enabled command buttons
[[nodiscard]] const QColor &reviewTertiary();   // #98989D: file name, the "esc" hint
[[nodiscard]] const QColor &reviewInk();        // #1C1C1E: text and glyphs on light fills
[[nodiscard]] const QColor &reviewHint();       // #55555A: the "↩" hint on the Crop button
[[nodiscard]] const QColor &reviewFaint();      // #F5F5F7 at 0.25: glyphs of disabled command buttons
[[nodiscard]] const QColor &reviewFill();       // white at 0.10: resting secondary fill, hovered tool
[[nodiscard]] const QColor &reviewFillRaised(); // white at 0.16: hovered or pressed secondary fill
[[nodiscard]] const QColor &reviewToastFill();  // #3A3A3C: the review toast
[[nodiscard]] const QColor &reviewSelection();  // #3A6BE3: selection handles and editing outlines

// White at `opacity` (0…1).
[[nodiscard]] QColor whiteTint(double opacity);
// An opaque colour with red = green = a and blue = b (each 0…1).
[[nodiscard]] QColor reviewGrey(double a, double b);
