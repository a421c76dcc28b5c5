/*
 * Turns line, arrow, curved arrow and path marks into a shaft with heads and paints them.
 * strokeSpec gathers points and sizes; strokeWithHeads then finds the outward direction at both
 * ends, shortens the shaft to tuck it under the heads, and draws shaft before heads. drawStroke
 * paints a minimal mark directly and passes others through drawStandardStroke, which adds a shadow
 * and, for plain white, a halo. Head shapes and headShortening use the same proportions of h, so
 * they must change together. drawMinimalShape fills and outlines a given path with the same dash
 * rules.
 */
#include "export/strokes.h"

#include "model/toolgeometry.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace AnnotationRenderer {

namespace {

// A kind added here needs a branch in strokeSpec too; without one its spec has no points and
// strokeWithHeads draws nothing.
bool isStrokeKind(const Mark &mark)
{
    switch (mark.kind.type()) {
    case MarkKind::arrow:
    case MarkKind::curvedArrow:
    case MarkKind::line:
    case MarkKind::path:
        return true;
    default:
        return false;
    }
}

// A zero vector gives {1, 0}, so that coinciding points still have a direction instead of a
// division by zero.
Point unit(Point v)
{
    const double len = v.length();
    return len > 0 ? v / len : Point{1, 0};
}

// A width a pen can take: negative or non-finite widths (only corrupt data
// has them) draw nothing rather than Qt's one-pixel cosmetic line.
bool usableWidth(double w) { return std::isfinite(w) && w >= 0; }

QPen roundPen(const QColor &color, double width)
{
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    return pen;
}

// Each drawn style grows by e / 2 on every side, through a wider pen or a larger radius, so a halo
// pass leaves an even rim around the colour pass that follows.
void drawHead(ArrowHead head, const HeadFrame &f, const StrokeSpec &spec, const QColor &color, QPainter &p)
{
    const double s = headSpread(spec.minimal, spec.h);
    const Point d = f.direction;
    const Point n = f.normal();
    const double width = spec.w + spec.e;
    switch (head) {
    case ArrowHead::none:
        return;
    case ArrowHead::classic: {
        const QPainterPath outline = classicHeadOutline(f);
        if (spec.e > 0) {
            // Filled and stroked together: grows by e / 2 all round.
            p.setPen(roundPen(color, spec.e));
            p.setBrush(color);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(color);
        }
        p.drawPath(outline);
        return;
    }
    case ArrowHead::open:
    case ArrowHead::triangle: {
        // The same 3.6 × h as in headShortening, so a triangle's shaft stops at its base instead
        // of running through its hollow inside.
        const Point back = f.tip - 3.6 * spec.h * d;
        QPainterPath v;
        v.moveTo((back + s * n).toQt());
        v.lineTo(f.tip.toQt());
        v.lineTo((back - s * n).toQt());
        if (head == ArrowHead::triangle)
            v.closeSubpath();
        p.setPen(roundPen(color, width));
        p.setBrush(Qt::NoBrush);
        p.drawPath(v);
        return;
    }
    case ArrowHead::dot: {
        const double r = dotRadius(spec.minimal, spec.h);
        // The centre sits where headShortening ends the shaft. With r = 10 it is 8 behind the tip,
        // so the dot reaches 2 beyond it.
        const Point c = f.tip - 0.8 * r * d;
        const double radius = r + spec.e / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(c.toQt(), radius, radius);
        return;
    }
    case ArrowHead::bar: {
        QPainterPath bar;
        bar.moveTo((f.tip + s * n).toQt());
        bar.lineTo((f.tip - s * n).toQt());
        p.setPen(roundPen(color, width));
        p.setBrush(Qt::NoBrush);
        p.drawPath(bar);
        return;
    }
    }
}

} // namespace

double strokeWidth(const Mark &mark, double scale)
{
    if (mark.isMinimal())
        return mark.effectiveLineWidth() * scale;
    return mark.weight.strokeWidth() * scale;
}

double headBase(const Mark &mark, double u)
{
    // The floor keeps heads visible on thin lines: a line width of 1 at u = 2 gives max(5, 2) = 5.
    if (mark.isMinimal())
        return std::max(2.5 * u, mark.effectiveLineWidth() * u);
    return strokeWidth(mark, u);
}

double headSpread(bool minimal, double h) { return (minimal ? 2.0 : 2.2) * h; }

double dotRadius(bool minimal, double h) { return (minimal ? 1.5 : 1.65) * h; }

double headShortening(ArrowHead head, double w, double h, bool minimal)
{
    switch (head) {
    case ArrowHead::none:
    case ArrowHead::bar:
        return 0;
    case ArrowHead::classic:
        // Just inside the notch that classicHeadOutline puts at 3.31 × h: with h = 10 the shaft
        // ends at 29.7 and overlaps the head by 3.4, leaving no gap.
        return 2.97 * h;
    case ArrowHead::open:
        return 0.4 * w;
    case ArrowHead::triangle:
        return 3.6 * h;
    case ArrowHead::dot:
        return 0.8 * dotRadius(minimal, h);
    }
    return 0;
}

std::optional<StrokeDash> strokeDash(const Mark &mark, double w, double u)
{
    if (!mark.isMinimal())
        return std::nullopt;
    // A mark both dotted and dashed is dotted. The near-zero dash shows only its round caps, a dot
    // as wide as the line: w = 4 puts dots every 10, about 6 apart edge to edge.
    if (mark.dotted.value_or(false))
        return StrokeDash{{0.001, 2.5 * w}, Qt::RoundCap};
    // The u terms keep thin lines legible: at u = 1, w = 1 gives 4 on and 3 off, while w = 4 gives
    // 12 on and 8 off. Flat caps keep the gaps from being filled in.
    if (mark.dashed.value_or(false))
        return StrokeDash{{std::max(4 * u, 3 * w), std::max(3 * u, 2 * w)}, Qt::FlatCap};
    return std::nullopt;
}

// QPen counts its pattern in pen widths, so the pen must have its final width before this call:
// lengths 12 and 8 on a pen 4 wide become 3 and 2.
void setDash(QPen &pen, const StrokeDash &dash)
{
    // A zero-width pen is Qt's cosmetic one-pixel line: its pattern counts in pixels.
    const double unitWidth = pen.widthF() > 0 ? pen.widthF() : 1;
    QList<qreal> pattern;
    pattern.reserve(dash.lengths.size());
    for (double length : dash.lengths)
        pattern.push_back(std::max(length, 0.0) / unitWidth);
    if (pattern.size() % 2 == 1)
        pattern.push_back(pattern.back());  // Qt wants on and off in pairs
    // A pattern without a positive length, or with a non-finite one, leaves the pen solid and its
    // cap unchanged.
    if (pattern.isEmpty() || std::none_of(pattern.cbegin(), pattern.cend(), [](qreal v) { return v > 0; })
        || std::any_of(pattern.cbegin(), pattern.cend(), [](qreal v) { return !std::isfinite(v); }))
        return;
    pen.setDashPattern(pattern);
    pen.setDashOffset(0);
    pen.setCapStyle(dash.cap);
}

// `a` runs along the direction and `b` across it, in units of h from the tip. Negative `a` lies
// behind: with h = 10, at(-3.57, 2.29) is 35.7 back and 22.9 aside.
Point HeadFrame::at(double a, double b) const { return tip + h * (a * direction + b * normal()); }

QPainterPath classicHeadOutline(const HeadFrame &f)
{
    const auto P = [&f](double a, double b) { return f.at(a, b).toQt(); };
    QPainterPath path;
    path.moveTo(P(-0.98, 0.61));
    path.lineTo(P(-3.57, 2.29));
    path.quadTo(P(-3.95, 2.52), P(-4.19, 2.14));
    path.quadTo(P(-4.45, 1.76), P(-3.88, 1.13));
    path.quadTo(P(-3.30, 0.51), P(-3.31, 0));
    path.quadTo(P(-3.30, -0.51), P(-3.88, -1.13));
    path.quadTo(P(-4.45, -1.76), P(-4.19, -2.14));
    path.quadTo(P(-3.95, -2.52), P(-3.57, -2.29));
    path.lineTo(P(-0.98, -0.61));
    // The tip is only the control point, so the curve turns halfway, at -0.49: with h = 10 the
    // outline stops 4.9 short of it.
    path.quadTo(P(0, 0), P(-0.98, 0.61));
    path.closeSubpath();
    path.setFillRule(Qt::WindingFill);
    return path;
}

// Both directions must point out of the stroke, the start's as well: strokeShaft subtracts along
// them to shorten, and the heads are built backwards from them.
std::optional<StrokeEnds> strokeEnds(const StrokeSpec &spec)
{
    if (spec.points.size() < 2)
        return std::nullopt;
    if (!spec.straight) {
        const Point from = spec.points.front();
        const Point to = spec.points[1];
        return StrokeEnds{ArrowGeometry::endDirection(to, spec.control, from),
                          ArrowGeometry::endDirection(from, spec.control, to)};
    }
    const std::optional<Segment> end = ToolGeometry::pathEnd(spec.points);
    const std::optional<Segment> start = ToolGeometry::pathStart(spec.points);
    if (!end || !start)
        return std::nullopt;
    return StrokeEnds{unit(start->to - start->from), unit(end->to - end->from)};
}

QPainterPath strokeShaft(const StrokeSpec &spec, const StrokeEnds &ends)
{
    QPainterPath shaft;
    if (spec.points.size() < 2)
        return shaft;
    const Point first =
        spec.points.front() - headShortening(spec.startHead, spec.w, spec.h, spec.minimal) * ends.start;
    if (!spec.straight) {
        const Point last = spec.points[1] - headShortening(spec.endHead, spec.w, spec.h, spec.minimal) * ends.end;
        shaft.moveTo(first.toQt());
        shaft.quadTo(spec.control.toQt(), last.toQt());
        return shaft;
    }
    const Point last = spec.points.back() - headShortening(spec.endHead, spec.w, spec.h, spec.minimal) * ends.end;
    shaft.moveTo(first.toQt());
    // Inner points only, since the two ends are replaced by their shortened places; with two
    // points the loop does not run.
    for (qsizetype i = 1; i + 1 < spec.points.size(); ++i)
        shaft.lineTo(spec.points[i].toQt());
    shaft.lineTo(last.toQt());
    return shaft;
}

void strokeWithHeads(const StrokeSpec &spec, const QColor &color, QPainter &painter)
{
    const std::optional<StrokeEnds> ends = strokeEnds(spec);
    if (!ends || !usableWidth(spec.w + spec.e) || !std::isfinite(spec.h))
        return;
    painter.save();
    QPen shaftPen = roundPen(color, spec.w + spec.e);
    // Only the shaft's pen is dashed; drawHead makes its own solid pens, so heads stay whole.
    if (spec.dash)
        setDash(shaftPen, *spec.dash);
    painter.setPen(shaftPen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(strokeShaft(spec, *ends));

    // Heads sit on the unshortened ends, which is what makes the shortened shaft meet them.
    const Point end = spec.straight ? spec.points.back() : spec.points[1];
    drawHead(spec.endHead, {end, ends->end, spec.h}, spec, color, painter);
    drawHead(spec.startHead, {spec.points.front(), ends->start, spec.h}, spec, color, painter);
    painter.restore();
}

std::optional<StrokeSpec> strokeSpec(const Mark &mark, double u)
{
    if (!isStrokeKind(mark))
        return std::nullopt;
    StrokeSpec spec;
    spec.w = strokeWidth(mark, u);
    spec.h = headBase(mark, u);
    spec.minimal = mark.isMinimal();
    spec.endHead = mark.effectiveHead();
    spec.startHead = mark.effectiveStartHead();
    spec.dash = strokeDash(mark, spec.w, u);
    if (const auto *a = mark.kind.get<MarkKind::Arrow>()) {
        spec.points = {a->from, a->to};
    } else if (const auto *l = mark.kind.get<MarkKind::Line>()) {
        spec.points = {l->from, l->to};
    } else if (const auto *c = mark.kind.get<MarkKind::CurvedArrow>()) {
        spec.points = {c->from, c->to};
        spec.control = c->control;
        spec.straight = false;
    } else if (const auto *p = mark.kind.get<MarkKind::Path>()) {
        spec.points = p->points;
    }
    return spec;
}

bool isWhiteWithoutHex(const Mark &mark) { return mark.color == MarkColor::white && !mark.hex; }

double deviceZoom(const QPainter &painter)
{
    // The root of the area scale: a 2 × 2 scaling has determinant 4 and zoom 2, and unequal scales
    // give their geometric mean. A singular or non-finite transform counts as 1.
    const double det = std::abs(painter.deviceTransform().determinant());
    return std::isfinite(det) && det > 0 ? std::sqrt(det) : 1;
}

// Takes lengths in the painter's units and scales them to device pixels: at zoom 2 a blur of 5
// becomes 10. The offset stays vertical on the device even under a rotated painter.
Shadow dropShadow(const QPainter &painter, double dy, double blur, double alpha)
{
    const double zoom = deviceZoom(painter);
    return Shadow::black(QPointF(0, dy * zoom), blur * zoom, alpha);
}

void drawStandardStroke(const Mark &mark, QPainter &painter, const StandardDraw &draw, double u,
                        const QRectF &bounds, RenderStatus &status)
{
    const double sw = mark.weight.strokeWidth() * u;
    const bool halo = isWhiteWithoutHex(mark);
    const QColor color = cgColor(mark.rgb(), 1);
    drawWithShadow(painter, status, dropShadow(painter, u, 1.5 * u, 0.16), bounds, [&](QPainter &p) {
        // The halo goes first so that the colour covers its middle, leaving a rim 0.75 × u wide.
        // Both are drawn in one call, under one shadow.
        if (halo)
            draw(p, haloColor(), sw, 1.5 * u);
        draw(p, color, sw, 0);
    });
}

void drawMinimalShape(const QPainterPath &path, const Mark &mark, QPainter &painter, double u)
{
    const double base = mark.isMinimal() ? mark.effectiveLineWidth() : mark.weight.strokeWidth();
    painter.save();
    // `fill` is a percentage: 25 gives 0.25, an unset one 0.1, and 0 skips the fill.
    const double opacity = mark.fill ? double(*mark.fill) / 100 : 0.1;
    if (opacity > 0) {
        const quint32 fillRgb = mark.fillHex ? *mark.fillHex : mark.rgb();
        painter.setPen(Qt::NoPen);
        painter.setBrush(cgColor(fillRgb, opacity));
        // Set on a copy, so the outline below is drawn from the caller's path as given.
        QPainterPath filled = path;
        filled.setFillRule(Qt::WindingFill);
        painter.drawPath(filled);
    }
    const double w = base * u;
    if (usableWidth(w)) {
        // Without a pattern: the butt caps and mitre joins lines get by default elsewhere.
        QPen pen(cgColor(mark.rgb(), 1), w, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        if (const std::optional<StrokeDash> dash = strokeDash(mark, w, u))
            setDash(pen, *dash);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
    painter.restore();
}

void drawStroke(const MarkPass &pass)
{
    std::optional<StrokeSpec> spec = strokeSpec(pass.mark, pass.u);
    if (!spec)
        return;
    const QColor color = cgColor(pass.mark.rgb(), 1);
    if (spec->minimal) {
        strokeWithHeads(*spec, color, pass.painter);
        return;
    }
    if (!strokeEnds(*spec))
        return;  // nothing would be drawn: no layer either
    QRectF area = pass.mark.bounds().toQt();
    if (!spec->straight)
        area = area.united(QRectF(spec->control.toQt(), QSizeF(0, 0)));
    // Room around the points for pen, halo and heads: w = h = 4 with u = 1 gives 4 + 1.5 + 18 =
    // 23.5.
    const double reach = spec->w + 1.5 * pass.u + 4.5 * spec->h;
    area = area.adjusted(-reach, -reach, reach, reach);
    drawStandardStroke(
        pass.mark, pass.painter,
        [&spec](QPainter &p, const QColor &c, double width, double extra) {
            // A copy, as the halo and colour passes may both come through here. h is kept and e
            // does not enter the shortening, so both passes place shaft and heads alike.
            StrokeSpec s = *spec;
            s.w = width;
            s.e = extra;
            s.dash.reset();  // the standard look is always solid
            strokeWithHeads(s, c, p);
        },
        pass.u, area, pass.status);
}

} // namespace AnnotationRenderer
