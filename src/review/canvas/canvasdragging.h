#pragma once

#include "model/geometry.h"
#include "model/marklook.h"
#include "model/segment.h"
#include "review/canvas/canvasframes.h"
#include "review/canvas/canvasstate.h"
#include "review/editor/reviewtool.h"

#include <QList>

#include <optional>

// What a drag does to a mark, a draft or the crop, and the sticking to the
// canvas edges and to other marks. Pure: the drag, the pointer, the modifiers
// and the frames in; canvas pixels throughout.
namespace CanvasDragging {

// In view points.
inline constexpr double kEdgeStick = 16;
inline constexpr double kAlignment = 6;
inline constexpr double kMinLoupeRadius = 16;
// In canvas pixels.
inline constexpr double kGrowthTolerance = 0.5;

// The mark the drag makes of its press-time copy with the pointer at p; none
// for crop drags, a side drag of a kind without sides, and a result that is
// not a finite geometry (a drag must never store an infinite mark).
[[nodiscard]] std::optional<Mark> applyDrag(const CanvasDrag::Value &drag, Point p, bool shift, double viewScale);

struct StuckPoint
{
    Point point;
    QList<Segment> lit;  // the edges it stuck to
};
// A point just outside the bounds (by at most `distance`) moved onto their edge.
[[nodiscard]] StuckPoint stickPoint(Point p, const Rect &bounds, double distance);

struct StuckFrame
{
    Point offset;
    QList<Segment> lit;
};
// The offset that lays a frame overhanging the bounds by at most `distance`
// flush with their edge; the right and bottom corrections win.
[[nodiscard]] StuckFrame stickFrame(const Rect &frame, const Rect &bounds, double distance);

// The rectangle a mark aligns by: the drawn bounds of a turned mark, a box,
// a chip, a step's badge, else the geometry's bounds. Step numbers from the measure.
[[nodiscard]] Rect alignmentFrame(const Mark &mark, const CanvasMeasure &measure);

// A new mark's kind as drawn from the press s to p with a tool; none for
// tools that do not draw by dragging. Shift makes squares, circles, 45°
// lines and straight rulers; `centred` (Ctrl) draws a rect or ellipse from its centre.
struct DraftTool
{
    ReviewTool tool = ReviewTool::rect;
    bool spotlight = false;           // the highlight tool draws spotlights
    HideStyle hideStyle = HideStyle::blur;
};
[[nodiscard]] std::optional<Mark::Kind> draftKind(const DraftTool &tool, Point s, Point p, bool shift, bool centred);

// The crop draft a crop drag makes (p already clamped into the image); none
// for other drags, and for a move without an image.
[[nodiscard]] std::optional<Rect> cropRect(const std::optional<CanvasDrag::Value> &drag, Point p, Point s,
                                           const std::optional<Size> &image);

// The rectangle spanned by two points.
[[nodiscard]] Rect spanned(Point a, Point b);

} // namespace CanvasDragging
