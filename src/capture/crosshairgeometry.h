#pragma once

#include "model/crosshairstylekind.h"
#include "model/geometry.h"

#include <QList>

#include <optional>

struct FrozenScreen;

// The crosshair's arms and the selection outline of each crosshair style, as
// filled rectangles in points (y down). Drawing and colours are the panels'.
namespace CrosshairGeometry {

struct Arms
{
    int rawValue = 0;

    static const Arms left;
    static const Arms right;
    static const Arms up;
    static const Arms down;
    static const Arms all;

    friend bool operator==(const Arms &, const Arms &) = default;
    friend constexpr Arms operator|(Arms a, Arms b) { return {a.rawValue | b.rawValue}; }
    [[nodiscard]] constexpr bool contains(Arms a) const { return (rawValue & a.rawValue) == a.rawValue; }
};

inline constexpr Arms Arms::left{1};
inline constexpr Arms Arms::right{2};
inline constexpr Arms Arms::up{4};
inline constexpr Arms Arms::down{8};
inline constexpr Arms Arms::all{15};

inline constexpr double armLength = 11;
inline constexpr double armGap = 6;
inline constexpr double markArm = 7;

struct ArmPaths
{
    Rect centre;
    QList<Rect> arms; // right, down, left, up (those asked for)

    friend bool operator==(const ArmPaths &, const ArmPaths &) = default;
};

struct Segments
{
    QList<Rect> lines; // the style's line colour, upper layer
    QList<Rect> underLines; // the style's second colour, beneath

    friend bool operator==(const Segments &, const Segments &) = default;
};

// The centre square (x, y, size, size) and the arms, each `armLength` long and
// `armGap` away from it.
[[nodiscard]] ArmPaths armPaths(Arms arms, double x, double y, double size);
// Arms pointing from one point onward past the other; both ways on a tie.
[[nodiscard]] Arms armsToward(Point from, Point to);
// The selection outline of a style. `pixel` is one device pixel in points,
// `unit` the handle style's inner band; `clip` (the panel's bounds) pulls the
// outline in where the selection reaches it so that it stays visible.
[[nodiscard]] Segments segments(CrosshairStyleKind style, std::optional<Point> pointer,
                                std::optional<Rect> clip, const Rect &selection, double pixel,
                                double unit);
// Leaves a gap of `gap` on each side of the pointer in the lines that pass
// within `nearDistance` of it (1.5 pixels with `useOnePointFivePixels`).
// Rectangles without area are dropped.
[[nodiscard]] QList<Rect> cutAtPointer(const QList<Rect> &rects, std::optional<Point> pointer,
                                       double nearDistance, bool useOnePointFivePixels, double gap,
                                       double pixel);
// Two bars `markArm` long each side of a thickness × thickness centre.
[[nodiscard]] std::array<Rect, 2> plusMark(double x, double y, double thickness);

} // namespace CrosshairGeometry

// Whether a dot over the frozen screen should be dark (over light pixels).
namespace ContrastDot {

struct Rgb
{
    double red = 0;
    double green = 0;
    double blue = 0;

    friend bool operator==(const Rgb &, const Rgb &) = default;
};

// sRGB channels 0…1; light when the relative luminance is at least 0.1842.
[[nodiscard]] bool isLight(double red, double green, double blue);
// One pixel of the still (column and row in pixels), as sRGB with its alpha
// premultiplied; none outside the image.
[[nodiscard]] std::optional<Rgb> sample(const FrozenScreen &screen, int column, int row);

} // namespace ContrastDot
