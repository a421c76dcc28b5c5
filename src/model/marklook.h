#pragma once

#include "model/modelenum.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>

// The look of a mark: palette colour, weight and the per-kind styles.
// Colours are 24-bit values 0xRRGGBB in a quint32; the top byte is ignored
// wherever a colour is read.

class MarkColor
{
public:
    enum Value : quint8 { red, orange, blue, violet, ink, white, yellow, mint, sky, pink, peach, lavender };
    MODEL_STRING_ENUM(MarkColor, 12)

    // The palette value of the case.
    [[nodiscard]] quint32 rgb() const;
    // Text drawn on this colour is dark. A fixed set: orange counts as light
    // although its luminance is only 0.44.
    [[nodiscard]] bool isLight() const;

    // The two rows the review tools offer.
    [[nodiscard]] static const std::array<MarkColor, 6> &strong();
    [[nodiscard]] static const std::array<MarkColor, 6> &pastel();

    // The strong colour nearest to a value; ties keep the earlier colour.
    [[nodiscard]] static MarkColor nearest(quint32 rgb);
    // Relative luminance, 0 to 1.
    [[nodiscard]] static double luminance(quint32 rgb);
    // "#" and six upper-case hex digits of the low 24 bits.
    [[nodiscard]] static QString hexString(quint32 rgb);
    // "#abc", "abc", "#AABBCC" or "AABBCC", with spaces and tabs around; else none.
    [[nodiscard]] static std::optional<quint32> parseHex(QStringView text);
};

// Line look of strokes and shapes; a mark without one is `standard`.
class MarkLook
{
public:
    enum Value : quint8 { standard, minimal };
    MODEL_STRING_ENUM(MarkLook, 2)
};

// The head at an end of an arrow, line or path.
class ArrowHead
{
public:
    enum Value : quint8 { none, classic, open, triangle, dot, bar };
    MODEL_STRING_ENUM(ArrowHead, 6)
};

// Size class of strokes, text, badges and lenses. Its raw value is the number
// 0, 1 or 2. The tables are sizes in points at size factor 1.
class MarkWeight
{
public:
    enum Value : quint8 { small, medium, large };
    MODEL_ENUM_MEMBERS(MarkWeight, 3)

    [[nodiscard]] int rawValue() const { return index(); }
    [[nodiscard]] static std::optional<MarkWeight> fromRawValue(qint64 raw);

    [[nodiscard]] double strokeWidth() const;
    [[nodiscard]] double stepDiameter() const;
    [[nodiscard]] double fontSize() const;
    [[nodiscard]] double scribbleWidth() const;
    [[nodiscard]] double minimalLineWidth() const;
    [[nodiscard]] double magnifierDiameter() const;
};

// How a hide mark conceals its area.
class HideStyle
{
public:
    enum Value : quint8 { blur, pixelate, redact, lineRedact, wordRedact, hatch, frosted, marker };
    MODEL_STRING_ENUM(HideStyle, 8)

    [[nodiscard]] QString title() const;
    // The mark's weight scales the effect (blur radius, pixel block, frosting).
    [[nodiscard]] bool hasStrength() const;
    // The style needs the text lines found under the mark.
    [[nodiscard]] bool usesTextLines() const;
};

// Style of a mark's text label.
struct MarkTextStyle
{
    class Vertical
    {
    public:
        enum Value : quint8 { top, middle, bottom };
        MODEL_STRING_ENUM(Vertical, 3)
    };

    class Align
    {
    public:
        enum Value : quint8 { left, centre, right };
        MODEL_STRING_ENUM(Align, 3)
    };

    // The text colour: the mark's own colour, dark ink or white.
    class Ink
    {
    public:
        enum Value : quint8 { mark, ink, white };
        MODEL_STRING_ENUM(Ink, 3)
    };

    // A side or corner outside the mark's rect where the label sits instead of inside.
    class Outside
    {
    public:
        enum Value : quint8 { topLeft, top, topRight, left, right, bottomLeft, bottom, bottomRight };
        MODEL_STRING_ENUM(Outside, 8)
    };

    Vertical vertical;
    Align align;
    MarkWeight size;
    Ink ink;
    std::optional<Outside> outside;

    friend bool operator==(const MarkTextStyle &, const MarkTextStyle &) = default;
};

// A mark's attached label.
struct MarkText
{
    QString string;
    MarkTextStyle style;

    friend bool operator==(const MarkText &, const MarkText &) = default;
};

// What fills the canvas around the original image where it has grown beyond it.
class CanvasBackground
{
public:
    enum Value : quint8 { match, transparent, white, black };
    MODEL_STRING_ENUM(CanvasBackground, 4)

    [[nodiscard]] QString title() const;
};

// Text format of a picked or swatched colour.
class ColorFormat
{
public:
    enum Value : quint8 { hex, rgb, hsl, hsb };
    MODEL_STRING_ENUM(ColorFormat, 4)

    [[nodiscard]] QString title() const; // "HEX", "RGB", "HSL", "HSB"
    // The colour's text in this format: "#E5484D", "rgb(229, 72, 77)",
    // "hsl(358, 75%, 59%)", "hsb(358, 69%, 90%)".
    [[nodiscard]] QString text(quint32 rgb) const;
    [[nodiscard]] static QString text(quint32 rgb, ColorFormat format) { return format.text(rgb); }
};

// Which length labels a ruler shows; a ruler without units shows both.
class RulerUnits
{
public:
    enum Value : quint8 { px, pt, both, none };
    MODEL_STRING_ENUM(RulerUnits, 4)

    [[nodiscard]] QString title() const;
};
