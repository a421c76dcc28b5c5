/*
 * Pure geometry for selecting an area: finding which edges a point grabs, dragging, resizing and
 * moving a rect, placing a remembered area on the present displays, and doing the same kinds of
 * drag at a fixed ratio. The y axis grows downward, so minY is the top. Nothing here keeps state;
 * callers pass the rect, the offset and, where limits apply, the bounds. The ratio functions
 * reduce to an anchor that stays put and a width limited by the room around it, with the height
 * derived from that width or the other way round.
 */
#include "capture/selectiongeometry.h"

#include <algorithm>
#include <cmath>

// Row by row from the top, left to right within a row, with the centre left out: index 0 is the
// top-left corner, 3 and 4 are the middles of the left and right sides, 7 is the bottom-right
// corner. Code that uses an index depends on this order.
std::array<Point, 8> SelectionEdges::handlePoints(const Rect &r)
{
    return {Point{r.minX(), r.minY()}, Point{r.midX(), r.minY()}, Point{r.maxX(), r.minY()},
            Point{r.minX(), r.midY()}, Point{r.maxX(), r.midY()}, Point{r.minX(), r.maxY()},
            Point{r.midX(), r.maxY()}, Point{r.maxX(), r.maxY()}};
}

namespace {

// Half-open containment: min ≤ coordinate < max.
bool holds(double minX, double minY, double maxX, double maxY, Point p)
{
    return p.x >= minX && p.x < maxX && p.y >= minY && p.y < maxY;
}

// Accepts sides that have crossed: x0 = 50 and x1 = 30 give x 30 and width 20, never a negative
// size.
Rect fromSides(double x0, double y0, double x1, double y1)
{
    return Rect(std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0));
}

} // namespace

// Near a side or corner the result names those edges, deeper inside it is `all`, and elsewhere
// there is none.
std::optional<SelectionEdges> SelectionEdges::hit(Point p, const Rect &r)
{
    constexpr double d = grabDistance;
    // Without this test a point far below the rect but in line with its left side would count as
    // grabbing that side.
    if (!holds(r.minX() - d, r.minY() - d, r.maxX() + d, r.maxY() + d, p))
        return std::nullopt;
    SelectionEdges e;
    // On a rect so narrow that both sides are within reach, left wins over right, and below top
    // wins over bottom; opposite edges are never returned together from here.
    if (std::abs(p.x - r.minX()) <= d)
        e = e | left;
    else if (std::abs(p.x - r.maxX()) <= d)
        e = e | right;
    if (std::abs(p.y - r.minY()) <= d)
        e = e | top;
    else if (std::abs(p.y - r.maxY()) <= d)
        e = e | bottom;
    if (!e.isEmpty())
        return e;
    if (holds(r.minX(), r.minY(), r.maxX(), r.maxY(), p))
        return all;
    return std::nullopt;
}

// Moves just the named sides and applies no bounds or minimum. A side dragged past its opposite
// flips the rect: left moved by 120 on x 0 to 100 gives x 100 to 120.
Rect SelectionEdges::drag(SelectionEdges edges, const Rect &r, Point offset)
{
    if (edges == all)
        return r.offsetBy(offset.x, offset.y);
    const double x0 = r.minX() + (edges.contains(left) ? offset.x : 0);
    const double x1 = r.maxX() + (edges.contains(right) ? offset.x : 0);
    const double y0 = r.minY() + (edges.contains(top) ? offset.y : 0);
    const double y1 = r.maxY() + (edges.contains(bottom) ? offset.y : 0);
    return fromSides(x0, y0, x1, y1);
}

Point cornerPoint(SelectionCorner c, const Rect &r)
{
    switch (c) {
    case SelectionCorner::bottomRight:
        return {r.maxX(), r.maxY()};
    case SelectionCorner::bottomLeft:
        return {r.minX(), r.maxY()};
    case SelectionCorner::topLeft:
        return {r.minX(), r.minY()};
    case SelectionCorner::topRight:
        return {r.maxX(), r.minY()};
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

// Goes clockwise on screen, so four steps lead back to the start.
SelectionCorner nextCorner(SelectionCorner c)
{
    switch (c) {
    case SelectionCorner::bottomRight:
        return SelectionCorner::bottomLeft;
    case SelectionCorner::bottomLeft:
        return SelectionCorner::topLeft;
    case SelectionCorner::topLeft:
        return SelectionCorner::topRight;
    case SelectionCorner::topRight:
        return SelectionCorner::bottomRight;
    }
    return SelectionCorner::bottomRight;
}

// Applying it twice gives the same corner back. RatioFit::fitRect uses it to find the corner that
// stays in place.
SelectionCorner oppositeCorner(SelectionCorner c)
{
    switch (c) {
    case SelectionCorner::bottomRight:
        return SelectionCorner::topLeft;
    case SelectionCorner::bottomLeft:
        return SelectionCorner::topRight;
    case SelectionCorner::topLeft:
        return SelectionCorner::bottomRight;
    case SelectionCorner::topRight:
        return SelectionCorner::bottomLeft;
    }
    return SelectionCorner::topLeft;
}

// Gives one horizontal and one vertical edge, so a drag with the result moves exactly this corner.
SelectionEdges cornerEdges(SelectionCorner c)
{
    switch (c) {
    case SelectionCorner::bottomRight:
        return SelectionEdges::right | SelectionEdges::bottom;
    case SelectionCorner::bottomLeft:
        return SelectionEdges::left | SelectionEdges::bottom;
    case SelectionCorner::topLeft:
        return SelectionEdges::left | SelectionEdges::top;
    case SelectionCorner::topRight:
        return SelectionEdges::right | SelectionEdges::top;
    }
    return {};
}

// Unlike SelectionEdges::drag this never flips while the fixed corner lies within the bounds: the
// moving side stops `minimum` short of the opposite one. With x 0 to 100 and a minimum of 10,
// dragging the right side by -200 leaves it at 10.
Rect resizeFromCorner(SelectionCorner c, const Rect &r, Point offset, double minimum, const Rect &bounds)
{
    double x0 = r.minX(), x1 = r.maxX(), y0 = r.minY(), y1 = r.maxY();
    const bool movesRight = c == SelectionCorner::bottomRight || c == SelectionCorner::topRight;
    const bool movesTop = c == SelectionCorner::topLeft || c == SelectionCorner::topRight;
    // The bounds are applied after the minimum and so win over it: a left side at 95 with bounds
    // ending at 100 leaves a width of 5, even for a minimum of 10.
    if (movesRight)
        x1 = std::min(bounds.maxX(), std::max(r.maxX() + offset.x, r.minX() + minimum));
    else
        x0 = std::max(bounds.minX(), std::min(r.minX() + offset.x, r.maxX() - minimum));
    if (movesTop)
        y0 = std::max(bounds.minY(), std::min(r.minY() + offset.y, r.maxY() - minimum));
    else
        y1 = std::min(bounds.maxY(), std::max(r.maxY() + offset.y, r.minY() + minimum));
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

// Keeps the size and stops at the bounds: x 80, width 30, moved by 10 within 0 to 100 ends at x
// 70. The rect has to fit the bounds, as it is not shrunk here.
Rect moveSelection(const Rect &r, Point offset, const Rect &bounds)
{
    const double x = std::min(bounds.maxX() - r.width(), std::max(bounds.minX(), r.minX() + offset.x));
    const double y = std::min(bounds.maxY() - r.height(), std::max(bounds.minY(), r.minY() + offset.y));
    return Rect(x, y, r.width(), r.height());
}

namespace SameArea {

// Adds up the area each display covers, so a rect across two displays fits if no part falls in a
// gap: 120 and 80 of a 200 wide rect make the whole. This relies on frames that do not overlap,
// since shared parts count twice. The 0.01 absorbs rounding errors.
bool fitsDisplays(const Rect &r, const QList<DisplayInfo> &displays)
{
    double covered = 0;
    for (const DisplayInfo &d : displays) {
        const Rect part = r.intersected(d.frame);
        if (!part.isNull())
            covered += part.width() * part.height();
    }
    return covered >= r.width() * r.height() - 0.01;
}

// Shrinks first, so that the position can satisfy both ends of the bounds. Within 0 to 1000, x 900
// with width 300 moves to 700, while a width of 1200 becomes 1000 at x 0.
Rect moveInside(const Rect &r, const Rect &bounds)
{
    const double w = std::min(bounds.width(), r.width());
    const double h = std::min(bounds.height(), r.height());
    const double x = std::min(bounds.maxX() - w, std::max(r.minX(), bounds.minX()));
    const double y = std::min(bounds.maxY() - h, std::max(r.minY(), bounds.minY()));
    return Rect(x, y, w, h);
}

Placement resolve(const LastArea &last, const QList<DisplayInfo> &displays, const DisplayInfo &fallback,
                  bool clip)
{
    // The remembered rect is relative to its display's origin, so it follows a display that was
    // rearranged. Displays without a uuid never match.
    const auto it = std::find_if(displays.begin(), displays.end(), [&](const DisplayInfo &d) {
        return d.uuid && *d.uuid == last.displayUUID;
    });
    const bool found = it != displays.end();
    const DisplayInfo target = found ? *it : fallback;
    const Rect placed = last.rect.offsetBy(target.frame.minX(), target.frame.minY());
    // Checked against all displays, so an area reaching onto a neighbour still counts as exact. On
    // the fallback display the result is displayGone even where the rect would fit.
    if (found && fitsDisplays(placed, displays))
        return {placed, target, Outcome::exact};
    // On a lone display 1000 wide, x 900 with width 300 is clipped to width 100, or without `clip`
    // moved to x 700. A remainder under one point either way is moved instead.
    if (found && clip) {
        const Rect part = placed.intersected(target.frame);
        if (!part.isNull() && part.width() >= 1 && part.height() >= 1)
            return {part, target, Outcome::clipped};
    }
    return {moveInside(placed, target.frame), target, found ? Outcome::movedInside : Outcome::displayGone};
}

} // namespace SameArea

namespace RatioFit {

namespace {

// The rect of ratio r grown from the anchor toward `toward`, `wanted` wide at
// most, within the bounds. Ties go right and down.
Rect fromAnchor(Point anchor, Point toward, double wanted, double r, const Rect &bounds)
{
    const bool rightward = toward.x >= anchor.x;
    const bool downward = toward.y >= anchor.y;
    const double roomX = rightward ? bounds.maxX() - anchor.x : anchor.x - bounds.minX();
    // Multiplying by r (width over height) turns the vertical room into a width, so the three
    // limits compare directly. With r = 2, 300 × 100 of room and 400 wanted, the width is 200 and
    // the height 100. An anchor outside the bounds can make the room negative, hence the floor of
    // 0.
    const double roomY = (downward ? bounds.maxY() - anchor.y : anchor.y - bounds.minY()) * r;
    const double w = std::max(0.0, std::min({wanted, roomX, roomY}));
    const double h = w / r;
    return Rect(rightward ? anchor.x : anchor.x - w, downward ? anchor.y : anchor.y - h, w, h);
}

Rect corner(Point anchor, Point moving, double r, const Rect &bounds)
{
    // The axis that asks for more decides: 100 across and 80 down at ratio 2 want max(100, 160) =
    // 160 wide and 80 high.
    const double wanted = std::max(std::abs(moving.x - anchor.x), std::abs(moving.y - anchor.y) * r);
    return fromAnchor(anchor, moving, wanted, r, bounds);
}

} // namespace

Rect fitRect(SelectionCorner active, const Rect &r, double ratio, const Rect &bounds)
{
    const Point anchor = cornerPoint(oppositeCorner(active), r);
    const Point toward = cornerPoint(active, r);
    // Keeps the area while changing the shape: 100 × 100 at ratio 4 gives sqrt(40000) = 200 wide
    // and 50 high. The floor of 1 lets an empty rect grow too.
    const double wanted = std::sqrt(std::max(1.0, r.width() * r.height()) * ratio);
    return fromAnchor(anchor, toward, wanted, ratio, bounds);
}

// A single side moves with the rect centred on the other axis; two adjoining sides move as a
// corner around the opposite one. Empty edges change nothing.
Rect dragEdges(SelectionEdges edges, const Rect &r, Point offset, double ratio, const Rect &bounds)
{
    if (edges.isEmpty())
        return SelectionEdges::drag(edges, r, offset);
    const bool left = edges.contains(SelectionEdges::left);
    const bool right = edges.contains(SelectionEdges::right);
    const bool top = edges.contains(SelectionEdges::top);
    const bool bottom = edges.contains(SelectionEdges::bottom);

    enum class Rule { horizontalSide, verticalSide, corner };
    Rule rule;
    if (left)
        rule = (top || bottom) ? Rule::corner : Rule::horizontalSide;
    else if (top)
        rule = right ? Rule::corner : Rule::verticalSide;
    else if (bottom)
        rule = right ? Rule::corner : Rule::verticalSide;
    else
        rule = Rule::horizontalSide;

    switch (rule) {
    case Rule::horizontalSide: {
        const double fixed = left ? r.maxX() : r.minX();
        const double moving = (left ? r.minX() : r.maxX()) + offset.x;
        const bool rightward = moving >= fixed;
        const double room = rightward ? bounds.maxX() - fixed : fixed - bounds.minX();
        // The height grows evenly both ways from the middle, so the nearer bound counts twice:
        // midY 125 within 0 to 200 allows 150, which is 300 wide at ratio 2.
        const double heightRoom = 2 * std::min(bounds.maxY() - r.midY(), r.midY() - bounds.minY());
        const double w = std::max(0.0, std::min({std::abs(moving - fixed), room, heightRoom * ratio}));
        const double h = w / ratio;
        return Rect(rightward ? fixed : fixed - w, r.midY() - h / 2, w, h);
    }
    case Rule::verticalSide: {
        const double fixed = top ? r.maxY() : r.minY();
        const double moving = (top ? r.minY() : r.maxY()) + offset.y;
        const bool downward = moving >= fixed;
        const double room = downward ? bounds.maxY() - fixed : fixed - bounds.minY();
        // The same with the axes exchanged; here the limits compare as heights, so the room is
        // divided by the ratio.
        const double widthRoom = 2 * std::min(bounds.maxX() - r.midX(), r.midX() - bounds.minX());
        const double h = std::max(0.0, std::min({std::abs(moving - fixed), room, widthRoom / ratio}));
        const double w = h * ratio;
        return Rect(r.midX() - w / 2, downward ? fixed : fixed - h, w, h);
    }
    case Rule::corner: {
        // The offset is added before directions are chosen, so dragging beyond the anchor turns
        // the rect over to its other side.
        const Point anchor{left ? r.maxX() : r.minX(), top ? r.maxY() : r.minY()};
        const Point moving = Point{left ? r.minX() : r.maxX(), top ? r.minY() : r.maxY()} + offset;
        return corner(anchor, moving, ratio, bounds);
    }
    }
    return r;
}

// A pointer still on the anchor gives an empty rect there.
Rect rubberBand(Point anchor, Point pointer, double ratio, const Rect &bounds)
{
    return corner(anchor, pointer, ratio, bounds);
}

} // namespace RatioFit
