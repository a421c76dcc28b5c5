#pragma once

#include "capture/displayinfo.h"
#include "model/geometry.h"
#include "model/lastarea.h"

#include <QList>

#include <array>
#include <optional>

// Pure geometry of the overlay's selection, in points, y down. The overlay's
// input only decides which of these to call.

// A set of grabbed selection edges.
struct SelectionEdges
{
    int rawValue = 0;

    static const SelectionEdges left;
    static const SelectionEdges right;
    static const SelectionEdges top;
    static const SelectionEdges bottom;
    static const SelectionEdges all; // the whole selection: it moves

    // How near an edge a point must be to grab it.
    static constexpr double grabDistance = 7;
    // The side of the square handles drawn on the handle points.
    static constexpr double handleSize = 8;

    friend bool operator==(const SelectionEdges &, const SelectionEdges &) = default;
    friend constexpr SelectionEdges operator|(SelectionEdges a, SelectionEdges b)
    {
        return {a.rawValue | b.rawValue};
    }
    [[nodiscard]] constexpr bool contains(SelectionEdges e) const
    {
        return (rawValue & e.rawValue) == e.rawValue;
    }
    [[nodiscard]] constexpr bool isEmpty() const { return rawValue == 0; }

    // Corners, edge middles, then bottom: top-left, top middle, top-right,
    // middle-left, middle-right, bottom-left, bottom middle, bottom-right.
    [[nodiscard]] static std::array<Point, 8> handlePoints(const Rect &r);
    // The edges a point grabs; none outside the rect grown by the grab distance.
    [[nodiscard]] static std::optional<SelectionEdges> hit(Point p, const Rect &r);
    // Moves the grabbed sides by the offset (all: the whole rect). Dragging a
    // side past the opposite one turns the rect over.
    [[nodiscard]] static Rect drag(SelectionEdges edges, const Rect &r, Point offset);
};

inline constexpr SelectionEdges SelectionEdges::left{1};
inline constexpr SelectionEdges SelectionEdges::right{2};
inline constexpr SelectionEdges SelectionEdges::top{4};
inline constexpr SelectionEdges SelectionEdges::bottom{8};
inline constexpr SelectionEdges SelectionEdges::all{15};

// The active corner while adjusting, in Tab order.
enum class SelectionCorner { bottomRight, bottomLeft, topLeft, topRight };

inline constexpr std::array<SelectionCorner, 4> allSelectionCorners{
    SelectionCorner::bottomRight, SelectionCorner::bottomLeft, SelectionCorner::topLeft,
    SelectionCorner::topRight};

[[nodiscard]] Point cornerPoint(SelectionCorner c, const Rect &r);
// The next in Tab order; top-right wraps to bottom-right.
[[nodiscard]] SelectionCorner nextCorner(SelectionCorner c);
[[nodiscard]] SelectionCorner oppositeCorner(SelectionCorner c);
[[nodiscard]] SelectionEdges cornerEdges(SelectionCorner c);
// Keyboard resize: moves the corner's two sides by the offset, keeping at
// least `minimum` (one pixel) and staying within the bounds (the bounds win).
[[nodiscard]] Rect resizeFromCorner(SelectionCorner c, const Rect &r, Point offset, double minimum,
                                    const Rect &bounds);

// Moves the rect by the offset, stopping at the bounds; the size stays.
[[nodiscard]] Rect moveSelection(const Rect &r, Point offset, const Rect &bounds);

// Placing the last captured area again.
namespace SameArea {

enum class Outcome { exact, displayGone, movedInside, clipped };

struct Placement
{
    Rect rect; // global points
    DisplayInfo display;
    Outcome outcome = Outcome::exact;

    friend bool operator==(const Placement &, const Placement &) = default;
};

// The last area on its display (found by UUID, else on the fallback display
// the caller gives: the one under the pointer). Kept where the displays cover
// it; otherwise clipped to its display when `clip` is set and something is
// left, else moved inside at the same size.
[[nodiscard]] Placement resolve(const LastArea &last, const QList<DisplayInfo> &displays,
                                const DisplayInfo &fallback, bool clip);
// The displays together cover the rect (to within 0.01 pt²).
[[nodiscard]] bool fitsDisplays(const Rect &r, const QList<DisplayInfo> &displays);
// Moves the rect inside the bounds, shrinking it only where it is larger.
[[nodiscard]] Rect moveInside(const Rect &r, const Rect &bounds);

} // namespace SameArea

// Holding a selection to a ratio. `ratio` is width ÷ height, greater than 0.
namespace RatioFit {

// Refits the rect to the ratio at the same area (at least 1 pt²), anchored at
// the corner opposite the active one.
[[nodiscard]] Rect fitRect(SelectionCorner active, const Rect &r, double ratio, const Rect &bounds);
// Dragging edges with the ratio held: a side keeps the rect centred across
// it, a corner pulls the rect from the opposite corner.
[[nodiscard]] Rect dragEdges(SelectionEdges edges, const Rect &r, Point offset, double ratio,
                             const Rect &bounds);
// Drawing a new selection with the ratio held.
[[nodiscard]] Rect rubberBand(Point anchor, Point pointer, double ratio, const Rect &bounds);

} // namespace RatioFit
