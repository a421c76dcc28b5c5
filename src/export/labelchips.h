#pragma once

#include "export/linecarets.h"
#include "export/markdrawers.h"
#include "model/geometry.h"
#include "model/mark.h"
#include "model/marklook.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRawFont>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

// Chips of text (text and callout marks), callout connectors, the ruler's
// length chip and colour swatches. Text is laid out once by Qt into glyph
// outlines (and glyphs that are pictures, drawn by their font), so that a chip
// draws the same on every device and at fractional sizes.
namespace AnnotationRenderer {

// A font at a fractional pixel size, with the metrics the chips use.
struct LabelFont
{
    QFont font;          // at kLayoutPixelSize: laid out there and scaled, so sizes need not be whole pixels
    double size = 0;     // pixel size
    double ascent = 0;
    double descent = 0;
    double leading = 0;
    double xHeight = 0;
    bool monoDigits = false;  // every digit at the widest digit's advance

    [[nodiscard]] double naturalHeight() const { return ascent + descent + leading; }
};

// Glyphs of one font that have no outlines (colour emoji come as pictures):
// the font draws them itself, at their laid-out places. Only what names the
// font is kept, not the font, so that a line can outlive the thread that
// laid it out.
struct ColourGlyphs
{
    QString family;
    int weight = QFont::Normal;
    bool italic = false;
    int pixelSize = 0;          // the size they were laid out at
    double scale = 1;           // from that size to the line's
    QList<quint32> indexes;
    QList<QPointF> positions;   // from the baseline's start, at the laid-out size
    QRectF box;                 // where they stand in the line, its pixels

    friend bool operator==(const ColourGlyphs &, const ColourGlyphs &) = default;
};

// One laid-out line of text with the baseline's start at (0, 0), y down:
// the outlines of its glyphs (filled with the winding rule, so that glyphs
// which overlap, as joined letters and marks do, leave no gap), the glyphs
// that have none, and where its carets stand.
struct TextLine
{
    QPainterPath glyphs;
    QList<ColourGlyphs> colourGlyphs;
    double width = 0;  // typographic: trailing spaces and letter spacing included
    QColor color;
    LineCarets carets;

    [[nodiscard]] bool isEmpty() const { return glyphs.isEmpty() && colourGlyphs.isEmpty(); }
    // What the line draws: its outlines' bounds and the colour glyphs' boxes.
    [[nodiscard]] QRectF inkBounds() const;
    void draw(QPainter &painter, Point baselineStart) const;
    // Only the colour glyphs; with `reach` (the line's coordinates) only those
    // whose box meets it.
    void drawColourGlyphs(QPainter &painter, Point baselineStart, const std::optional<QRectF> &reach = {}) const;
};

// The interface font (Inter) at a pixel size and a weight on the 0 … 1 scale
// of font weights: 0.23 is Medium, 0.3 SemiBold, 0.35 and above Bold.
[[nodiscard]] LabelFont labelFont(double size, double weight);
// The fixed-pitch interface font (DejaVu Sans Mono).
[[nodiscard]] LabelFont monospacedFont(double size);
// labelFont with every digit at one advance, so lengths do not jitter.
[[nodiscard]] LabelFont rulerFont(double size, double weight);
// One line of text (no line breaks) in the font, letter spacing kern.
[[nodiscard]] TextLine layoutLine(const QString &text, const LabelFont &font, const QColor &color, double kern);
// The font a line in `font` with letter spacing `kern` is laid out in, at
// the font's layout size (its pixel size): drawn scaled by font.size over
// that size, the layout gives the line.
[[nodiscard]] QFont shapingFont(const LabelFont &font, double kern);

struct LabelLayout
{
    LabelFont font;
    Rect box;
    double padX = 0;
    double padY = 0;
    double lineHeight = 0;
    double baseline = 0;
    double textKitBaselineShift = 0;
    double kern = 0;
    double radius = 0;
    QList<TextLine> lines;
    double opticalShift = 0;
};

[[nodiscard]] LabelLayout labelLayout(const QString &string, MarkWeight weight, const QColor &textColor,
                                      bool minimal, Point origin, double u);
[[nodiscard]] LabelLayout labelLayout(const Mark &mark, const QString &string, Point origin, double u);
[[nodiscard]] QColor labelTextColor(const Mark &mark);
[[nodiscard]] QColor plainTextColor(const Mark &mark);
void drawLabelChip(const LabelLayout &layout, const Mark &mark, QPainter &painter, double u,
                   RenderStatus *status = nullptr);
void drawLabelText(const LabelLayout &layout, QPainter &painter);
// The chip of a text, callout or swatch mark; none for other kinds.
[[nodiscard]] std::optional<Rect> chipRect(const Mark &mark, double u);
[[nodiscard]] std::optional<Point> rotationCenter(const Mark &mark, double scale);

struct ConnectorStyle
{
    double width = 0;
    QList<double> dashes;  // lengths in pixels, on and off in turn; empty for a solid line
    Qt::PenCapStyle cap = Qt::RoundCap;

    friend bool operator==(const ConnectorStyle &, const ConnectorStyle &) = default;
};

[[nodiscard]] ConnectorStyle connectorStyle(const Mark &mark, double u);
// Where a connector towards target leaves the box: never from a rounded corner.
[[nodiscard]] Point connectorStart(const Rect &box, Point target, double cornerRadius);
// A callout without its text; answers the chip's layout for the caller's text or editor.
LabelLayout drawCalloutPreview(const QString &string, const Mark &mark, QPainter &painter, Point chip,
                               Point anchor, double u);

struct RulerChip
{
    Rect box;
    TextLine px;
    TextLine pt;
    double ptX = 0;
    double baseline = 0;
};

[[nodiscard]] RulerChip rulerChip(const Mark &mark, Point from, Point to, double u, double scale);
// Whether a ruler shows its chip: its units are not "none" and its length is finite.
[[nodiscard]] bool hasRulerChip(const Mark &mark, Point from, Point to, double scale);

[[nodiscard]] Rect swatchChipRect(quint32 hex, ColorFormat format, Point origin, double s);
void drawSwatch(quint32 hex, ColorFormat format, QPainter &painter, Point chipOrigin, Point pixel, double s);
// The colour of the pixel under point as 0xRRGGBB in sRGB; none outside the image.
[[nodiscard]] std::optional<quint32> pixelColor(const QImage &image, Point point);

} // namespace AnnotationRenderer
