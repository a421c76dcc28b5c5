/*
 * Does rectangle arithmetic in doubles, where a size may be negative and a null rectangle is a
 * separate value marked by an infinite origin. The edge getters sort the two ends of each axis,
 * and the set operations work on those sorted edges. Operations test for null before doing
 * arithmetic, because infinities would otherwise spread into the result.
 */
#include "model/geometry.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <algorithm>

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
}

QPointF Point::toQt() const { return {x, y}; }
Point Point::fromQt(const QPointF &p) { return {p.x(), p.y()}; }
QSizeF Size::toQt() const { return {width, height}; }
Size Size::fromQt(const QSizeF &s) { return {s.width(), s.height()}; }

Rect Rect::null() { return Rect(kInf, kInf, 0, 0); }

// Either coordinate being infinite, with either sign, is enough.
bool Rect::isNull() const { return std::isinf(origin.x) || std::isinf(origin.y); }

bool Rect::isEmpty() const { return isNull() || size.width == 0 || size.height == 0; }

// With origin x 30 and width -10 the ends are 30 and 20, so minX is 20 and maxX is 30.
double Rect::minX() const { return std::min(origin.x, origin.x + size.width); }
double Rect::maxX() const { return std::max(origin.x, origin.x + size.width); }
double Rect::minY() const { return std::min(origin.y, origin.y + size.height); }
double Rect::maxY() const { return std::max(origin.y, origin.y + size.height); }

Rect Rect::standardized() const
{
    if (isNull())
        return *this;
    return Rect(minX(), minY(), width(), height());
}

Rect Rect::integral() const
{
    // Without this return, infinity minus infinity would make the size NaN.
    if (isNull())
        return *this;
    // Rounds edges, not the size: x 1.2 with width 2.5 spans 1.2 to 3.7 and becomes 1 to 4, width
    // 3.
    const double x0 = std::floor(minX());
    const double y0 = std::floor(minY());
    return Rect(x0, y0, std::ceil(maxX()) - x0, std::ceil(maxY()) - y0);
}

Rect Rect::united(const Rect &other) const
{
    if (isNull())
        return other.standardized();
    if (other.isNull())
        return standardized();
    const double x0 = std::min(minX(), other.minX());
    const double y0 = std::min(minY(), other.minY());
    return Rect(x0, y0, std::max(maxX(), other.maxX()) - x0, std::max(maxY(), other.maxY()) - y0);
}

Rect Rect::intersected(const Rect &other) const
{
    if (isNull() || other.isNull())
        return null();
    const double x0 = std::max(minX(), other.minX());
    const double y0 = std::max(minY(), other.minY());
    const double x1 = std::min(maxX(), other.maxX());
    const double y1 = std::min(maxY(), other.maxY());
    // Strict comparisons let touching edges through: 0 to 10 and 10 to 20 give x 10 with width 0,
    // not null.
    if (x1 < x0 || y1 < y0)
        return null();
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

bool Rect::intersects(const Rect &other) const
{
    const Rect r = intersected(other);
    // Needs a shared area, so rectangles that only touch do not count here.
    return !r.isNull() && !r.isEmpty();
}

bool Rect::contains(Point p) const
{
    if (isNull())
        return false;
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

bool Rect::contains(const Rect &other) const
{
    if (isNull() || other.isNull())
        return false;
    // Edges are inclusive, unlike for a point, so a rectangle contains itself.
    return other.minX() >= minX() && other.maxX() <= maxX() && other.minY() >= minY()
        && other.maxY() <= maxY();
}

Rect Rect::insetBy(double dx, double dy) const
{
    if (isNull())
        return *this;
    // Sorted first because taking 2 * dx from a negative width would enlarge the rectangle. Width
    // 10 inset by 5 leaves a valid zero width; inset by 6 gives -2 and so null.
    const Rect s = standardized();
    const Rect r(s.origin.x + dx, s.origin.y + dy, s.size.width - 2 * dx, s.size.height - 2 * dy);
    if (r.size.width < 0 || r.size.height < 0)
        return null();
    return r;
}

Rect Rect::offsetBy(double dx, double dy) const
{
    if (isNull())
        return *this;
    // Keeps the sign of the size; nothing is standardized.
    return Rect(origin.x + dx, origin.y + dy, size.width, size.height);
}

QRectF Rect::toQt() const
{
    const Rect s = standardized();
    return {s.origin.x, s.origin.y, s.size.width, s.size.height};
}

Rect Rect::fromQt(const QRectF &r) { return Rect(r.x(), r.y(), r.width(), r.height()); }
