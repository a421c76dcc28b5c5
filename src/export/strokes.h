#pragma once

#include "export/markdrawers.h"
#include "model/geometry.h"
#include "model/mark.h"
#include "model/marklook.h"

#include <QColor>
#include <QList>
#include <QPainterPath>

#include <functional>
#include <optional>

class QPainter;

// Strokes (arrows, curved arrows, lines, paths) with their heads and dashes,
// the minimal look of rectangles and ellipses, and the standard look's
// shadow and halo that shapes and strokes share. Every length is in the
// painter's user units (canvas pixels) and scales with the mark unit u.
namespace AnnotationRenderer {

// The width a mark's lines are stroked with: the effective line width × scale
// in the minimal look, the weight's stroke width × scale otherwise. Pass the
// unit you work in (the mark unit u, or a canvas's own).
[[nodiscard]] double strokeWidth(const Mark &mark, double scale);
// The head unit h: heads are measured in it. Never below 2.5u in the minimal
// look, so hairlines keep heads of a useful size.
[[nodiscard]] double headBase(const Mark &mark, double u);
// Half the width of the open, triangle and bar heads.
[[nodiscard]] double headSpread(bool minimal, double h);
// The radius of the dot head.
[[nodiscard]] double dotRadius(bool minimal, double h);
// How far before its tip the shaft stops for a head.
[[nodiscard]] double headShortening(ArrowHead head, double w, double h, bool minimal);

// A dash pattern: absolute lengths, on and off in turn, and the cap of the dashes.
struct StrokeDash
{
    QList<double> lengths;
    Qt::PenCapStyle cap = Qt::FlatCap;

    friend bool operator==(const StrokeDash &, const StrokeDash &) = default;
};
// The minimal look's dots (dotted wins) or dashes for a width w; none for the
// standard look or without either flag.
[[nodiscard]] std::optional<StrokeDash> strokeDash(const Mark &mark, double w, double u);
// Qt counts dash lengths in pen widths; this sets absolute ones (phase 0).
void setDash(QPen &pen, const StrokeDash &dash);

// The place of a head: its tip, the unit direction out of the stroke through
// the tip, and the head unit. at(a, b) is tip + h × (a × direction + b × normal).
struct HeadFrame
{
    Point tip;
    Point direction{1, 0};
    double h = 1;

    [[nodiscard]] Point normal() const { return {-direction.y, direction.x}; }
    [[nodiscard]] Point at(double a, double b) const;
};
// The swept-back classic head with rounded barbs, closed.
[[nodiscard]] QPainterPath classicHeadOutline(const HeadFrame &frame);

// Everything strokeWithHeads draws.
struct StrokeSpec
{
    QList<Point> points;  // a polyline, or (from, to) of a curve
    Point control;        // the curve's control point
    bool straight = true;
    ArrowHead startHead = ArrowHead::none;
    ArrowHead endHead = ArrowHead::none;
    double w = 0;  // shaft width
    double h = 0;  // head unit
    double e = 0;  // extra width of a halo pass
    bool minimal = false;
    std::optional<StrokeDash> dash;
};

// The unit directions out of the stroke at its start and end; none when a
// straight stroke has no segment longer than 0.5 at an end.
struct StrokeEnds
{
    Point start;
    Point end;
};
[[nodiscard]] std::optional<StrokeEnds> strokeEnds(const StrokeSpec &spec);
// The shaft as drawn: shortened at each end by its head.
[[nodiscard]] QPainterPath strokeShaft(const StrokeSpec &spec, const StrokeEnds &ends);

// Strokes the shaft and draws both heads in colour. Nothing for fewer than
// two points or a straight stroke without a segment longer than 0.5 at an end.
void strokeWithHeads(const StrokeSpec &spec, const QColor &color, QPainter &painter);

// The StrokeSpec of a stroke kind (arrow, curvedArrow, line, path) for its own
// look and unit, without a halo; none for other kinds.
[[nodiscard]] std::optional<StrokeSpec> strokeSpec(const Mark &mark, double u);

// The minimal look of a rectangle or ellipse: a light fill and a thin,
// optionally dashed outline.
void drawMinimalShape(const QPainterPath &path, const Mark &mark, QPainter &painter, double u);

// Draws (painter, colour, width, extra width) in the standard look: in one
// layer casting one soft shadow, first in the halo colour with an extra 1.5u
// when the mark is white without a custom colour, then in the mark's colour.
// bounds: where the strokes land, in user space (with their widths).
using StandardDraw = std::function<void(QPainter &, const QColor &, double width, double extra)>;
void drawStandardStroke(const Mark &mark, QPainter &painter, const StandardDraw &draw, double u,
                        const QRectF &bounds, RenderStatus &status);

// True for a mark coloured the palette's white without a custom hex.
[[nodiscard]] bool isWhiteWithoutHex(const Mark &mark);
// How many device pixels one user unit spans: shadows are set in device
// pixels and follow a live canvas's zoom.
[[nodiscard]] double deviceZoom(const QPainter &painter);
// A black shadow that falls dy below, blurred by blur (user units, so that it
// follows the painter's zoom).
[[nodiscard]] Shadow dropShadow(const QPainter &painter, double dy, double blur, double alpha);

} // namespace AnnotationRenderer
