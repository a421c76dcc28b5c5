/*
 * Places the image in the viewport and derives the conversions between view points and canvas
 * pixels from that placement. The view scale and the viewport give imageRect, which toCanvas and
 * toView then use. Zooming and panning change nothing in place: they try the new state on a copy
 * and return it through synced(), for the caller to store.
 */
#include "review/canvas/canvasgeometry.h"

#include <algorithm>
#include <cmath>

namespace {

// One axis of the image rectangle: where an image of `length` view points
// starts in a viewport from `lo` to `hi`, centred or showing `centre` (in view
// points from the image's start) at the viewport's middle.
double placeAxis(double lo, double hi, double length, double centre, bool centred)
{
    const double start = (lo + hi) / 2 - centre;
    // An image that fits stays wholly inside the viewport, while a longer one may leave no gap at
    // either end. From 0 to 1000 with length 1200 and centre 100, the start of 400 is pulled back
    // to 0.
    if (length <= hi - lo) {
        if (centred)
            return (lo + hi) / 2 - length / 2;
        return std::min(std::max(start, lo), hi - length);
    }
    return std::min(std::max(start, hi - length), lo);
}

} // namespace

Rect CanvasGeometry::viewportRect() const
{
    const double x = holdEdge == TrayEdge::left ? 0 : kToolColumn;
    const Rect candidate(x, kTopMargin, bounds.width - kToolColumn, bounds.height - kTopMargin - kBottomMargin);
    // A 340 point wide view would leave just 40 beside the tool column, so the image gets the
    // whole bounds instead.
    if (candidate.size.width > 40 && candidate.size.height > 40)
        return candidate;
    return Rect(0, 0, bounds.width, bounds.height);
}

double CanvasGeometry::fitZoom(Size imagePixels) const
{
    const Rect v = viewportRect();
    if (!(v.size.width > 0) || !(v.size.height > 0))
        return 1;
    const double s = captureScale;
    // At capture scale 2, 2400 pixels are 1200 points, so a viewport 900 wide gives 0.75 if the
    // height allows it.
    return std::min({v.size.width / (imagePixels.width / s), v.size.height / (imagePixels.height / s), 1.0});
}

double CanvasGeometry::viewScale() const
{
    if (!image)
        return 1;
    const double z = zoom ? *zoom : fitZoom(*image);
    return z / captureScale;
}

Rect CanvasGeometry::imageRect() const
{
    if (!image)
        return Rect(0, 0, 0, 0);
    const double k = viewScale();
    const double w = image->width * k;
    const double h = image->height * k;
    const bool centred = !(zoom && viewCentre);
    const Point c = centred ? Point{image->width / 2, image->height / 2} : *viewCentre;
    const Rect v = viewportRect();
    return Rect(placeAxis(v.minX(), v.maxX(), w, c.x * k, centred),
                placeAxis(v.minY(), v.maxY(), h, c.y * k, centred), w, h);
}

Point CanvasGeometry::toCanvas(Point view) const
{
    return (view - imageRect().origin) / viewScale();
}

Point CanvasGeometry::toView(Point canvas) const
{
    return imageRect().origin + canvas * viewScale();
}

std::optional<CanvasGeometry::View> CanvasGeometry::zoomedAt(double newZoom, Point anchor) const
{
    if (!image)
        return std::nullopt;
    const Point p = toCanvas(anchor);
    CanvasGeometry next = *this;
    next.zoom = std::min(std::max(newZoom, kMinZoom), kMaxZoom);
    const double k = next.viewScale();
    const Rect v = viewportRect();
    // Solves for the centre that leaves p under the anchor at the new scale; near the image's
    // edges the clamping takes precedence.
    const Point centre = p - (anchor - v.center()) / k;
    next.viewCentre = Point{std::clamp(centre.x, 0.0, image->width), std::clamp(centre.y, 0.0, image->height)};
    return next.synced();
}

CanvasGeometry::View CanvasGeometry::synced() const
{
    if (!zoom)
        return {zoom, viewCentre};
    // Storing the centre really shown keeps a pan past the edge from piling up, so a pan back
    // moves the image at once.
    return {zoom, (viewportRect().center() - imageRect().origin) / viewScale()};
}

std::optional<CanvasGeometry::View> CanvasGeometry::panned(Point delta) const
{
    if (!zoom || !image)
        return std::nullopt;
    const Point c = viewCentre.value_or(Point{image->width / 2, image->height / 2});
    CanvasGeometry next = *this;
    next.viewCentre = c - delta / viewScale();
    return next.synced();
}
