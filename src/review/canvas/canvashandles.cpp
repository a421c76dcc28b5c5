/*
 * Builds the handles of a mark and decides what a press hits. The handles come in drawing order,
 * each with the drag it starts and its own rank for presses; handleDrag sorts by that rank, fills
 * in the press point and falls back to the rotation zone. Marks are tested separately, by markAt,
 * which walks the list from its end and asks isHit about each candidate. Distances meant for the
 * hand are converted from view points through the measure, so they grow in canvas pixels as the
 * view zooms out.
 */
#include "review/canvas/canvashandles.h"

#include "export/labelchips.h"
#include "export/markbounds.h"
#include "export/strokes.h"
#include "review/canvas/canvasview.h"

#include <algorithm>
#include <cmath>

namespace CanvasHandles {

namespace {

// Inside or on the edge.
bool within(const Rect &r, Point p)
{
    return p.x >= r.minX() && p.x <= r.maxX() && p.y >= r.minY() && p.y <= r.maxY();
}

Rect grown(const Rect &r, double by)
{
    return Rect(r.minX() - by, r.minY() - by, r.width() + 2 * by, r.height() + 2 * by);
}

Point bend(const Mark::Kind::CurvedArrow &c)
{
    // This is the quadratic curve at its halfway parameter, so the handle sits on the stroke and
    // not at the control point. From (0, 0) to (100, 0) with control (50, 100) it lies at (50,
    // 50).
    return c.from * 0.25 + c.control * 0.5 + c.to * 0.25;
}

// Corner handles of a frame: drawn in corner order, tried in the same order.
void addCorners(QList<Handle> &out, const QList<Point> &corners, const std::function<CanvasDrag::Value(int)> &drag,
                double angle, int firstHit)
{
    for (int i = 0; i < 4; ++i)
        out.append({corners[i], Shape::dot, angle, firstHit + i, drag(i)});
}

} // namespace

QList<Handle> handles(const Mark &m, const CanvasMeasure &measure)
{
    QList<Handle> out;
    const Rect frame = measure.selectionFrame(m);
    // A turn centre exists only when the rotation is set and not zero, which makes the dereference
    // valid.
    const double angle = measure.turnCentre(m) ? *m.rotation : 0;
    const auto turned = [&](const QList<Point> &points) {
        QList<Point> result;
        for (const Point &p : points)
            result.append(measure.rotatedPoint(p, m));
        return result;
    };
    // The press point is left empty in these drags, because it is known only once handleDrag has a
    // press.
    const auto move = [&](int) { return CanvasDrag::Value{CanvasDrag::Move{m, {}}}; };
    const auto chip = [&](int) { return CanvasDrag::Value{CanvasDrag::Part{m, {}, CanvasPart::Chip{}}}; };

    switch (m.kind.type()) {
    case Mark::Kind::arrow:
    case Mark::Kind::line:
    case Mark::Kind::ruler:
    case Mark::Kind::curvedArrow: {
        const Segment ends = *m.endpoints();
        out.append({ends.from, Shape::dot, 0, 1, CanvasDrag::ArrowEnd{m, false}});
        // The far end is drawn second but tried first, so on an arrow too short to separate the
        // two dots a press takes this end.
        out.append({ends.to, Shape::dot, 0, 0, CanvasDrag::ArrowEnd{m, true}});
        if (const auto *c = m.kind.get<Mark::Kind::CurvedArrow>())
            out.append({bend(*c), Shape::dot, 0, 2, CanvasDrag::Curve{m}});
        break;
    }
    case Mark::Kind::path: {
        const QList<Point> &points = m.kind.get<Mark::Kind::Path>()->points;
        // The ranks run backwards: of five points the last gets 0 and the first 4. Where dots
        // overlap, the one drawn on top is the one a press takes.
        for (int i = 0; i < points.size(); ++i)
            out.append({points[i], Shape::pathDot, 0, int(points.size()) - 1 - i,
                        CanvasDrag::Part{m, {}, CanvasPart::Point{i}}});
        break;
    }
    case Mark::Kind::rect:
    case Mark::Kind::spotlight:
    case Mark::Kind::highlight:
    case Mark::Kind::scribble:
    case Mark::Kind::hide:
    case Mark::Kind::ellipse: {
        const QList<Point> corners = turned(cornersOf(frame));
        const QList<Point> sides = turned(sideMiddlesOf(frame));
        const bool ellipse = m.kind.is<Mark::Kind::Ellipse>();
        // Each corner's drag carries the opposite corner, already turned, as its second value:
        // corner 0 gets corner 2, corner 1 gets corner 3. An ellipse has no corner dots, just the
        // squares on its sides.
        if (!ellipse)
            addCorners(out, corners, [&](int i) { return CanvasDrag::Value{CanvasDrag::Corner{m, corners[(i + 2) % 4]}}; },
                       angle, 0);
        // Ranks 4 to 7 come after the corners, so a corner wins on a small frame. The flag is true
        // for the top and bottom sides, which have even indices.
        for (int i = 0; i < 4; ++i)
            out.append({sides[i], Shape::square, angle, 4 + i, CanvasDrag::Side{m, sides[(i + 2) % 4], i % 2 == 0}});
        break;
    }
    case Mark::Kind::image: {
        const QList<Point> corners = turned(cornersOf(frame));
        addCorners(out, corners, [&](int i) { return CanvasDrag::Value{CanvasDrag::Corner{m, corners[(i + 2) % 4]}}; },
                   angle, 0);
        break;
    }
    case Mark::Kind::text:
        // The corners of a text start a move and not a resize, unlike those of a box.
        addCorners(out, turned(cornersOf(frame)), move, angle, 0);
        break;
    case Mark::Kind::step:
        addCorners(out, cornersOf(frame), move, 0, 0);
        break;
    case Mark::Kind::swatch:
        addCorners(out, cornersOf(frame), chip, 0, 0);
        break;
    case Mark::Kind::callout: {
        // Uses the chip alone, since selectionFrame also takes in the anchor. The corners rank
        // from 1 because the anchor below has rank 0 and is tried before them.
        if (const auto box = AnnotationRenderer::chipRect(m, measure.markScale(m)))
            addCorners(out, cornersOf(*box), chip, 0, 1);
        out.append({m.kind.get<Mark::Kind::Callout>()->anchor, Shape::dot, 0, 0,
                    CanvasDrag::Part{m, {}, CanvasPart::Anchor{}}});
        break;
    }
    case Mark::Kind::magnifier:
        for (const auto &[point, isSpot] : CanvasView::magnifierRadiusHandles(m)) {
            const CanvasPart::Value part = isSpot ? CanvasPart::Value{CanvasPart::SpotRadius{}}
                                                  : CanvasPart::Value{CanvasPart::LoupeRadius{}};
            out.append({point, Shape::dot, 0, isSpot ? 0 : 1, CanvasDrag::Part{m, {}, part}});
        }
        break;
    }
    return out;
}

std::optional<CanvasDrag::Value> handleDrag(const std::optional<Mark> &selected, Point p,
                                            const CanvasMeasure &measure)
{
    if (!selected)
        return std::nullopt;
    QList<Handle> all = handles(*selected, measure);
    std::stable_sort(all.begin(), all.end(), [](const Handle &a, const Handle &b) { return a.hitOrder < b.hitOrder; });
    // The radius is fixed on screen: at a view scale of 0.5 the 6.5 view points become 13 canvas
    // pixels. The first handle within reach in hit order wins, even if another is nearer.
    const double radius = measure.points(kHandleRadius);
    for (Handle &h : all) {
        if (h.at.distance(p) > radius)
            continue;
        // Only moves and part drags hold a press point; the other kinds of drag go out as
        // handles() built them.
        if (auto *move = std::get_if<CanvasDrag::Move>(&h.drag))
            move->from = p;
        else if (auto *part = std::get_if<CanvasDrag::Part>(&h.drag))
            part->from = p;
        return h.drag;
    }
    // Comes after the handles, so a handle lying inside a rotation zone still gets the press.
    if (rotationZoneCorner(*selected, p, measure)) {
        // Asks the renderer for the centre and not turnCentre, which has none for an unturned mark
        // and would keep a first turn from starting. The angle of the press about the centre goes
        // along as the drag's starting angle.
        if (const auto c = AnnotationRenderer::rotationCenter(*selected, measure.captureScale))
            return CanvasDrag::Rotate{*selected, *c, std::atan2(p.y - c->y, p.x - c->x)};
    }
    return std::nullopt;
}

std::optional<int> rotationZoneCorner(const Mark &m, Point p, const CanvasMeasure &measure)
{
    if (!m.kind.is<Mark::Kind::Rect>() && !m.kind.is<Mark::Kind::Ellipse>() && !m.kind.is<Mark::Kind::Text>())
        return std::nullopt;
    // Turning the point back lets the test below work on an upright frame.
    const Point q = measure.unrotatedPoint(m, p);
    const QList<Point> corners = cornersOf(measure.selectionFrame(m));
    const double n = measure.points(kHitMargin);
    const double outer = measure.points(kRotationZoneOuter);
    for (int i = 0; i < 4; ++i) {
        const bool left = i == 0 || i == 3;
        const bool top = i < 2;
        // Both distances are positive outside the frame, whichever corner is tested.
        const double dx = left ? corners[i].x - q.x : q.x - corners[i].x;
        const double dy = top ? corners[i].y - q.y : q.y - corners[i].y;
        const double distance = std::hypot(dx, dy);
        // The point must be outside the frame on at least one axis and may reach in by less than
        // the hit margin on the other. At view scale 1, with the top left corner at (100, 100),
        // the point (90, 95) gives 10 and 5, about 11.2 away, and so matches; (110, 90) gives -10
        // and 10 and belongs to the side.
        if (dx > -n && dy > -n && std::max(dx, dy) > 0 && distance >= n && distance <= outer)
            return i;
    }
    return std::nullopt;
}

std::optional<Mark> markAt(const QList<Mark> &marks, Point p, const CanvasMeasure &measure)
{
    // Later marks lie on top, so the search runs backwards. Pictures are skipped in this pass, so
    // that a large one does not swallow presses meant for a mark beneath it.
    for (auto it = marks.crbegin(); it != marks.crend(); ++it)
        if (!it->isImage() && isHit(*it, p, measure))
            return *it;
    const auto picture = [&](bool behind) -> std::optional<Mark> {
        for (auto it = marks.crbegin(); it != marks.crend(); ++it) {
            const auto *image = it->kind.get<Mark::Kind::Image>();
            if (image && image->behind == behind && isHit(*it, p, measure))
                return *it;
        }
        return std::nullopt;
    };
    if (auto front = picture(false))
        return front;
    // The original covers pictures behind it, so a press there finds nothing. Without an original
    // those pictures can be hit anywhere.
    if (measure.original && measure.original->contains(p))
        return std::nullopt;
    return picture(true);
}

bool isHit(const Mark &m, Point p, const CanvasMeasure &measure)
{
    const double margin = measure.points(kHitMargin);
    const double t = lineTolerance(m, measure);
    switch (m.kind.type()) {
    case Mark::Kind::arrow:
    case Mark::Kind::line: {
        const Segment ends = *m.endpoints();
        return CanvasView::distanceToSegment(p, ends.from, ends.to) <= t;
    }
    case Mark::Kind::ruler: {
        const auto *r = m.kind.get<Mark::Kind::Ruler>();
        const auto bounds = rulerBounds(m, measure);
        return (bounds && within(*bounds, p)) || CanvasView::distanceToSegment(p, r->from, r->to) <= t;
    }
    case Mark::Kind::curvedArrow: {
        const auto *c = m.kind.get<Mark::Kind::CurvedArrow>();
        const auto at = [&](double u) { return c->from * ((1 - u) * (1 - u)) + c->control * (2 * u * (1 - u)) + c->to * (u * u); };
        Point previous = c->from;
        // The curve is tested as 24 straight pieces, each starting where the last one ended.
        for (int i = 1; i <= 24; ++i) {
            const Point next = at(i / 24.0);
            if (CanvasView::distanceToSegment(p, previous, next) <= t)
                return true;
            previous = next;
        }
        return false;
    }
    case Mark::Kind::path: {
        const QList<Point> &points = m.kind.get<Mark::Kind::Path>()->points;
        // Starts at the second point, so a path of a single point is never hit.
        for (int i = 1; i < points.size(); ++i)
            if (CanvasView::distanceToSegment(p, points[i - 1], points[i]) <= t)
                return true;
        return false;
    }
    case Mark::Kind::callout: {
        // The chip is tested with half the hit margin and the anchor with the full one; the
        // stretch between them does not count as a hit.
        const auto box = AnnotationRenderer::chipRect(m, measure.markScale(m));
        return (box && within(grown(*box, margin / 2), p))
            || p.distance(m.kind.get<Mark::Kind::Callout>()->anchor) <= margin;
    }
    case Mark::Kind::swatch: {
        const auto box = AnnotationRenderer::chipRect(m, measure.markScale(m));
        return (box && within(grown(*box, margin / 2), p))
            || p.distance(m.kind.get<Mark::Kind::Swatch>()->pixel) <= margin;
    }
    case Mark::Kind::magnifier: {
        const auto *g = m.kind.get<Mark::Kind::Magnifier>();
        return p.distance(g->centre) <= g->radius + margin || p.distance(g->spot) <= g->spotRadius + margin;
    }
    default:
        // The frame is upright, so the point is turned back first; this keeps hits true to a
        // turned mark's outline.
        return within(grown(measure.selectionFrame(m), margin), measure.unrotatedPoint(m, p));
    }
}

double lineTolerance(const Mark &m, const CanvasMeasure &measure)
{
    // At view scale 0.5 the margin is 12 canvas pixels: a stroke of 2 gets 12, while a stroke of 8
    // gets 20.
    return std::max(measure.points(kHitMargin), 2.5 * AnnotationRenderer::strokeWidth(m, measure.markScale(m)));
}

std::optional<Rect> rulerBounds(const Mark &m, const CanvasMeasure &measure)
{
    if (!m.kind.is<Mark::Kind::Ruler>())
        return std::nullopt;
    return AnnotationRenderer::markBounds(m, measure.captureScale, 1);
}

} // namespace CanvasHandles
