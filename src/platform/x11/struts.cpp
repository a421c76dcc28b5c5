/*
 * Turns the strut values docks set on their windows into Strut records, and cuts the strips they
 * reserve off a monitor's rectangle. strutFrom reads one window's values; freeAreaBeside takes a
 * list of such records and trims the monitor side by side. Both depend on their arguments alone
 * and count in root window pixels, last row and column included.
 */
#include "platform/x11/struts.h"

#include <algorithm>

namespace x11 {

std::optional<Strut> strutFrom(const QList<std::uint32_t> &partial, const QList<std::uint32_t> &plain, QSize root)
{
    if (partial.size() >= 12) {
        const auto v = [&](int i) { return partial[i]; };
        return Strut{v(0), v(1), v(2), v(3), v(4), v(5), v(6), v(7), v(8), v(9), v(10), v(11)};
    }
    if (plain.size() >= 4) {
        // Spans include their last pixel: a root 1920 wide ends at 1919. The max keeps an empty
        // root from wrapping to a huge unsigned value.
        const auto lastX = std::uint32_t(std::max(root.width() - 1, 0));
        const auto lastY = std::uint32_t(std::max(root.height() - 1, 0));
        return Strut{plain[0], plain[1], plain[2], plain[3], 0, lastY, 0, lastY, 0, lastX, 0, lastX};
    }
    return std::nullopt;
}

QRect freeAreaBeside(const QRect &monitor, QSize root, const QList<Strut> &struts)
{
    // With an empty root, size - 1 below would be negative and wrap to a huge bound.
    if (monitor.isEmpty() || root.isEmpty())
        return monitor;
    // Every value as any client may write it: bounded by the root first.
    const auto along = [](std::uint32_t v, int size) { return int(std::min<std::uint32_t>(v, std::uint32_t(size))); };
    const int w = root.width();
    const int h = root.height();
    int left = monitor.left();
    int top = monitor.top();
    int right = monitor.right();
    int bottom = monitor.bottom();
    for (const Strut &s : struts) {
        const auto span = [&](std::uint32_t from, std::uint32_t to, int size) {
            return std::pair<int, int>(along(from, size - 1), along(to, size - 1));
        };
        // Overlap is tested against the whole monitor, not what is left of it, and the deepest
        // strut wins, so the order of the struts does not matter.
        if (const int depth = along(s.top, h); depth > 0) {
            const auto [from, to] = span(s.topStartX, s.topEndX, w);
            if (QRect(QPoint(from, 0), QPoint(to, depth - 1)).intersects(monitor))
                top = std::max(top, depth);
        }
        // With h 1080 and depth 30 the strip is rows 1050 to 1079, and the last free row is 1049.
        if (const int depth = along(s.bottom, h); depth > 0) {
            const auto [from, to] = span(s.bottomStartX, s.bottomEndX, w);
            if (QRect(QPoint(from, h - depth), QPoint(to, h - 1)).intersects(monitor))
                bottom = std::min(bottom, h - depth - 1);
        }
        if (const int depth = along(s.left, w); depth > 0) {
            const auto [from, to] = span(s.leftStartY, s.leftEndY, h);
            if (QRect(QPoint(0, from), QPoint(depth - 1, to)).intersects(monitor))
                left = std::max(left, depth);
        }
        if (const int depth = along(s.right, w); depth > 0) {
            const auto [from, to] = span(s.rightStartY, s.rightEndY, h);
            if (QRect(QPoint(w - depth, from), QPoint(w - 1, to)).intersects(monitor))
                right = std::min(right, w - depth - 1);
        }
    }
    if (left > right || top > bottom)
        return monitor;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace x11
