#include "export/markbounds.h"

#include "export/labelchips.h"
#include "export/marktextlayout.h"
#include "export/shapes.h"
#include "export/stepbadge.h"
#include "export/strokes.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace AnnotationRenderer {

namespace {

Rect grown(const Rect &r, double d) { return r.insetBy(-d, -d); }

Rect around(Point p, double radius) { return Rect(p.x - radius, p.y - radius, 2 * radius, 2 * radius); }

// A scribble's zigzags run from h / 5 before each line's left edge, in whole
// curves of length h, up to one curve past its right edge; each bows 0.45h
// up or down from the line's middle (h = the line's height, at least 2).
Rect scribbleReach(const Mark &mark, double u)
{
    Rect r = Rect::null();
    const std::optional<Rect> rect = mark.rect();
    if (!rect)
        return r;
    for (const Rect &line : scribbleLines(mark, rect->standardized())) {
        const double h = std::max(line.height(), 2.0);
        const double x0 = line.minX() - h / 5;
        // One curve more when the width is a whole number of curves: the
        // drawing's running sum may fall just short of the edge.
        const double curves = std::floor((line.maxX() - x0) / h) + 1;
        r = r.united(Rect(x0, line.midY() - 0.45 * h, curves * h, 0.9 * h));
    }
    return grown(r, mark.weight.scribbleWidth() * u / 2);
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
        return grown(bounds, 2 * u + std::max(strokeWidth(mark, u), 4.6 * headBase(mark, u)) / 2);
    case MarkKind::scribble:
        return grown(bounds, strokeWidth(mark, u) / 2 + u).united(scribbleReach(mark, u));
    case MarkKind::rect:
    case MarkKind::spotlight:
    case MarkKind::ellipse:
    case MarkKind::highlight:
    case MarkKind::hide:
    case MarkKind::image:
        return grown(bounds, strokeWidth(mark, u) / 2 + u);
    case MarkKind::step:
        return grown(stepBadgeRect(stepNumber, mark, mark.kind.get<MarkKind::Step>()->center, u), u);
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
        if (hasRulerChip(mark, ruler->from, ruler->to, scale))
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
