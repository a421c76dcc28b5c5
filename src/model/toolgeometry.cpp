/*
 * Holds the arithmetic for sizing, bending, snapping and connecting marks. Arrows are quadratic
 * curves given by two ends and a control point, and the control can be derived from a default
 * bend, a point to pass through or an earlier arrow. The remaining functions measure lengths,
 * constrain dragged points, find the directions of path ends and keep magnifier radii in
 * proportion.
 */
#include "model/toolgeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace MarkSizing {

int stepForLength(double length)
{
    // Rejecting non-finite lengths first keeps the conversion to int defined. Beyond that each
    // doubling adds a step: 8 × base gives 3, unless maxStep is lower.
    if (!std::isfinite(length) || length < 2 * base)
        return 0;
    return std::min(maxStep, static_cast<int>(std::floor(std::log2(length / base))));
}

int step(double width, double height) { return stepForLength(std::min(width, height)); }

} // namespace MarkSizing

namespace ArrowGeometry {

Point defaultControl(Point from, Point to)
{
    const Point chord = to - from;
    // Shifts the chord's middle at right angles by bend times the chord length: from (0,0) to
    // (10,0) gives (5, -10 × bend).
    return (from + to) / 2 + bend * Point{chord.y, -chord.x};
}

Point point(double t, Point from, Point control, Point to)
{
    const double u = 1 - t;
    return u * u * from + 2 * t * u * control + t * t * to;
}

Point midpoint(Point from, Point control, Point to)
{
    return 0.25 * from + 0.5 * control + 0.25 * to;
}

// Inverts midpoint(): the resulting curve passes through `mid` at t = 0.5.
Point controlThrough(Point mid, Point from, Point to) { return 2 * mid - (from + to) / 2; }

Point endDirection(Point from, Point control, Point to)
{
    Point v = to - control;
    // The curve arrives along the line from control to tip; with the control on the tip that
    // direction vanishes, so the chord stands in.
    if (control.distance(to) < 0.001)
        v = to - from;
    const double length = v.length();
    if (length == 0)
        return {1, 0};
    return v / length;
}

Point refitControl(Point oldFrom, Point oldControl, Point oldTo, Point newFrom, Point newTo)
{
    const Point c = oldTo - oldFrom;
    const Point w = oldControl - oldFrom;
    const double n = c.x * c.x + c.y * c.y;
    if (n <= 1e-4)
        return defaultControl(newFrom, newTo);
    // Expresses the control relative to the old chord, so the bend scales and turns with the new
    // one. Chord (0,0) to (10,0) with control (5,-2) gives 0.5 along and -0.2 across; stretched to
    // (20,0), the control becomes (10,-4).
    const double along = (w.x * c.x + w.y * c.y) / n;
    const double across = (c.x * w.y - c.y * w.x) / n;
    const Point c2 = newTo - newFrom;
    return newFrom + along * c2 + across * Point{-c2.y, c2.x};
}

} // namespace ArrowGeometry

namespace ToolGeometry {

namespace {
// Rounded and held within ±maxLength first: converting a double beyond
// qint64 is undefined (a ruler reaching 1e19 showed "-9223372036854775808 px").
qint64 roundedLength(double length)
{
    if (std::isnan(length))
        return 0;
    return static_cast<qint64>(std::clamp(roundHalfAway(length), -maxLength, maxLength));
}
} // namespace

qint64 pixelLength(Point from, Point to) { return roundedLength(from.distance(to)); }

RulerLabels rulerLabels(Point from, Point to, double scale)
{
    const double length = from.distance(to);
    const double points = length / std::max(scale, 1e-4);
    if (!std::isfinite(length) || !std::isfinite(points))
        return {};
    const auto rounded = [](double v) { return QString::number(roundedLength(v)); };
    return {rounded(length) + QStringLiteral(" px"), rounded(points) + QStringLiteral(" pt")};
}

Point snap45(Point point, Point anchor)
{
    const Point delta = point - anchor;
    const double d = delta.length();
    // Written as a negation so that NaN also returns the point unchanged.
    if (!(d > 0))
        return point;
    constexpr double step = std::numbers::pi / 4;
    const double angle = roundHalfAway(std::atan2(delta.y, delta.x) / step) * step;
    const double cos = std::cos(angle), sin = std::sin(angle);
    const bool diagonal = std::abs(cos) > 0.01 && std::abs(sin) > 0.01;
    // On a diagonal the larger offset is kept on both axes: an offset of (10,7) snaps to (10,10).
    // The 0.01 tolerance is needed because the cosine of a right angle isn't exactly zero.
    const double length = diagonal ? std::max(std::abs(delta.x), std::abs(delta.y)) * std::numbers::sqrt2 : d;
    return anchor + length * Point{cos, sin};
}

Point constrainAxis(Point point, Point anchor)
{
    if (std::abs(point.x - anchor.x) >= std::abs(point.y - anchor.y))
        return {point.x, anchor.y};
    return {anchor.x, point.y};
}

std::optional<Segment> pathEnd(const QList<Point> &points)
{
    if (points.size() < 2)
        return std::nullopt;
    const Point last = points.last();
    // Walks back past points within 0.5 of the tip, too close to give a steady direction.
    for (qsizetype i = points.size() - 2; i >= 0; --i) {
        if (points[i].distance(last) > 0.5)
            return Segment{points[i], last};
    }
    return std::nullopt;
}

std::optional<Segment> pathStart(const QList<Point> &points)
{
    if (points.size() < 2)
        return std::nullopt;
    const Point first = points.first();
    for (qsizetype i = 1; i < points.size(); ++i) {
        // Ends at the first point, so the segment aims outward as in pathEnd.
        if (points[i].distance(first) > 0.5)
            return Segment{points[i], first};
    }
    return std::nullopt;
}

double magnifierZoom(double spotRadius, double radius)
{
    if (spotRadius > 0 && radius / spotRadius < maxZoom)
        return radius / spotRadius;
    return maxZoom;
}

double clampRadius(double spotRadius, double radius)
{
    // Keeps the radius between one and maxZoom times the spot radius; clampSpotRadius holds the
    // same ratio from the other side.
    return std::min(maxZoom * spotRadius, std::max(spotRadius, radius));
}

double clampSpotRadius(double radius, double spotRadius)
{
    return std::min(radius, std::max(spotRadius, radius / maxZoom));
}

std::optional<Segment> connector(Point a, double radiusA, Point b, double radiusB, double gap)
{
    const double d = b.distance(a);
    if (!(d > 0))
        return std::nullopt;
    // Both distances run from b towards a. With centres 100 apart, radii 20 (a) and 10 (b) and a
    // gap of 5, the line spans 15 to 75; nothing is drawn when no length remains.
    const double near = radiusB + gap;
    const double far = d - radiusA - gap;
    if (!(far > near))
        return std::nullopt;
    const Point u = (a - b) / d;
    return Segment{b + near * u, b + far * u};
}

} // namespace ToolGeometry
