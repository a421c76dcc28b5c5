#pragma once

#include "model/geometry.h"
#include "model/segment.h"

#include <QList>
#include <QString>

#include <optional>

// Small numeric rules that the review tools, the canvas and the renderer
// share. All pure; points are in one space (the capture's pixels).

namespace MarkSizing {

// The length one size step stands for.
inline constexpr double base = 900;
// The largest size step.
inline constexpr int maxStep = 4;

// 0 below 1800 (and for a length that is not finite), else floor(log2(length / 900)), at most 4.
[[nodiscard]] int stepForLength(double length);
// The step of a capture from its size in points: the step of its shorter side.
[[nodiscard]] int step(double width, double height);

} // namespace MarkSizing

// Curved arrows are quadratic Bézier curves from `from` to `to` with control point `control`.
namespace ArrowGeometry {

// How far a new curved arrow bows out, as a fraction of its chord.
inline constexpr double bend = 0.3;

// The chord's midpoint moved a quarter turn sideways by 0.3 of the chord
// (to the left of the direction of travel in y-down space).
[[nodiscard]] Point defaultControl(Point from, Point to);
[[nodiscard]] Point point(double t, Point from, Point control, Point to);
[[nodiscard]] Point midpoint(Point from, Point control, Point to);
// The control point that makes the curve pass through `mid` at t = 0.5.
[[nodiscard]] Point controlThrough(Point mid, Point from, Point to);
// Unit direction at the curve's end; along the chord when the control sits on the end.
[[nodiscard]] Point endDirection(Point from, Point control, Point to);
// The control point kept at the same place relative to a chord that moved, turned or stretched.
[[nodiscard]] Point refitControl(Point oldFrom, Point oldControl, Point oldTo, Point newFrom,
                                 Point newTo);

} // namespace ArrowGeometry

namespace ToolGeometry {

// The largest magnification of a magnifier.
inline constexpr double maxZoom = 8;

// The longest length shown, 2^53: every whole number up to it is exact.
inline constexpr double maxLength = 9007199254740992.0;

// The distance, rounded half away from zero and held at maxLength (0 when it is not a number).
[[nodiscard]] qint64 pixelLength(Point from, Point to);
struct RulerLabels
{
    QString pixels; // "500 px"
    QString points; // "250 pt"
    friend bool operator==(const RulerLabels &, const RulerLabels &) = default;
};
// Both empty when the length or its points are not finite: such a ruler has no label.
[[nodiscard]] RulerLabels rulerLabels(Point from, Point to, double scale);
// The point moved onto the nearest multiple of 45 degrees around the anchor.
[[nodiscard]] Point snap45(Point point, Point anchor);
// The point moved onto the horizontal or vertical line through the anchor.
[[nodiscard]] Point constrainAxis(Point point, Point anchor);
// The last point and the nearest earlier one more than 0.5 away from it.
[[nodiscard]] std::optional<Segment> pathEnd(const QList<Point> &points);
// The first point, and the nearest later one more than 0.5 away: (that point, first point).
[[nodiscard]] std::optional<Segment> pathStart(const QList<Point> &points);
[[nodiscard]] double magnifierZoom(double spotRadius, double radius);
// The lens radius held between the spot radius and 8 times it.
[[nodiscard]] double clampRadius(double spotRadius, double radius);
// The spot radius held between an eighth of the lens radius and the lens radius.
[[nodiscard]] double clampSpotRadius(double radius, double spotRadius);
// The line joining circle b to circle a, `gap` clear of each; none when they touch or overlap.
[[nodiscard]] std::optional<Segment> connector(Point a, double radiusA, Point b, double radiusB,
                                               double gap);

} // namespace ToolGeometry
