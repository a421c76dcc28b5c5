/*
 * Turns the session's state into the things one panel paints, in two steps. makeArea moves the
 * selection from global points into the panel's own and decides which extras apply: handles,
 * hatching, seams. shapes then turns that area, or a window or screen highlight, into paths, lines
 * and colours. Neither step keeps state, so the result depends on the arguments alone.
 */
#include "capture/overlayhighlight.h"

#include "capture/crosshairgeometry.h"
#include "capture/overlaysession.h"
#include "capture/stitch.h"

#include <cmath>

namespace OverlayHighlight {

// The first display in list order that contains the point wins; an empty list gives none.
std::optional<DisplayInfo> displayNear(const QList<DisplayInfo> &displays, Point p)
{
    for (const DisplayInfo &d : displays)
        if (d.frame.contains(p))
            return d;
    std::optional<DisplayInfo> best;
    double bestDistance = 0;
    for (const DisplayInfo &d : displays) {
        // Each axis counts only the gap outside the frame: for a frame from 0 to 100, x = 130
        // gives max(-130, 30, 0) = 30, and x = 50 gives 0.
        const double dx = std::max({d.frame.minX() - p.x, p.x - d.frame.maxX(), 0.0});
        const double dy = std::max({d.frame.minY() - p.y, p.y - d.frame.maxY(), 0.0});
        const double distance = std::hypot(dx, dy);
        // The strict comparison keeps the earlier display when two are equally near.
        if (!best || distance < bestDistance) {
            best = d;
            bestDistance = distance;
        }
    }
    return best;
}

namespace {


QPainterPath roundedRect(const Rect &r, double radius)
{
    QPainterPath p;
    p.addRoundedRect(r.toQt(), radius, radius);
    return p;
}

} // namespace

Area makeArea(const OverlaySession &s, const Rect &t, std::uint32_t panelDisplay)
{
    Area a;
    if (!s.selection)
        return a;
    const Rect sel = *s.selection;
    // Not clipped to the panel: with the panel at x = 1000, a selection from 900 to 1200 becomes
    // -100 to 200.
    a.selection = sel.offsetBy(-t.minX(), -t.minY());
    a.style = s.options.crosshair;
    a.handles = s.isAdjustingArea();
    if (a.handles)
        a.corner = s.adjustCorner;
    if (s.anchor && !s.adjustEdges) {
        const Point p = s.pointer;
        const std::optional<DisplayInfo> d = displayNear(s.displays, p);
        const double scale = d ? d->scale : 2.0;
        // Rounds down to a device pixel of the display under the pointer, in global points before
        // the shift: at scale 2, 10.7 becomes 21 / 2 = 10.5.
        const Point snapped{std::floor(p.x * scale) / scale, std::floor(p.y * scale) / scale};
        a.pointer = snapped - t.origin;
    }
    const Rect inside = sel.intersected(t);
    const StitchPlan plan = StitchPlan::make(sel, s.displays);
    const std::optional<DisplayInfo> own = s.displayInfo(panelDisplay);
    const double d = own ? own->scale : 2.0;
    // Hatched only where the plan's scale exceeds this display's own, such as 2 against 1; a
    // display already at the plan's scale gets none.
    if (plan.scale > d && !inside.isNull() && inside.width() > 0)
        a.hatch = inside.offsetBy(-t.minX(), -t.minY());
    // A seam goes on each panel edge the selection crosses, as long as the visible part. Its zero
    // width or height tells shapes which way it runs.
    if (!inside.isNull() && inside.width() > 0 && inside.height() > 0 && plan.spansDisplays()) {
        const Rect l = inside.offsetBy(-t.minX(), -t.minY());
        if (sel.minX() < t.minX())
            a.seams.append(Rect(0, l.minY(), 0, l.height()));
        if (sel.maxX() > t.maxX())
            a.seams.append(Rect(t.width(), l.minY(), 0, l.height()));
        if (sel.minY() < t.minY())
            a.seams.append(Rect(l.minX(), 0, l.width(), 0));
        if (sel.maxY() > t.maxY())
            a.seams.append(Rect(l.minX(), t.height(), l.width(), 0));
    }
    return a;
}

OutlineColors outlineColors(CrosshairStyleKind style)
{
    auto c = [](int r, int g, int b, double alpha) {
        QColor color(r, g, b);
        color.setAlphaF(float(alpha));
        return color;
    };
    switch (style) {
    case CrosshairStyleKind::white:
        return {c(255, 255, 255, 0.95), c(0, 0, 0, 0.55)};
    case CrosshairStyleKind::grey:
        return {c(0, 0, 0, 0.5), c(255, 255, 255, 0.35)};
    case CrosshairStyleKind::handle:
        return {c(255, 255, 255, 1), c(0, 0, 0, 0.45)};
    case CrosshairStyleKind::cross:
        return {c(28, 28, 30, 0.95), c(255, 255, 255, 0.9)};
    }
    return {c(255, 255, 255, 0.95), c(0, 0, 0, 0.55)};
}

Shapes shapes(const Highlight &h, const Rect &b, double scale)
{
    Shapes out;
    QPainterPath dim;
    // With odd-even filling, a shape added inside the panel's rectangle is covered twice and so
    // becomes a hole in the dimming.
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(b.toQt());
    out.dim = dim;
    out.outline = outlineColors(CrosshairStyleKind::white);
    const double pixel = 1.0 / (scale > 0 ? scale : 1.0);
    out.seamWidth = pixel;

    if (const auto *w = std::get_if<Window>(&h)) {
        if (w->frame) {
            out.dim->addPath(roundedRect(*w->frame, windowCornerRadius));
            // A stroke is centred on its path, so growing by half its width (1.5) puts the ring's
            // inner side on the window's frame.
            const double grow = windowRingWidth / 2;
            out.ring = roundedRect(w->frame->insetBy(-grow, -grow), windowCornerRadius + grow);
            out.ringWidth = windowRingWidth;
        }
        return out;
    }
    if (const auto *sc = std::get_if<Screen>(&h)) {
        out.dim.reset();
        if (sc->highlighted) {
            QPainterPath ring;
            // Inset by half the stroke, 2 points, so that the whole ring lies within the panel.
            ring.addRect(b.insetBy(screenRingWidth / 2, screenRingWidth / 2).toQt());
            out.ring = ring;
            out.ringWidth = screenRingWidth;
        }
        return out;
    }
    const Area &a = std::get<Area>(h);
    // Without a usable selection the panel stays fully dimmed, with no hole.
    if (!a.selection || a.selection->width() <= 0 || a.selection->height() <= 0
        || a.selection->size.width <= 0 || a.selection->size.height <= 0)
        return out;
    const Rect sel = *a.selection;
    out.dim->addRect(sel.toQt());

    out.outline = outlineColors(a.style);
    const CrosshairGeometry::Segments seg = CrosshairGeometry::segments(
        a.style, a.pointer, Rect(0, 0, b.width(), b.height()), sel, pixel, 1);
    out.outlineLines = seg.lines;
    out.outlineUnder = seg.underLines;

    if (a.hatch) {
        const Rect f = *a.hatch;
        out.hatchClip = f;
        // The spacing is measured across 45° lines, so along the horizontal it is √2 times larger,
        // about 9.9 points.
        const double step = hatchSpacing * std::sqrt(2.0);
        // Starting one height to the left lets the lines reach the top-left corner; they overshoot
        // the sides, hence hatchClip.
        const double hgt = f.height();
        // Rising to the right in y-down space: from the bottom-left up.
        for (double x = -hgt; x < f.width(); x += step)
            out.hatchLines.append(QLineF(f.minX() + x, f.maxY(), f.minX() + x + hgt, f.minY()));
    }

    // Half a device pixel inward keeps the seam's full width on the panel: at scale 2 the left one
    // lies at x = 0.25.
    const double q = pixel / 2;
    for (const Rect &r : a.seams) {
        if (r.size.width == 0) {
            const double x = r.minX() == 0 ? q : r.minX() - q;
            out.seams.append(QLineF(x, r.minY(), x, r.maxY()));
        } else {
            const double y = r.minY() == 0 ? q : r.minY() - q;
            out.seams.append(QLineF(r.minX(), y, r.maxX(), y));
        }
    }

    if (a.handles) {
        std::optional<Point> c;
        if (a.corner)
            c = cornerPoint(*a.corner, sel);
        const double half = SelectionEdges::handleSize / 2;
        for (const Point &p : SelectionEdges::handlePoints(sel)) {
            // The active corner gets the larger marker below instead. The match is exact, so
            // cornerPoint and handlePoints must yield identical coordinates.
            if (c && *c == p)
                continue;
            out.handles.addRoundedRect(QRectF(p.x - half + 0.5, p.y - half + 0.5, 7, 7), 1.5, 1.5);
        }
        if (c) {
            QPainterPath corner;
            corner.addRoundedRect(QRectF(c->x - 5, c->y - 5, 10, 10), 2, 2);
            out.corner = corner;
        }
    }
    return out;
}

} // namespace OverlayHighlight
