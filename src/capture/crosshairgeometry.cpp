/*
 * Computes the rectangles of the crosshair, the selection outline and the plus mark, and judges
 * how light a pixel is; no state is kept between calls. segments() first insets the selection
 * where it meets the clip, then builds bands along its edges, and for all styles but cross passes
 * them through cutAtPointer() to open a gap around the pointer. In ContrastDot, sample() yields
 * channels in the 0 to 1 range that isLight() takes.
 */
#include "capture/crosshairgeometry.h"

#include "capture/frozenscreen.h"

#include <QColorSpace>
#include <QImage>

#include <algorithm>
#include <cmath>

namespace CrosshairGeometry {

// Rectangles grow right and down from their origin, so the left and up arms subtract their length
// as well as the gap. With x = 100 and s = 1, the right arm covers 107 to 118 and the left arm 83
// to 94, each 6 away from the centre.
ArmPaths armPaths(Arms arms, double x, double y, double s)
{
    ArmPaths out{Rect(x, y, s, s), {}};
    if (arms.contains(Arms::right))
        out.arms.append(Rect(x + s + armGap, y, armLength, s));
    if (arms.contains(Arms::down))
        out.arms.append(Rect(x, y + s + armGap, s, armLength));
    if (arms.contains(Arms::left))
        out.arms.append(Rect(x - armGap - armLength, y, armLength, s));
    if (arms.contains(Arms::up))
        out.arms.append(Rect(x, y - armGap - armLength, s, armLength));
    return out;
}

// The comparisons include equality, so a tie on an axis sets both of its arms. From (10, 10) to
// (20, 10) gives right, down and up; two equal points give all four.
Arms armsToward(Point from, Point to)
{
    Arms a;
    if (to.x >= from.x)
        a = a | Arms::right;
    if (to.x <= from.x)
        a = a | Arms::left;
    if (to.y >= from.y)
        a = a | Arms::down;
    if (to.y <= from.y)
        a = a | Arms::up;
    return a;
}

namespace {

// A band of thickness t just outside r; corners covered once.
QList<Rect> outerFrame(const Rect &r, double t)
{
    // The top band holds both upper corners and the side bands run t further down to hold the
    // lower ones. A 10 by 10 rectangle with t = 1 gives areas 12 + 11 + 11 + 10 = 44, which is 144
    // - 100, so nothing overlaps.
    return {Rect(r.minX() - t, r.minY() - t, r.width() + 2 * t, t),
            Rect(r.minX() - t, r.minY(), t, r.height() + t), Rect(r.maxX(), r.minY(), t, r.height() + t),
            Rect(r.minX(), r.maxY(), r.width(), t)};
}

// A band of thickness t just inside r; corners covered once.
QList<Rect> innerFrame(const Rect &r, double t)
{
    return {Rect(r.minX(), r.minY(), r.width(), t), Rect(r.minX(), r.minY() + t, t, r.height() - t),
            Rect(r.maxX() - t, r.minY() + t, t, r.height() - t),
            Rect(r.minX() + t, r.maxY() - t, r.width() - 2 * t, t)};
}

bool hasArea(const Rect &r)
{
    return r.size.width > 0 && r.size.height > 0;
}

} // namespace

Segments segments(CrosshairStyleKind style, std::optional<Point> pointer, std::optional<Rect> clip,
                  const Rect &selection, double p, double u)
{
    // How far the style's bands can reach outside the selection: p for the one-pixel outer frame,
    // 2p for a grey line plus its halo, 2u for the handle's outer band.
    double m = p;
    switch (style) {
    case CrosshairStyleKind::white:
    case CrosshairStyleKind::cross:
        m = p;
        break;
    case CrosshairStyleKind::grey:
        m = 2 * p;
        break;
    case CrosshairStyleKind::handle:
        m = 2 * u;
        break;
    }

    double x = selection.minX(), y = selection.minY(), w = selection.width(), h = selection.height();
    if (clip) {
        // Moving the left or top edge shrinks the size by the same amount, so the far edge stays
        // put for the tests below. With selection and clip both 0 to 100 and m = 1, the result is
        // 1 to 99, and an outer frame of 1 fills exactly 0 to 100.
        if (clip->minX() >= x) {
            x += m;
            w -= m;
        }
        if (clip->minY() >= y) {
            y += m;
            h -= m;
        }
        if (clip->maxX() <= x + w)
            w -= m;
        if (clip->maxY() <= y + h)
            h -= m;
        if (w <= 0 || h <= 0)
            return {};
    }
    const Rect r(x, y, w, h);

    switch (style) {
    case CrosshairStyleKind::white:
        // The inner line's gap is p wider than the outer one's: with p = 1 and the pointer at 50,
        // the outer line stops at 44 and the inner at 43.
        return {cutAtPointer(outerFrame(r, p), pointer, 1.5 * p, true, 6, p),
                cutAtPointer(innerFrame(r, p), pointer, 1.5 * p, true, 6 + p, p)};
    case CrosshairStyleKind::grey: {
        const QList<Rect> lines{Rect(r.minX(), r.minY(), r.width() + p, p),
                                Rect(r.minX(), r.minY() + p, p, r.height()),
                                Rect(r.maxX(), r.minY() + p, p, r.height()),
                                Rect(r.minX() + p, r.maxY(), r.width(), p)};
        QList<Rect> halo;
        // The halo is each line grown by p on all sides. Its gap is p smaller for the same reason,
        // so it also sticks out by p at the cut ends.
        for (const Rect &l : lines)
            halo.append(Rect(l.minX() - p, l.minY() - p, l.width() + 2 * p, l.height() + 2 * p));
        return {cutAtPointer(lines, pointer, 1.5 * p, true, 6, p),
                cutAtPointer(halo, pointer, 1.5 * p, true, 6 - p, p)};
    }
    case CrosshairStyleKind::handle: {
        // The outer band starts 2u outside the edge, so the reach must exceed that for a pointer
        // on the edge to cut it.
        const double near = std::max(2 * u, p) + p;
        return {cutAtPointer(outerFrame(r, 2 * u), pointer, near, false, 6 * u, p),
                cutAtPointer(innerFrame(r, u), pointer, near, false, 6 * u, p)};
    }
    // The pointer is not used here: the lines stay whole, and only rectangles without area are
    // dropped, as when the selection is thinner than two pixels.
    case CrosshairStyleKind::cross: {
        Segments s;
        for (const Rect &l : innerFrame(r, p))
            if (hasArea(l))
                s.lines.append(l);
        for (const Rect &l : outerFrame(r, p))
            if (hasArea(l))
                s.underLines.append(l);
        return s;
    }
    }
    return {};
}

QList<Rect> cutAtPointer(const QList<Rect> &rects, std::optional<Point> pointer, double near,
                         bool useOnePointFivePixels, double gap, double p)
{
    QList<Rect> out;
    // With the flag set, near is ignored.
    const double e = useOnePointFivePixels ? 1.5 * p : near;
    for (const Rect &r : rects) {
        if (!hasArea(r))
            continue;
        if (!pointer) {
            out.append(r);
            continue;
        }
        const double px = pointer->x, py = pointer->y;
        // The longer side decides the direction; a square counts as horizontal.
        if (r.size.height <= r.size.width) {
            // Only the distance across the line is tested. A pointer beyond either end is handled
            // by the clamping below, which leaves one full piece or trims one end.
            if (std::abs(r.minY() - py) <= e || std::abs(r.maxY() - (py + p)) <= e) {
                // For a line from 0 to 100 and a gap of 6, a pointer at 50 leaves 0 to 44 and 56
                // to 100; at 3 the first piece is dropped and 9 to 100 remains.
                const double end = std::min(px - gap, r.maxX());
                if (end - r.minX() > 0)
                    out.append(Rect(r.minX(), r.minY(), end - r.minX(), r.size.height));
                const double start = std::max(px + gap, r.minX());
                if (r.maxX() - start > 0)
                    out.append(Rect(start, r.minY(), r.maxX() - start, r.size.height));
            } else {
                out.append(r);
            }
        } else {
            if (std::abs(r.minX() - px) <= e || std::abs(r.maxX() - (px + p)) <= e) {
                const double end = std::min(py - gap, r.maxY());
                if (end - r.minY() > 0)
                    out.append(Rect(r.minX(), r.minY(), r.size.width, end - r.minY()));
                const double start = std::max(py + gap, r.minY());
                if (r.maxY() - start > 0)
                    out.append(Rect(r.minX(), start, r.size.width, r.maxY() - start));
            } else {
                out.append(r);
            }
        }
    }
    return out;
}

std::array<Rect, 2> plusMark(double x, double y, double t)
{
    // With t = 1 each bar is 15 long: 7, the centre, 7. Both bars cover the centre square.
    return {Rect(x - markArm, y, 2 * markArm + t, t), Rect(x, y - markArm, t, 2 * markArm + t)};
}

} // namespace CrosshairGeometry

namespace ContrastDot {

namespace {

// Undoes the sRGB transfer curve, because luminance weights apply to linear light.
double linear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

bool isLight(double red, double green, double blue)
{
    // The weights add up to 1, so white gives 1. A mid grey of 0.5 gives about 0.214 and counts as
    // light; pure blue gives 0.0722 and does not.
    const double luminance = 0.2126 * linear(red) + 0.7152 * linear(green) + 0.0722 * linear(blue);
    return luminance >= 0.1842;
}

std::optional<Rgb> sample(const FrozenScreen &screen, int column, int row)
{
    const QImage &img = screen.image;
    // Checked first because QImage::copy() fills areas outside the image with zeros instead of
    // failing. A null image has size 0, so it ends here too.
    if (column < 0 || row < 0 || column >= img.width() || row >= img.height())
        return std::nullopt;
    // Copying one pixel first keeps the conversions below from processing the whole image.
    QImage px = img.copy(column, row, 1, 1);
    if (px.isNull())
        return std::nullopt;
    const QColorSpace srgb(QColorSpace::SRgb);
    // An image without a colour space is taken as sRGB already.
    if (px.colorSpace().isValid() && px.colorSpace() != srgb)
        px.convertToColorSpace(srgb);
    px = px.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (px.isNull())
        return std::nullopt;
    // This format stores bytes in the order red, green, blue, alpha on every platform.
    const uchar *b = px.constBits();
    return Rgb{b[0] / 255.0, b[1] / 255.0, b[2] / 255.0};
}

} // namespace ContrastDot
