#pragma once

#include <QColor>
#include <QFont>
#include <QMarginsF>
#include <QPainterPath>
#include <QRectF>

#include <optional>

// The one dark palette every window draws with. Each colour is made once and
// never changes; views take colours only by these names.
namespace Theme {
[[nodiscard]] const QColor &foreground();  // #F5F5F7: primary text and symbols
[[nodiscard]] const QColor &secondary();   // #C7C7CC: secondary text, status labels
[[nodiscard]] const QColor &tertiary();    // #98989D: hints, dimmed key chips
[[nodiscard]] const QColor &ink();         // #1C1C1E: dark text on light fills
[[nodiscard]] const QColor &divider();     // white at 0.10: 1-point dividers
[[nodiscard]] const QColor &control();     // white at 0.10: resting fill of controls
[[nodiscard]] const QColor &edge();        // white at 0.16: borders, pressed fill
[[nodiscard]] const QColor &accent();      // #2E7BFF: selection and focus
[[nodiscard]] const QColor &guide();       // #FF2D78: alignment guides
[[nodiscard]] const QColor &danger();      // #FF6961: destructive actions
[[nodiscard]] const QColor &warning();     // #FF8A00
[[nodiscard]] const QColor &success();     // #7DF0BE
[[nodiscard]] const QColor &scrim();       // #080A0E at 0.5: overlay dimming
[[nodiscard]] const QColor &glass();       // #1C1C1E at 0.86: floating panels
[[nodiscard]] const QColor &window();      // #232325: window backgrounds
[[nodiscard]] const QColor &toastFill();   // #3A3A3C
[[nodiscard]] const QColor &tileChrome();  // #1C1C1E: dark chrome on tiles
[[nodiscard]] const QColor &thumbPlaceholder();  // white at 0.14: thumbnail hairline
[[nodiscard]] const QColor &returnHint();  // #55555A: the "↩" hint on primary buttons
[[nodiscard]] const QColor &tagText();     // #FFB45C: the "Replaces" tag

// The interface font (Inter) at a size in points (logical pixels) and weight.
// Named explicitly, not taken from the desktop, so that drawings repeat.
[[nodiscard]] QFont font(qreal size, QFont::Weight weight = QFont::Normal);
// The fixed-pitch font (DejaVu Sans Mono).
[[nodiscard]] QFont monoFont(qreal size, QFont::Weight weight = QFont::Normal);
} // namespace Theme

// A rounded rectangle with continuous (smoothed) corners: the curvature runs
// into the straight edges instead of starting abruptly as a circular arc does.
// Every rounded rectangle of the interface uses it. A radius too large for the
// rectangle falls back to the largest circular corner that fits.
[[nodiscard]] QPainterPath continuousRoundedRect(const QRectF &rect, qreal radius);

// A drop shadow: black at `opacity`, drawn with a blur radius of blur / 2
// (`blur` is how far it reaches), moved `y` points down.
struct ThemeShadow
{
    qreal y = 0;
    qreal blur = 0;
    double opacity = 0;

    // Room the shadow needs around its surface so that it is not cut off:
    // blur at the sides, blur − y above (never negative), blur + y below.
    [[nodiscard]] QMarginsF insets() const;

    friend bool operator==(const ThemeShadow &, const ThemeShadow &) = default;
};

// The look of a floating surface.
struct ThemeMaterial
{
    QColor fill;
    bool blursBehind = false;        // what lies behind shows through blurred
    std::optional<QColor> edge;      // a 0.5-point hairline; none without
    bool edgeInset = true;           // hairline inside the outline, else just outside
    std::optional<ThemeShadow> shadow;

    friend bool operator==(const ThemeMaterial &, const ThemeMaterial &) = default;

    [[nodiscard]] static const ThemeMaterial &panel();    // heads-up parts, sheets
    [[nodiscard]] static const ThemeMaterial &preview();  // the hover preview
    [[nodiscard]] static const ThemeMaterial &toast();    // the tray's toast
    [[nodiscard]] static const ThemeMaterial &tray();     // the tray card
};
