#include "export/markbounds.h"

#include "export/labelchips.h"
#include "export/marktextlayout.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace AnnotationRenderer {

namespace {

Rect grown(const Rect &r, double d) { return r.insetBy(-d, -d); }

Rect around(Point p, double radius) { return Rect(p.x - radius, p.y - radius, 2 * radius, 2 * radius); }

// TODO(labels): the stroke drawers' own strokeWidth / headBase / stepBadgeRect
// replace these once they are in.
double lookStrokeWidth(const Mark &mark, double u)
{
    return (mark.isMinimal() ? mark.effectiveLineWidth() : mark.weight.strokeWidth()) * u;
}

double headUnit(const Mark &mark, double u)
{
    if (mark.isMinimal())
        return std::max(2.5 * u, mark.effectiveLineWidth() * u);
    return lookStrokeWidth(mark, u);
}

Rect badgeRect(qint64 n, const Mark &mark, Point c, double u)
{
    const double h = roundHalfAway(mark.weight.stepDiameter() * u);
    const double w = n <= 9 ? h : roundHalfAway(1.42 * h);
    return Rect(roundHalfAway(c.x - w / 2), roundHalfAway(c.y - h / 2), w, h);
}

// The mark's own drawing, unturned and without its label.
Rect ownRect(const Mark &mark, double u, double scale, qint64 stepNumber)
{
    const Rect bounds = mark.bounds();
    switch (mark.kind.type()) {
    case MarkKind::arrow:
    case MarkKind::curvedArrow:
    case MarkKind::line:
    case MarkKind::path:
        return grown(bounds, 2 * u + std::max(lookStrokeWidth(mark, u), 4.6 * headUnit(mark, u)) / 2);
    case MarkKind::rect:
    case MarkKind::spotlight:
    case MarkKind::ellipse:
    case MarkKind::highlight:
    case MarkKind::scribble:
    case MarkKind::hide:
    case MarkKind::image:
        return grown(bounds, lookStrokeWidth(mark, u) / 2 + u);
    case MarkKind::step:
        return grown(badgeRect(stepNumber, mark, mark.kind.get<MarkKind::Step>()->center, u), u);
    case MarkKind::text:
    case MarkKind::callout:
    case MarkKind::swatch: {
        Rect r = grown(bounds, 3 * u);
        if (const std::optional<Rect> chip = chipRect(mark, u))
            r = r.united(grown(*chip, u));
        // The pixel's ring (radius 3u, stroked 1.2u wide) reaches 3.6u from
        // the pixel, past the 3u margin.
        if (const auto *swatch = mark.kind.get<MarkKind::Swatch>())
            r = r.united(around(swatch->pixel, 3.6 * u));
        return r;
    }
    case MarkKind::magnifier:
        return grown(bounds, 3 * u);
    case MarkKind::ruler: {
        const auto *ruler = mark.kind.get<MarkKind::Ruler>();
        // Ticks reach 7u across the line and half the line width along it: a
        // diagonal ruler's tick corner reaches hypot of the two.
        const double margin = std::max(8 * u, std::hypot(7 * u, mark.effectiveLineWidth() * u / 2));
        Rect r = grown(bounds, margin);
        if (mark.rulerUnits.value_or(RulerUnits::both) != RulerUnits::none)
            r = r.united(rulerChip(mark, ruler->from, ruler->to, u, scale).box);
        return r;
    }
    }
    return bounds;
}

} // namespace

Rect markBounds(const Mark &mark, double scale, qint64 stepNumber)
{
    const double u = mark.sizeScale() * scale;
    Rect r = ownRect(mark, u, scale, stepNumber);

    QTransform turn;
    const double angle = mark.angle();
    if (angle != 0 && std::isfinite(angle)) {
        if (const std::optional<Point> c = rotationCenter(mark, scale)) {
            turn.translate(c->x, c->y);
            turn.rotateRadians(angle);
            turn.translate(-c->x, -c->y);
            r = Rect::fromQt(turn.mapRect(r.toQt()));
        }
    }

    if (mark.text && !mark.text->string.isEmpty()) {
        if (const std::optional<MarkTextLayout> layout = markTextLayout(mark, u))
            r = r.united(Rect::fromQt(turn.mapRect(drawnLabelRect(*layout).toQt())));
    }
    return r;
}

} // namespace AnnotationRenderer
