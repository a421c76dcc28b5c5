/*
 * Converts points and rectangles between the X server's device pixels and Qt's logical
 * coordinates. Each conversion first picks one display, through atDevice or atLogical, then scales
 * the offset from that display's top-left corner, which is the same in both spaces. Both lookups
 * share one search and differ only in the frame they measure against.
 */
#include "platform/x11/devicespace.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace x11 {

namespace {

// How far a point lies outside a rectangle; 0 inside it.
double distanceTo(const Rect &r, Point p)
{
    const double dx = std::max({r.minX() - p.x, 0.0, p.x - r.maxX()});
    const double dy = std::max({r.minY() - p.y, 0.0, p.y - r.maxY()});
    return std::hypot(dx, dy);
}

// The first display in list order that holds the point wins, so overlapping displays go to the
// earlier one; so does a tie in distance. An empty list gives -1.
template<typename FrameOf>
qsizetype holdingOrNearest(const QList<DevicePlace> &places, Point p, FrameOf frameOf)
{
    qsizetype best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (qsizetype i = 0; i < places.size(); ++i) {
        const Rect frame = frameOf(places[i]);
        if (frame.contains(p))
            return i;
        const double d = distanceTo(frame, p);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

Rect devicePixelsOf(const DevicePlace &place)
{
    return Rect::fromQt(QRectF(place.pixels));
}

// Keeps the divisions below defined: zero, negative, NaN and infinite scales count as 1.
double validScale(double scale)
{
    return scale > 0 && std::isfinite(scale) ? scale : 1;
}

} // namespace

// Pixels 3840x2160 at (1920, 0) with scale 2 give a 1920x1080 frame still at (1920, 0).
Rect DeviceSpace::frameOf(const DevicePlace &place)
{
    const double s = validScale(place.scale);
    return Rect(place.pixels.x(), place.pixels.y(), place.pixels.width() / s, place.pixels.height() / s);
}

qsizetype DeviceSpace::atDevice(QPointF device) const
{
    return holdingOrNearest(m_places, Point::fromQt(device), devicePixelsOf);
}

qsizetype DeviceSpace::atLogical(Point logical) const
{
    return holdingOrNearest(m_places, logical, &DeviceSpace::frameOf);
}

// On that same display device point (2920, 500) is offset (1000, 500), halved to (500, 250), so
// logical (2420, 250).
Point DeviceSpace::toLogical(QPointF device) const
{
    const qsizetype i = atDevice(device);
    if (i < 0)
        return Point::fromQt(device);
    const QPointF origin = m_places[i].pixels.topLeft();
    return Point::fromQt((device - origin) / validScale(m_places[i].scale) + origin);
}

QPointF DeviceSpace::toDevice(Point logical) const
{
    const qsizetype i = atLogical(logical);
    if (i < 0)
        return logical.toQt();
    const QPointF origin = m_places[i].pixels.topLeft();
    return (logical.toQt() - origin) * validScale(m_places[i].scale) + origin;
}

// The display under the centre sets the scale for the whole rectangle, even where it reaches onto
// another display.
Rect DeviceSpace::toLogical(const QRectF &device) const
{
    const qsizetype i = atDevice(device.center());
    if (i < 0)
        return Rect::fromQt(device);
    const QPointF origin = m_places[i].pixels.topLeft();
    const double s = validScale(m_places[i].scale);
    return Rect::fromQt(QRectF((device.topLeft() - origin) / s + origin, device.size() / s));
}

QRectF DeviceSpace::toDevice(const Rect &logical) const
{
    const qsizetype i = atLogical(logical.center());
    if (i < 0)
        return logical.toQt();
    const QPointF origin = m_places[i].pixels.topLeft();
    const double s = validScale(m_places[i].scale);
    return QRectF((logical.origin.toQt() - origin) * s + origin, logical.size.toQt() * s);
}

std::optional<DevicePlace> DeviceSpace::placeOf(const Rect &logical) const
{
    const qsizetype i = atLogical(logical.center());
    return i < 0 ? std::nullopt : std::optional(m_places[i]);
}

// Without displays the scale is 1, in step with the conversions, which then change nothing.
double DeviceSpace::scaleOf(const QRectF &device) const
{
    const qsizetype i = atDevice(device.center());
    return i < 0 ? 1 : validScale(m_places[i].scale);
}

double DeviceSpace::scaleOf(const Rect &logical) const
{
    const qsizetype i = atLogical(logical.center());
    return i < 0 ? 1 : validScale(m_places[i].scale);
}

} // namespace x11
