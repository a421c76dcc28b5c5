/*
 * Turns the open capture and the view scale into measures in canvas pixels, from which the frames
 * of marks are worked out. A measure is a snapshot: it is filled once from the controller and goes
 * stale when the capture, the batch or the view scale changes. Frames are those of the unturned
 * mark, and the rotation methods carry points or the painter between that frame and the mark as
 * drawn.
 */
#include "review/canvas/canvasframes.h"

#include "export/labelchips.h"
#include "export/stepbadge.h"
#include "export/strokes.h"
#include "review/editor/reviewcontroller.h"

#include <QPainter>

#include <cmath>
#include <numbers>

CanvasMeasure CanvasMeasure::of(const ReviewController &controller, double viewScale, bool withSteps)
{
    CanvasMeasure m;
    m.viewScale = viewScale;
    m.captureScale = controller.captureScale();
    // Left out, the numbering stays empty and selectionFrame sizes each step badge as if its
    // number were 1.
    if (withSteps) {
        const ReviewRules::BatchAnnotations batch = controller.batchAnnotations();
        m.steps = StepNumbering::numbers(batch.ids, batch.annotations);
    }
    m.original = originalRect(controller);
    return m;
}

std::optional<Rect> CanvasMeasure::originalRect(const ReviewController &controller)
{
    const QImage &original = controller.original();
    if (original.isNull())
        return std::nullopt;
    const Point o = controller.annotations().originalOrigin.value_or(Point{});
    return Rect(o.x, o.y, original.width(), original.height());
}

Rect CanvasMeasure::selectionFrame(const Mark &m) const
{
    const double k = markScale(m);
    switch (m.kind.type()) {
    case Mark::Kind::arrow:
    case Mark::Kind::curvedArrow:
    case Mark::Kind::line:
    case Mark::Kind::path:
    case Mark::Kind::ruler: {
        // Added on each side: a stroke of 4 pixels moves each edge out by 10 and widens the frame
        // by 20.
        const double grow = 2.5 * AnnotationRenderer::strokeWidth(m, k);
        const Rect b = m.bounds();
        return Rect(b.minX() - grow, b.minY() - grow, b.width() + 2 * grow, b.height() + 2 * grow);
    }
    case Mark::Kind::step:
        // Without a number the badge is one digit wide.
        return AnnotationRenderer::stepBadgeRect(steps.value(m.id, 1), m, m.kind.get<Mark::Kind::Step>()->center, k);
    case Mark::Kind::text:
    case Mark::Kind::swatch:
        return AnnotationRenderer::chipRect(m, k).value_or(Rect(0, 0, 0, 0));
    case Mark::Kind::callout: {
        const Point anchor = m.kind.get<Mark::Kind::Callout>()->anchor;
        return AnnotationRenderer::chipRect(m, k).value_or(Rect::null()).united(Rect(anchor, Size{0, 0}));
    }
    case Mark::Kind::magnifier:
        return m.bounds();
    default:
        return m.rect()->standardized();
    }
}

std::optional<Point> CanvasMeasure::turnCentre(const Mark &m) const
{
    // A centre comes back only when a rotation is set, so the methods below read m.rotation
    // without a check of their own.
    if (!m.rotation || *m.rotation == 0)
        return std::nullopt;
    return AnnotationRenderer::rotationCenter(m, captureScale);
}

Point CanvasMeasure::rotatedPoint(Point p, const Mark &m) const
{
    const auto c = turnCentre(m);
    if (!c)
        return p;
    const double r = *m.rotation;
    const Point d = p - *c;
    // With y running down this turns clockwise on screen: a quarter turn takes the offset (10, 0)
    // to (0, 10).
    return *c + Point{d.x * std::cos(r) - d.y * std::sin(r), d.x * std::sin(r) + d.y * std::cos(r)};
}

Point CanvasMeasure::unrotatedPoint(const Mark &m, Point p) const
{
    const auto c = turnCentre(m);
    if (!c)
        return p;
    const double r = *m.rotation;
    const Point d = p - *c;
    return {c->x + d.x * std::cos(r) + d.y * std::sin(r), c->y - d.x * std::sin(r) + d.y * std::cos(r)};
}

void CanvasMeasure::applyRotation(QPainter &painter, const Mark &m) const
{
    const auto c = turnCentre(m);
    if (!c)
        return;
    // Qt applies the last of these calls to a point first. The painter stays turned, so the caller
    // has to save and restore it.
    painter.translate(c->toQt());
    painter.rotate(*m.rotation * 180 / std::numbers::pi);
    painter.translate(-c->toQt());
}

QList<Point> cornersOf(const Rect &r)
{
    // CanvasHandles::handles relies on this order when it takes (i + 2) % 4 as the opposite
    // corner.
    return {{r.minX(), r.minY()}, {r.maxX(), r.minY()}, {r.maxX(), r.maxY()}, {r.minX(), r.maxY()}};
}

QList<Point> sideMiddlesOf(const Rect &r)
{
    return {{r.midX(), r.minY()}, {r.maxX(), r.midY()}, {r.midX(), r.maxY()}, {r.minX(), r.midY()}};
}
