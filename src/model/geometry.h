#pragma once

#include <cmath>
#include <limits>

class QPointF;
class QSizeF;
class QRectF;

// Plain geometry values for the model. Rectangles follow the rules the stored
// data was made with: a distinct null rectangle, unions that keep zero-size
// rectangles and intersections that are null when nothing overlaps. Qt's
// QRectF::united drops zero-size rectangles and gives wrong bounds for paths,
// steps and text, so these convert to Qt types only where drawing.

struct Point
{
    double x = 0;
    double y = 0;

    friend bool operator==(const Point &, const Point &) = default;
    friend Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
    friend Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
    friend Point operator*(Point a, double s) { return {a.x * s, a.y * s}; }
    friend Point operator*(double s, Point a) { return {a.x * s, a.y * s}; }
    friend Point operator/(Point a, double s) { return {a.x / s, a.y / s}; }
    Point &operator+=(Point o) { x += o.x; y += o.y; return *this; }
    Point &operator-=(Point o) { x -= o.x; y -= o.y; return *this; }

    [[nodiscard]] double length() const { return std::hypot(x, y); }
    [[nodiscard]] double distance(Point o) const { return std::hypot(x - o.x, y - o.y); }
    [[nodiscard]] bool isFinite() const { return std::isfinite(x) && std::isfinite(y); }
    [[nodiscard]] QPointF toQt() const;
    [[nodiscard]] static Point fromQt(const QPointF &p);
};

struct Size
{
    double width = 0;
    double height = 0;

    friend bool operator==(const Size &, const Size &) = default;
    [[nodiscard]] bool isFinite() const { return std::isfinite(width) && std::isfinite(height); }
    [[nodiscard]] QSizeF toQt() const;
    [[nodiscard]] static Size fromQt(const QSizeF &s);
};

struct Rect
{
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point o, Size s) : origin(o), size(s) {}
    constexpr Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}

    friend bool operator==(const Rect &, const Rect &) = default;

    // The null rectangle: the result of intersecting rectangles that do not meet.
    [[nodiscard]] static Rect null();
    [[nodiscard]] bool isNull() const;
    // Null, or zero (or negative) width or height.
    [[nodiscard]] bool isEmpty() const;
    [[nodiscard]] bool isFinite() const { return origin.isFinite() && size.isFinite(); }

    [[nodiscard]] double minX() const;
    [[nodiscard]] double maxX() const;
    [[nodiscard]] double minY() const;
    [[nodiscard]] double maxY() const;
    [[nodiscard]] double midX() const { return (minX() + maxX()) / 2; }
    [[nodiscard]] double midY() const { return (minY() + maxY()) / 2; }
    [[nodiscard]] double width() const { return std::abs(size.width); }
    [[nodiscard]] double height() const { return std::abs(size.height); }
    [[nodiscard]] Point center() const { return {midX(), midY()}; }

    // Positive width and height, same area.
    [[nodiscard]] Rect standardized() const;
    // The smallest rectangle with whole-number edges that holds this one.
    [[nodiscard]] Rect integral() const;
    // The smallest rectangle holding both; a null side gives the other.
    [[nodiscard]] Rect united(const Rect &other) const;
    // The common part; null when they do not meet (touching edges meet).
    [[nodiscard]] Rect intersected(const Rect &other) const;
    [[nodiscard]] bool intersects(const Rect &other) const;
    // Half-open: the left and top edges belong to the rectangle, the right and bottom do not.
    [[nodiscard]] bool contains(Point p) const;
    [[nodiscard]] bool contains(const Rect &other) const;
    // Shrinks by dx and dy on each side; null when that leaves a negative size.
    [[nodiscard]] Rect insetBy(double dx, double dy) const;
    [[nodiscard]] Rect offsetBy(double dx, double dy) const;

    [[nodiscard]] QRectF toQt() const;
    [[nodiscard]] static Rect fromQt(const QRectF &r);
};

// Rounds to the nearest integer with halves away from zero.
[[nodiscard]] inline double roundHalfAway(double v) { return std::round(v); }
