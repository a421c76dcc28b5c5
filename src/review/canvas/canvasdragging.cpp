/*
 * Works out what a drag makes of the mark, draft or crop it acts on, from the pointer position and
 * the modifiers. applyDrag picks the helper for the drag's type, which edits a copy of the mark
 * held in the drag, and then drops a result that is not finite. Since that held mark is never
 * changed, repeated calls during one drag do not add up. draftKind and cropRect do the same job
 * for new marks and the crop, both through spanned. The stick functions and alignmentFrame supply
 * the offsets, lit edges and frames for snapping. Nothing here keeps state between calls.
 */
#include "review/canvas/canvasdragging.h"

#include "export/labelchips.h"
#include "export/markbounds.h"
#include "export/stepbadge.h"
#include "model/overloaded.h"
#include "model/toolgeometry.h"

#include <cmath>
#include <numbers>

namespace CanvasDragging {

namespace {

// Turns a vector by t radians, clockwise on screen as y grows downwards: (1, 0) by a quarter turn
// gives (0, 1). The resizing helpers use it to go between canvas axes and a turned mark's own
// axes.
Point turn(Point v, double t)
{
    return {v.x * std::cos(t) - v.y * std::sin(t), v.x * std::sin(t) + v.y * std::cos(t)};
}

// The last guard on a drag's result. The rotation and the magnifier's radii are tested by
// themselves, ahead of the bounds.
bool isFinite(const Mark &m)
{
    if (m.rotation && !std::isfinite(*m.rotation))
        return false;
    if (const auto *g = m.kind.get<Mark::Kind::Magnifier>())
        if (!std::isfinite(g->radius) || !std::isfinite(g->spotRadius))
            return false;
    // Only an empty path has no bounds; an infinite coordinate reads as none too.
    if (const auto *path = m.kind.get<Mark::Kind::Path>(); path && path->points.isEmpty())
        return true;
    return m.bounds().isFinite();
}

// Resizes between the fixed corner and the pointer. The diagonal l is measured in the mark's own
// axes, so width and height come out right for a turned mark too. Unturned, with the fixed corner
// at (10, 10) and p at (50, 30), l is (40, 20), the centre (30, 20) and the box 40 by 20. A
// pointer beyond the fixed corner makes l negative, and the box flips over to that side.
Mark corner(const CanvasDrag::Corner &d, Point p, bool shift)
{
    const Mark &m = d.mark;
    const double t = m.angle();
    Point l = turn(p - d.fixed, -t);
    const std::optional<Rect> r = m.rect() ? std::optional(m.rect()->standardized()) : std::nullopt;
    // A picture keeps its aspect; one that has lost a side has none to keep.
    if (m.isImage() && r && r->width() > 0 && r->height() > 0) {
        // The extent that asks for the larger picture wins, and the other follows with its sign
        // kept. At an aspect of 2, l = (60, 50) becomes (100, 50), since 60 / 2 is less than 50.
        const double a = r->width() / r->height();
        if (std::abs(l.x) / a >= std::abs(l.y))
            l.y = std::copysign(std::abs(l.x) / a, l.y);
        else
            l.x = std::copysign(std::abs(l.y) * a, l.x);
    } else if (shift && !m.isImage()) {
        // The longer extent sets both and the signs stay, so the square grows towards the pointer:
        // (30, -12) becomes (30, -30).
        const double side = std::max(std::abs(l.x), std::abs(l.y));
        l = {l.x < 0 ? -side : side, l.y < 0 ? -side : side};
    }
    // The rectangle is stored unturned, so it is placed by its centre, half the turned diagonal
    // away from the fixed corner. Using the fixed corner as a corner of the rectangle would shift
    // a turned mark.
    const Point c = d.fixed + turn(l / 2, t);
    const Size size{std::abs(l.x), std::abs(l.y)};
    return m.withRect(Rect(c - Point{size.width / 2, size.height / 2}, size));
}

// Resizes along one of the mark's own axes, with d.fixed as the middle of the side that stays.
// Pointer movement across that axis has no effect, and the other dimension is kept.
std::optional<Mark> side(const CanvasDrag::Side &d, Point p)
{
    const Mark &m = d.mark;
    if (!m.rect())
        return std::nullopt;
    const Rect r = m.rect()->standardized();
    const double t = m.angle();
    const Point v = p - d.fixed;
    Size size;
    Point half;
    if (d.vertical) {
        // The pointer's offset projected onto the mark's own vertical axis. With a quarter turn
        // and v = (-30, 5) it is 30: the height becomes 30 and the centre lies 15 to the left of
        // the fixed point.
        const double along = -v.x * std::sin(t) + v.y * std::cos(t);
        size = {r.width(), std::abs(along)};
        half = {0, along / 2};
    } else {
        const double along = v.x * std::cos(t) + v.y * std::sin(t);
        size = {std::abs(along), r.height()};
        half = {along / 2, 0};
    }
    const Point c = d.fixed + turn(half, t);
    return m.withRect(Rect(c - Point{size.width / 2, size.height / 2}, size));
}

// Moves the tip or the tail to the pointer and leaves the other end alone. Shift constrains lines
// and rulers but not the two arrow kinds, and a mark of another kind comes back unchanged.
Mark arrowEnd(const CanvasDrag::ArrowEnd &d, Point p, bool shift)
{
    Mark m = d.mark;
    const auto moveEnd = [&](Point &from, Point &to, const std::function<Point(Point, Point)> &constrain) {
        Point &moved = d.tip ? to : from;
        const Point other = d.tip ? from : to;
        moved = constrain ? constrain(p, other) : p;
    };
    if (auto *a = m.kind.get<Mark::Kind::Arrow>()) {
        moveEnd(a->from, a->to, {});
    } else if (auto *l = m.kind.get<Mark::Kind::Line>()) {
        moveEnd(l->from, l->to, shift ? std::function(ToolGeometry::snap45) : nullptr);
    } else if (auto *r = m.kind.get<Mark::Kind::Ruler>()) {
        moveEnd(r->from, r->to, shift ? std::function(ToolGeometry::constrainAxis) : nullptr);
    } else if (auto *c = m.kind.get<Mark::Kind::CurvedArrow>()) {
        // Copied before moveEnd overwrites an end, because refitting the control point needs the
        // old ends as well as the new ones.
        const Mark::Kind::CurvedArrow old = *c;
        moveEnd(c->from, c->to, {});
        c->control = ArrowGeometry::refitControl(old.from, old.control, old.to, c->from, c->to);
    }
    return m;
}

Mark rotate(const CanvasDrag::Rotate &d, Point p, bool shift)
{
    Mark m = d.mark;
    // Adds how far the pointer has gone round the centre from the grab angle, so the mark does not
    // jump when gripped. A mark at 0.2 grabbed at 1.0 with the pointer now at 1.5 turns to 0.7.
    double angle = std::atan2(p.y - d.centre.y, p.x - d.centre.x) + m.angle() - d.grab;
    if (shift) {
        // Steps of 15 degrees, counted from zero and not from the mark's starting angle: 50
        // degrees becomes 45.
        constexpr double step = std::numbers::pi / 12;
        angle = std::round(angle / step) * step;
    }
    // Brings the sum back into -pi to pi, which it can leave when the pointer crosses the left
    // side of the centre: 270 degrees becomes -90.
    angle = std::atan2(std::sin(angle), std::cos(angle));
    // An angle this close to zero is stored as no rotation, so that the mark counts as unturned
    // again, for instance in alignmentFrame.
    if (std::abs(angle) < 0.0001)
        m.rotation.reset();
    else
        m.rotation = angle;
    return m;
}

// Moves one part of a mark. Chips, the loupe and the spot shift by the pointer's travel, which
// keeps the grip where it was taken; path points and a callout's anchor jump to the pointer
// itself. A part that does not belong to the mark's kind changes nothing.
Mark part(const CanvasDrag::Part &d, Point p, double viewScale)
{
    Mark m = d.mark;
    const Point by = p - d.from;
    if (auto *path = m.kind.get<Mark::Kind::Path>()) {
        if (const auto *point = std::get_if<CanvasPart::Point>(&d.part))
            if (point->index >= 0 && point->index < path->points.size())
                path->points[point->index] = p;
    } else if (auto *callout = m.kind.get<Mark::Kind::Callout>()) {
        if (std::holds_alternative<CanvasPart::Chip>(d.part))
            callout->chip += by;
        else if (std::holds_alternative<CanvasPart::Anchor>(d.part))
            callout->anchor = p;
    } else if (auto *swatch = m.kind.get<Mark::Kind::Swatch>()) {
        if (std::holds_alternative<CanvasPart::Chip>(d.part))
            swatch->chip += by;
    } else if (auto *lens = m.kind.get<Mark::Kind::Magnifier>()) {
        std::visit(Overloaded{
                       [&](const CanvasPart::Loupe &) { lens->centre += by; },
                       [&](const CanvasPart::Spot &) { lens->spot += by; },
                       [&](const CanvasPart::SpotRadius &) {
                           lens->spotRadius = ToolGeometry::clampSpotRadius(lens->radius, p.distance(lens->spot));
                       },
                       [&](const CanvasPart::LoupeRadius &) {
                           // The minimum is in view points, so dividing by the scale keeps it the
                           // same size on screen: at a scale of 0.5 it is 32 canvas pixels.
                           const double floor = std::max(p.distance(lens->centre), kMinLoupeRadius / viewScale);
                           lens->radius = ToolGeometry::clampRadius(lens->spotRadius, floor);
                       },
                       [](const auto &) {},
                   },
                   d.part);
    }
    return m;
}

} // namespace

std::optional<Mark> applyDrag(const CanvasDrag::Value &drag, Point p, bool shift, double viewScale)
{
    const std::optional<Mark> result = std::visit(
        Overloaded{
            [&](const CanvasDrag::Move &d) -> std::optional<Mark> {
                return d.mark.offsetBy(p.x - d.from.x, p.y - d.from.y);
            },
            [&](const CanvasDrag::Corner &d) -> std::optional<Mark> { return corner(d, p, shift); },
            [&](const CanvasDrag::Side &d) { return side(d, p); },
            [&](const CanvasDrag::ArrowEnd &d) -> std::optional<Mark> { return arrowEnd(d, p, shift); },
            [&](const CanvasDrag::Curve &d) -> std::optional<Mark> {
                Mark m = d.mark;
                if (auto *c = m.kind.get<Mark::Kind::CurvedArrow>())
                    c->control = ArrowGeometry::controlThrough(p, c->from, c->to);
                return m;
            },
            [&](const CanvasDrag::Rotate &d) -> std::optional<Mark> { return rotate(d, p, shift); },
            [&](const CanvasDrag::Part &d) -> std::optional<Mark> { return part(d, p, viewScale); },
            [](const auto &) -> std::optional<Mark> { return std::nullopt; },
        },
        drag);
    if (result && !isFinite(*result))
        return std::nullopt;
    return result;
}

// The axes are handled separately, so a point near a corner sticks to both edges and lights both.
// With bounds from 0 to 100 and g = 16, x = -10 moves to 0, while -20 is too far out and stays.
StuckPoint stickPoint(Point p, const Rect &b, double g)
{
    StuckPoint out{p, {}};
    if (p.x < b.minX() && b.minX() - p.x <= g) {
        out.point.x = b.minX();
        out.lit.append(Segment{{b.minX(), b.minY()}, {b.minX(), b.maxY()}});
    } else if (p.x > b.maxX() && p.x - b.maxX() <= g) {
        out.point.x = b.maxX();
        out.lit.append(Segment{{b.maxX(), b.minY()}, {b.maxX(), b.maxY()}});
    }
    if (p.y < b.minY() && b.minY() - p.y <= g) {
        out.point.y = b.minY();
        out.lit.append(Segment{{b.minX(), b.minY()}, {b.maxX(), b.minY()}});
    } else if (p.y > b.maxY() && p.y - b.maxY() <= g) {
        out.point.y = b.maxY();
        out.lit.append(Segment{{b.minX(), b.maxY()}, {b.maxX(), b.maxY()}});
    }
    return out;
}

StuckFrame stickFrame(const Rect &f, const Rect &b, double g)
{
    StuckFrame out;
    if (f.minX() < b.minX() && b.minX() - f.minX() <= g) {
        out.offset.x = b.minX() - f.minX();
        out.lit.append(Segment{{b.minX(), b.minY()}, {b.minX(), b.maxY()}});
    }
    // Not an else: a frame may overhang both sides. From -5 to 103 over bounds of 0 to 100, the
    // offset is first 5 and then -3, and both edges are lit.
    if (f.maxX() > b.maxX() && f.maxX() - b.maxX() <= g) {
        out.offset.x = b.maxX() - f.maxX();
        out.lit.append(Segment{{b.maxX(), b.minY()}, {b.maxX(), b.maxY()}});
    }
    if (f.minY() < b.minY() && b.minY() - f.minY() <= g) {
        out.offset.y = b.minY() - f.minY();
        out.lit.append(Segment{{b.minX(), b.minY()}, {b.maxX(), b.minY()}});
    }
    if (f.maxY() > b.maxY() && f.maxY() - b.maxY() <= g) {
        out.offset.y = b.maxY() - f.maxY();
        out.lit.append(Segment{{b.minX(), b.maxY()}, {b.maxX(), b.maxY()}});
    }
    return out;
}

// The order of the tests matters: a turned mark must be caught first, as its rectangle is stored
// unturned. A step without a number in the measure is taken as number 1.
Rect alignmentFrame(const Mark &m, const CanvasMeasure &measure)
{
    const qint64 number = measure.steps.value(m.id, 1);
    if (m.rotation && *m.rotation != 0)
        return AnnotationRenderer::markBounds(m, measure.captureScale, number);
    if (const auto r = m.rect())
        return r->standardized();
    if (m.kind.is<Mark::Kind::Text>() || m.kind.is<Mark::Kind::Callout>() || m.isSwatch())
        return AnnotationRenderer::chipRect(m, measure.markScale(m)).value_or(m.bounds());
    if (const auto *step = m.kind.get<Mark::Kind::Step>())
        return AnnotationRenderer::stepBadgeRect(number, m, step->center, measure.markScale(m));
    return m.bounds();
}

Rect spanned(Point a, Point b)
{
    return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
}

std::optional<Mark::Kind> draftKind(const DraftTool &t, Point s, Point p, bool shift, bool centred)
{
    const bool box = t.tool == ReviewTool::rect || t.tool == ReviewTool::ellipse;
    if (shift) {
        if (box) {
            // The longer extent sets both sides, in the pointer's direction: from (10, 10), p =
            // (40, -5) becomes (40, -20).
            const double side = std::max(std::abs(p.x - s.x), std::abs(p.y - s.y));
            p = {p.x >= s.x ? s.x + side : s.x - side, p.y >= s.y ? s.y + side : s.y - side};
        } else if (t.tool == ReviewTool::line) {
            p = ToolGeometry::snap45(p, s);
        } else if (t.tool == ReviewTool::ruler) {
            p = ToolGeometry::constrainAxis(p, s);
        }
    }
    // Mirrors p through the press, which becomes the centre: s = (50, 50) and p = (70, 60) give s
    // = (30, 40). It must follow the shift step, or the square would be measured from the mirrored
    // corner.
    if (centred && box)
        s = 2 * s - p;
    const Rect r = spanned(s, p);
    switch (t.tool) {
    case ReviewTool::arrow:
        return Mark::Kind::Arrow{s, p};
    case ReviewTool::line:
        return Mark::Kind::Line{s, p};
    case ReviewTool::ruler:
        return Mark::Kind::Ruler{s, p};
    case ReviewTool::rect:
        return Mark::Kind::Rect{r};
    case ReviewTool::ellipse:
        return Mark::Kind::Ellipse{r};
    case ReviewTool::highlight:
        if (t.spotlight)
            return Mark::Kind::Spotlight{r};
        return Mark::Kind::Highlight{r};
    case ReviewTool::hide:
        return Mark::Kind::Hide{r, t.hideStyle};
    default:
        return std::nullopt;
    }
}

std::optional<Rect> cropRect(const std::optional<CanvasDrag::Value> &drag, Point p, Point s,
                             const std::optional<Size> &image)
{
    if (!drag)
        return std::nullopt;
    return std::visit(Overloaded{
                          [&](const CanvasDrag::MoveCrop &d) -> std::optional<Rect> {
                              if (!image)
                                  return std::nullopt;
                              const Rect r = d.rect.offsetBy(p.x - d.from.x, p.y - d.from.y);
                              // Keeps the size and stops at the image's edges: a crop 40 wide in
                              // an image 100 wide gets no further right than x = 60.
                              const double x = std::min(std::max(r.minX(), 0.0), image->width - r.width());
                              const double y = std::min(std::max(r.minY(), 0.0), image->height - r.height());
                              return Rect(x, y, r.width(), r.height());
                          },
                          [&](const CanvasDrag::CropCorner &d) -> std::optional<Rect> { return spanned(d.fixed, p); },
                          [&](const CanvasDrag::NewCrop &) -> std::optional<Rect> { return spanned(s, p); },
                          [](const auto &) -> std::optional<Rect> { return std::nullopt; },
                      },
                      *drag);
}

} // namespace CanvasDragging
