/*
 * Snaps a rect to its neighbours and gives the guide lines to show for it. Each axis is searched
 * on its own for the smallest shift that brings an edge or centre onto one of another rect. Both
 * shifts are applied before guides are collected, so the guides describe the rect's final place.
 * The rect itself must not be among the others, as its distance of 0 to itself would hold it in
 * place.
 */
#include "model/markalignment.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace MarkAlignment {

namespace {

using Anchors = std::array<double, 3>;

Anchors xAnchors(const Rect &r) { return {r.minX(), r.midX(), r.maxX()}; }
Anchors yAnchors(const Rect &r) { return {r.minY(), r.midY(), r.maxY()}; }

// The nearest anchor-to-anchor distance within the threshold; of candidates
// equally near (within 0.0001) the first in search order wins.
std::optional<double> bestOffset(const Rect &rect, const QList<Rect> &others, double threshold,
                                 Anchors (*anchors)(const Rect &))
{
    // Empty means nothing was near enough, while 0 means already aligned, which still shows
    // guides.
    std::optional<double> best;
    const Anchors own = anchors(rect);
    for (const Rect &other : others) {
        const Anchors theirs = anchors(other);
        for (const double a : own) {
            for (const double b : theirs) {
                // Signed as the shift to add: with own anchors 10, 20, 30, theirs 33, 43, 53 and a
                // threshold of 5, only 30 to 33 fits, giving 3.
                const double d = b - a;
                // Written as a negation so that a NaN distance is skipped too.
                if (!(std::abs(d) <= threshold))
                    continue;
                if (!best || std::abs(d) < std::abs(*best) - 0.0001)
                    best = d;
            }
        }
    }
    return best;
}

void addGuides(QList<Guide> &guides, Guide::Axis axis, const Rect &moved, const QList<Rect> &others)
{
    const bool vertical = axis == Guide::Axis::vertical;
    const Anchors values = vertical ? xAnchors(moved) : yAnchors(moved);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double v = values[i];
        if (std::find(values.begin(), values.begin() + i, v) != values.begin() + i)
            continue; // already done: a zero-size side has one value
        double from = vertical ? moved.minY() : moved.minX();
        double to = vertical ? moved.maxY() : moved.maxX();
        bool matched = false;
        for (const Rect &other : others) {
            const Anchors theirs = vertical ? xAnchors(other) : yAnchors(other);
            // The half-unit tolerance absorbs rounding from the shift and lets other rects that
            // nearly line up share the guide.
            const bool lines = std::any_of(theirs.begin(), theirs.end(),
                                           [v](double a) { return std::abs(a - v) < 0.5; });
            if (!lines)
                continue;
            matched = true;
            // The guide grows to cover the moved rect and each rect that matches at this position.
            from = std::min(from, vertical ? other.minY() : other.minX());
            to = std::max(to, vertical ? other.maxY() : other.maxX());
        }
        if (matched)
            guides.append(Guide{axis, v, from, to});
    }
}

} // namespace

Result snap(const Rect &rect, const QList<Rect> &others, double threshold)
{
    const std::optional<double> dx = bestOffset(rect, others, threshold, xAnchors);
    const std::optional<double> dy = bestOffset(rect, others, threshold, yAnchors);
    const Point offset{dx.value_or(0), dy.value_or(0)};
    // Guides need both shifts applied, since a vertical guide's ends depend on the y position.
    const Rect moved = rect.offsetBy(offset.x, offset.y);

    Result result{offset, {}};
    if (dx)
        addGuides(result.guides, Guide::Axis::vertical, moved, others);
    if (dy)
        addGuides(result.guides, Guide::Axis::horizontal, moved, others);
    // Vertical guides come first, and within an axis they run by rising position.
    std::stable_sort(result.guides.begin(), result.guides.end(), [](const Guide &a, const Guide &b) {
        if (a.axis != b.axis)
            return a.axis == Guide::Axis::vertical;
        return a.position < b.position;
    });
    return result;
}

} // namespace MarkAlignment
