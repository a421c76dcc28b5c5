/*
 * Samples the centre of each grid cell, credits the point to the first listed window containing
 * it, and adds up points per application name, so several windows of one application count
 * together.
 */
#include "model/windowinfo.h"

#include <QHash>

namespace SourceAppResolver {

std::optional<QString> resolve(const QList<WindowInfo> &windows, int grid, const Rect &rect)
{
    const double width = rect.size.width, height = rect.size.height;
    // Written as negations so that a NaN size is turned away too.
    if (!(width > 0) || !(height > 0) || grid <= 0)
        return std::nullopt;
    QHash<QString, qint64> tally;
    const double minX = rect.minX(), minY = rect.minY();
    for (int r = 0; r < grid; ++r) {
        for (int c = 0; c < grid; ++c) {
            const Point p{minX + (c + 0.5) * width / grid, minY + height * (r + 0.5) / grid};
            for (const WindowInfo &w : windows) {
                if (w.frame.contains(p)) { // the front window takes the point
                    ++tally[w.appName];
                    break;
                }
            }
        }
    }
    const QString *best = nullptr;
    qint64 bestVotes = 0;
    for (auto it = tally.cbegin(); it != tally.cend(); ++it) {
        if (!best || it.value() > bestVotes) {
            best = &it.key();
            bestVotes = it.value();
        }
    }
    if (!best)
        return std::nullopt;
    // Points no window covers still count in the divisor: a grid of 24 has 576 points, so 461 are
    // needed.
    const double share = double(bestVotes) / (double(grid) * double(grid));
    if (share < minimumShare)
        return std::nullopt;
    return *best;
}

} // namespace SourceAppResolver
