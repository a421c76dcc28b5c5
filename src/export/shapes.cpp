/*
 * Paints rectangles, ellipses, highlights, scribbles, rulers and magnifiers with the painter of a
 * MarkPass. Each drawer first checks the mark's kind and returns without painting when it is
 * another one. Shapes hand their outline to the shared stroke helpers, while the other drawers
 * change the painter between save() and restore(), so nothing leaks into the next mark. Lengths of
 * the look are multiples of `pass.u`; the geometry helpers take plain values and need no painter.
 */
#include "export/shapes.h"

#include "export/labelchips.h"
#include "export/markdrawers.h"
#include "export/strokes.h"
#include "model/toolgeometry.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <limits>

namespace AnnotationRenderer {

namespace {

// The part of user space the painter's device shows; none when unknown.
std::optional<QRectF> visibleArea(const QPainter &painter)
{
    // Maps the device's rectangle back into user space. Under a rotation the result is the
    // bounding box of the visible part, so it may be larger than what shows. Without a device or
    // an invertible transform there is no answer, and drawScribble() then trims nothing.
    const QPaintDevice *device = painter.device();
    bool invertible = false;
    const QTransform back = painter.deviceTransform().inverted(&invertible);
    if (!device || !invertible)
        return std::nullopt;
    return back.mapRect(QRectF(0, 0, device->width() * device->devicePixelRatio(),
                               device->height() * device->devicePixelRatio()));
}

QPainterPath circle(Point c, double r)
{
    QPainterPath path;
    path.addEllipse(c.toQt(), r, r);
    return path;
}

} // namespace

QPainterPath shapeOutline(const Mark &mark, double sw)
{
    QPainterPath path;
    const std::optional<Rect> r = mark.rect();
    if (!r)
        return path;
    const QRectF box = r->standardized().toQt();
    if (mark.kind.is<MarkKind::Rect>()) {
        // With sw = 4 and a box 100 by 10, min(7, 50, 5) gives 5, so the short sides become half
        // circles.
        const double radius = std::min({1.75 * sw, box.width() / 2, box.height() / 2});
        path.addRoundedRect(box, radius, radius);
    } else if (mark.kind.is<MarkKind::Ellipse>()) {
        path.addEllipse(box);
    }
    return path;
}

void drawShape(const MarkPass &pass)
{
    const Mark &mark = pass.mark;
    if (!mark.kind.is<MarkKind::Rect>() && !mark.kind.is<MarkKind::Ellipse>())
        return;
    const double u = pass.u;
    if (mark.isMinimal()) {
        QPainterPath path;
        // Relies on rect() having a value for both kinds let through above.
        const QRectF box = mark.rect()->standardized().toQt();
        if (mark.kind.is<MarkKind::Rect>())
            path.addRect(box);
        else
            path.addEllipse(box);
        drawMinimalShape(path, mark, pass.painter, u);
        return;
    }
    const double sw = mark.weight.strokeWidth() * u;
    const QPainterPath outline = shapeOutline(mark, sw);
    // A line of width w reaches w / 2 beyond its path, so this margin covers strokes up to 2 × sw
    // + 3 × u wide: for sw = 4 and u = 1 it is 5.5, enough for a width of 11.
    const double reach = sw + 1.5 * u;
    const QRectF area = outline.boundingRect().adjusted(-reach, -reach, reach, reach);
    drawStandardStroke(
        mark, pass.painter,
        [&outline](QPainter &p, const QColor &c, double width, double extra) {
            p.setPen(QPen(c, width + extra, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(outline);
        },
        u, area, pass.status);
}

void drawHighlight(const MarkPass &pass)
{
    const auto *h = pass.mark.kind.get<MarkKind::Highlight>();
    if (!h)
        return;
    const QRectF r = h->rect.standardized().toQt();
    QPainter &p = pass.painter;
    p.save();
    // Multiplying tints light pixels and leaves black ones black, so text under the highlight
    // stays readable.
    p.setCompositionMode(QPainter::CompositionMode_Multiply);
    p.setPen(Qt::NoPen);
    p.setBrush(cgColor(pass.mark.rgb(), 0.9));
    // Each axis has its own cap: a box 4 wide and 20 high with u = 1 gets radii 2 and 3.
    p.drawRoundedRect(r, std::min(r.width() / 2, 3 * pass.u), std::min(r.height() / 2, 3 * pass.u));
    p.restore();
}

QList<Rect> scribbleLines(const Mark &mark, const Rect &rect)
{
    // A mark without stored lines is covered whole. One whose lines all miss the rect gives an
    // empty list instead, and nothing is drawn for it.
    if (!mark.lines)
        return {rect};
    QList<Rect> out;
    for (const Rect &line : *mark.lines) {
        const Rect inside = line.intersected(rect);
        if (!inside.isNull() && inside.height() > 0)
            out.push_back(inside);
    }
    return out;
}

QPainterPath scribbleZigzag(const Rect &line, double visibleLeft, double visibleRight)
{
    QPainterPath path;
    if (!line.isFinite() || line.isNull())
        return path;
    // The height is also the step of the loop below; the minimum of 2 keeps a flat line from
    // giving a step of zero, which would never reach the end.
    const double h = std::max(line.height(), 2.0);
    // A quadratic curve rises only half as far as its control point: for h = 20 the control points
    // lie 18 off the middle and the curve peaks at 9, inside the line.
    const double a = 0.9 * h;
    const double y = line.midY();
    const double x0 = line.minX() - h / 5;
    // Curves wholly outside the visible part are left out (a mark far wider
    // than any canvas would otherwise take millions of curves). The parity of
    // the first curve kept sets the direction of its bow.
    qint64 first = 0;
    // Keeps one curve before the one at the visible edge: with the edge 95 past x0 and h = 20, the
    // edge falls in curve 4 and drawing starts at curve 3.
    if (std::isfinite(visibleLeft) && visibleLeft > x0)
        first = std::max<qint64>(0, qint64(std::floor((visibleLeft - x0) / h)) - 1);
    const double right = std::isfinite(visibleRight) ? std::min(line.maxX(), visibleRight + 2 * h) : line.maxX();
    double x = x0 + double(first) * h;
    path.moveTo(x, y);
    // The test is on a curve's start, so the last one may end up to h past `right`.
    for (qint64 k = first; x < right; ++k) {
        const double bow = k % 2 == 0 ? -a : a;
        path.quadTo(x + h / 2, y + bow, x + h, y);
        x += h;
    }
    return path;
}

void drawScribble(const MarkPass &pass)
{
    const auto *s = pass.mark.kind.get<MarkKind::Scribble>();
    if (!s)
        return;
    const Rect r = s->rect.standardized();
    const std::optional<QRectF> visible = visibleArea(pass.painter);
    // scribbleZigzag() skips its trimming on a side whose bound is not finite.
    const double left = visible ? visible->left() : -std::numeric_limits<double>::infinity();
    const double right = visible ? visible->right() : std::numeric_limits<double>::infinity();
    QPainterPath all;
    for (const Rect &line : scribbleLines(pass.mark, r))
        all.addPath(scribbleZigzag(line, left, right));
    if (all.isEmpty())
        return;
    QPainter &p = pass.painter;
    p.save();
    // The palette colour even with a custom one: scribbles keep the palette's shades.
    p.setPen(QPen(cgColor(pass.mark.color.rgb(), 0.9), pass.mark.weight.scribbleWidth() * pass.u, Qt::SolidLine,
                  Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // All lines go into one stroke, because the colour is not fully opaque and separate strokes
    // would darken where they overlap.
    p.drawPath(all);
    p.restore();
}

void drawRuler(const MarkPass &pass)
{
    const auto *ruler = pass.mark.kind.get<MarkKind::Ruler>();
    if (!ruler)
        return;
    const Point from = ruler->from;
    const Point to = ruler->to;
    const double u = pass.u;
    const Point d = to - from;
    const double len = d.length();
    // The direction turned by 90 degrees, 7 × u long, for the ticks across both ends. From (0, 0)
    // to (30, 40) with u = 1 the length is 50 and t is (-5.6, 4.2). Equal end points have no
    // direction, so a fixed vertical one avoids dividing by zero.
    const Point t = len > 0 ? Point{-d.y / len, d.x / len} * (7 * u) : Point{0, 7 * u};
    QPainterPath path;
    path.moveTo(from.toQt());
    path.lineTo(to.toQt());
    path.moveTo((from + t).toQt());
    path.lineTo((from - t).toQt());
    path.moveTo((to + t).toQt());
    path.lineTo((to - t).toQt());
    QPainter &p = pass.painter;
    p.save();
    const QColor color = cgColor(pass.mark.rgb(), 1);
    const double width = pass.mark.effectiveLineWidth() * u;
    if (std::isfinite(width) && width >= 0) {
        // Flat caps end the line exactly at the measured points; round or square ones would make
        // it look longer.
        p.setPen(QPen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    // Painted after the line so that the chip covers it. Both texts use the same baseline and so
    // stand level.
    if (len >= 1 && hasRulerChip(pass.mark, from, to, pass.scale)) {
        const RulerChip chip = rulerChip(pass.mark, from, to, u, pass.scale);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(chip.box.toQt(), 5 * u, 5 * u);
        chip.px.draw(p, {chip.box.minX() + 7 * u, chip.box.minY() + chip.baseline});
        chip.pt.draw(p, {chip.box.minX() + chip.ptX, chip.box.minY() + chip.baseline});
    }
    p.restore();
}

Rect magnifierSourceRect(const MarkKind::Magnifier &lens)
{
    // Written as !(radius > 0) so that NaN is refused too.
    if (!(lens.radius > 0) || !std::isfinite(lens.radius) || !lens.spot.isFinite() || !lens.centre.isFinite())
        return Rect::null();
    // A lens of radius 60 at zoom 2 shows 30 to each side of the spot; with the spare pixel the
    // rect is 62 wide.
    const double half = lens.radius / ToolGeometry::magnifierZoom(lens.spotRadius, lens.radius);
    if (!std::isfinite(half))
        return Rect::null();
    return Rect(lens.spot.x - half - 1, lens.spot.y - half - 1, 2 * half + 2, 2 * half + 2);
}

void drawMagnifier(const MarkPass &pass)
{
    const auto *m = pass.mark.kind.get<MarkKind::Magnifier>();
    if (!m)
        return;
    const double u = pass.u;
    const QColor color = cgColor(pass.mark.rgb(), 1);
    QPainter &p = pass.painter;
    p.save();
    p.setBrush(Qt::NoBrush);
    if (!pass.mark.hidesConnector.value_or(false)) {
        // The added lengths put the ends at the outer edges of the two rings: half the 1.5 × u pen
        // around the spot, and the 2 × u rim around the lens.
        if (const std::optional<Segment> seg =
                ToolGeometry::connector(m->spot, m->spotRadius + 0.75 * u, m->centre, m->radius + 2 * u, 3 * u)) {
            QPen pen(color, 1.5 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            setDash(pen, StrokeDash{{4 * u, 3 * u}, Qt::RoundCap});
            p.setPen(pen);
            p.drawLine(seg->from.toQt(), seg->to.toQt());
        }
    }
    p.setPen(QPen(color, 1.5 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(circle(m->spot, m->spotRadius));

    // The rim is a full disc; the white lens painted over it later leaves a ring 2 × u wide.
    const double rim = m->radius + 2 * u;
    drawWithShadow(p, pass.status, dropShadow(p, 10 * u, 26 * u, 0.35),
                   QRectF(m->centre.x - rim, m->centre.y - rim, 2 * rim, 2 * rim), [&](QPainter &lp) {
                       lp.setPen(Qt::NoPen);
                       lp.setBrush(color);
                       lp.drawPath(circle(m->centre, rim));
                   });

    // The lens: white, then the source through a textured brush, so that its
    // edge is anti-aliased (a clip path would cut it with jagged steps).
    const QPainterPath lens = circle(m->centre, m->radius);
    p.setPen(Qt::NoPen);
    // The white stays visible wherever the source has no pixels, such as past the canvas edge or
    // when no source is given.
    p.setBrush(QColor(255, 255, 255));
    p.drawPath(lens);
    const QImage *source = pass.magnifierSource;
    const Rect wanted = magnifierSourceRect(*m);
    if (source && !source->isNull() && !wanted.isNull()) {
        const double zoom = ToolGeometry::magnifierZoom(m->spotRadius, m->radius);
        // Only the source pixels the lens can show are copied; the source
        // may itself be a piece of the canvas starting at sourceOrigin.
        const Point origin = pass.sourceOrigin;
        const QRect inSource = wanted.offsetBy(-origin.x, -origin.y).integral().toQt().toAlignedRect();
        // copy() would fill the area outside the image with blank pixels, so the request is cut to
        // what exists.
        const QRect part = inSource.intersected(source->rect());
        if (!part.isEmpty()) {
            const QImage piece = source->copy(part);
            if (!piece.isNull()) {
                // Points pass through these steps last to first: relative to the spot, then
                // enlarged, then moved to the lens. With the spot at (100, 100), the centre at
                // (300, 200) and zoom 2, canvas point (110, 100) lands on (320, 200).
                QTransform place;
                place.translate(m->centre.x, m->centre.y);
                place.scale(zoom, zoom);
                place.translate(part.x() + origin.x - m->spot.x, part.y() + origin.y - m->spot.y);
                QBrush brush(piece);
                brush.setTransform(place);
                // A textured brush repeats its image, so near the canvas edge the circle is cut to
                // the area the piece really covers. When the piece covers the whole lens, the
                // plain circle is enough.
                QPainterPath shown;
                shown.addRect(place.mapRect(QRectF(0, 0, part.width(), part.height())));
                p.setRenderHint(QPainter::SmoothPixmapTransform, false);  // pixels, not a blur
                p.setBrush(brush);
                p.drawPath(shown.contains(lens.boundingRect()) ? lens : lens.intersected(shown));
            }
        }
    }
    p.restore();
}

} // namespace AnnotationRenderer
