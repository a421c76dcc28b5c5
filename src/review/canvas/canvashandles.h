#pragma once

#include "review/canvas/canvasframes.h"
#include "review/canvas/canvasstate.h"

#include <QList>

#include <optional>

// The selected mark's handles, one geometry that both the drawing and the
// press walk, and the hit tests of marks and handles. Pure: canvas pixels in,
// the marks and measures given.
namespace CanvasHandles {

// Every distance the user feels is fixed in view points.
inline constexpr double kHitMargin = 6;
inline constexpr double kHandleRadius = 6.5;
inline constexpr double kRotationZoneOuter = 32;

enum class Shape { dot, pathDot, square };

struct Handle
{
    Point at;                 // after the mark's rotation
    Shape shape = Shape::dot;
    double angle = 0;         // radians the handle is drawn turned by
    int hitOrder = 0;         // the order in which a press tries it
    CanvasDrag::Value drag;   // what a press on it starts (its press point set by handleDrag)
};

// The handles in drawing order.
[[nodiscard]] QList<Handle> handles(const Mark &mark, const CanvasMeasure &measure);
// The drag a press at p on a handle or in the rotation zone of the selected
// mark starts; none elsewhere.
[[nodiscard]] std::optional<CanvasDrag::Value> handleDrag(const std::optional<Mark> &selected, Point p,
                                                          const CanvasMeasure &measure);
// The corner (0 top left … 3 bottom left) whose rotation zone holds p; only
// rects, ellipses and text turn.
[[nodiscard]] std::optional<int> rotationZoneCorner(const Mark &mark, Point p, const CanvasMeasure &measure);

// The topmost mark under p: pictures only where nothing else is hit, and a
// picture behind the capture only beyond the original image.
[[nodiscard]] std::optional<Mark> markAt(const QList<Mark> &marks, Point p, const CanvasMeasure &measure);
[[nodiscard]] bool isHit(const Mark &mark, Point p, const CanvasMeasure &measure);
// How far from a stroke still hits it.
[[nodiscard]] double lineTolerance(const Mark &mark, const CanvasMeasure &measure);
// A ruler's drawn bounds with its chip; none for other kinds.
[[nodiscard]] std::optional<Rect> rulerBounds(const Mark &mark, const CanvasMeasure &measure);

} // namespace CanvasHandles
