/*
 * Turns drags, pointer positions and screen sizes into placement decisions for the tray, by plain
 * arithmetic on the arguments and the object's own fields. A resize drag becomes either a size
 * within the limits or a minimise, with a separate figure for how far the card gives way. A
 * screen's usable area is cut into eight rectangles, and a point is matched to the nearest one.
 * Pointer moves into the strip at the top centre are sorted into opening at once, after a pause or
 * not at all.
 */
#include "model/traygeometry.h"

#include <algorithm>
#include <cmath>

// TrayResize -----------------------------------------------------------------

double TrayResize::clamp(double size) const { return std::min(max, std::max(min, size)); }

TrayResize::Outcome TrayResize::outcome(bool fromMinimised, bool readily, double start, double drag) const
{
    if (fromMinimised) {
        // With sideWidth (150 to 288, overshoot 40) a drag of 39 stays minimised, 40 restores 150
        // and 100 gives 210. Taking the overshoot off again makes the size begin at the minimum
        // instead of jumping past it.
        if (drag < overshoot)
            return Outcome::minimised();
        return Outcome::ofSize(clamp(min + drag - overshoot));
    }
    // The start is clamped before the drag is added, so a starting size outside the limits does
    // not use up part of the drag.
    const double proposed = clamp(start) + drag;
    // For sideWidth the limit is 110, or 126 when readily is set. A start of 200 dragged by -80
    // proposes 120: normally that goes back to 150, readily it minimises.
    const double limit = min - overshoot + (readily ? minimiseSlack : 0);
    if (proposed <= limit)
        return Outcome::minimised();
    return Outcome::ofSize(clamp(proposed));
}

TrayResize::RubberBand TrayResize::rubberBand(bool fromMinimised, double start, double drag) const
{
    // A minimised tray has no starting size, so proposed carries the bare drag here.
    if (fromMinimised)
        return {0, drag};
    const double proposed = clamp(start) + drag;
    // Proposing 120 against a minimum of 150 gives 30 / 3 = 10. The cap at overshoot holds the
    // shrink to a third of it, and above the minimum it is 0.
    const double shrink = std::max(0.0, std::min(overshoot, min - proposed)) / 3;
    return {shrink, proposed};
}

// DockTarget -----------------------------------------------------------------

namespace {
// Indexed by DockTarget::Value, so the order must follow that enumeration.
constexpr std::array<const char16_t *, 8> kDockNames{u"topLeft", u"topRight", u"bottomLeft",
                                                      u"bottomRight", u"left", u"right",
                                                      u"bottom", u"notch"};
constexpr double kZoneGap = 12; // between a corner zone and the zones beside it
constexpr double kNotchDepth = 40; // how far the notch zone reaches below the visible top
constexpr double kNotchMaxWidth = 200;
} // namespace

QString DockTarget::rawValue() const { return QString::fromUtf16(kDockNames[value]); }

std::optional<DockTarget> DockTarget::fromRawValue(QStringView raw)
{
    for (Value v : allCases) {
        if (raw == QStringView(kDockNames[v]))
            return DockTarget(v);
    }
    return std::nullopt;
}

DockTarget::Zones DockTarget::zones(const Rect &visibleFrame, double inset, std::optional<double> top)
{
    // Written for y growing downwards: "top" zones hug v's minY.
    const double x0 = visibleFrame.minX() + inset;
    const double y0 = visibleFrame.minY() + inset;
    const double w = visibleFrame.width() - 2 * inset;
    const double h = visibleFrame.height() - 2 * inset;
    const double x1 = x0 + w;
    const double y1 = y0 + h;
    const double midX = x0 + w / 2;

    // For a 1000 by 800 area after the inset, corners are 160 by 110, side zones 556 high, the
    // bottom zone 656 by 56 and the notch zone 200 wide. The 24 is twice kZoneGap.
    const double cw = std::min(0.16 * w, 160.0);
    const double ch = std::min(0.25 * (h - 24), 110.0);
    const double sh = std::max(0.0, h - 2 * (ch + kZoneGap));
    const double m = std::max(0.0, w - 2 * (cw + kZoneGap));
    const double bh = std::min(0.25 * h, 56.0);
    const double n = std::min(m, kNotchMaxWidth);
    // The notch zone reaches up to the screen's top edge, never below the visible top.
    const double t = std::min(top.value_or(y0), y0);

    Zones z;
    z[topLeft] = Rect(x0, y0, cw, ch);
    z[topRight] = Rect(x1 - cw, y0, cw, ch);
    z[bottomLeft] = Rect(x0, y1 - ch, cw, ch);
    z[bottomRight] = Rect(x1 - cw, y1 - ch, cw, ch);
    z[left] = Rect(x0, y0 + ch + kZoneGap, cw, sh);
    z[right] = Rect(x1 - cw, y0 + ch + kZoneGap, cw, sh);
    z[bottom] = Rect(midX - m / 2, y1 - bh, m, bh);
    // The height makes up for t, so the lower edge stays at y0 + kNotchDepth however far up the
    // zone reaches.
    z[notch] = Rect(midX - n / 2, t, n, y0 + kNotchDepth - t);
    return z;
}

DockTarget DockTarget::nearest(Point point, const Rect &visibleFrame, double inset,
                               std::optional<double> top)
{
    const Zones z = zones(visibleFrame, inset, top);
    auto distance = [point](const Rect &r) {
        // Zero while the point is within the rectangle's span on this axis, so a point inside a
        // zone has distance 0.
        const double dx = std::max({r.minX() - point.x, 0.0, point.x - r.maxX()});
        const double dy = std::max({r.minY() - point.y, 0.0, point.y - r.maxY()});
        return std::sqrt(dx * dx + dy * dy);
    };
    DockTarget best = topLeft;
    double bestDistance = distance(z[topLeft]);
    for (Value v : allCases) {
        const double d = distance(z[v]);
        // The strict comparison is what leaves a tie with the earlier target.
        if (d < bestDistance) {
            best = v;
            bestDistance = d;
        }
    }
    return best;
}

// NotchZone ------------------------------------------------------------------

NotchZone::NotchZone(std::optional<Size> notchSize, double screenWidth, double barHeight)
{
    const double c = screenWidth / 2;
    if (notchSize && notchSize->width > 0 && notchSize->height > 0) {
        rect = Rect(c - notchSize->width / 2, 0, notchSize->width, notchSize->height);
        barBottom = std::max(notchSize->height, barHeight);
        // A 6-point gap right of the notch, then half of the 6-point dot.
        dot = Point{c + notchSize->width / 2 + 6 + 3, barHeight / 2};
        hasNotch = true;
    } else {
        rect = Rect(c - fallbackWidth / 2, 0, fallbackWidth, barHeight);
        barBottom = barHeight;
        dot = Point{c, barHeight / 2};
        hasNotch = false;
    }
}

NotchZone::Entry NotchZone::entry(Point from, Point to) const
{
    // Only a move that crosses from outside to inside counts; moving about within the zone gives
    // none.
    if (!contains(to) || contains(from))
        return Entry::none;
    // Coming up from below the bar opens at once. Entering sideways along the bar, or from above,
    // has to wait for the pause.
    if (to.y < from.y && from.y >= barBottom)
        return Entry::open;
    return Entry::openAfterPause;
}
