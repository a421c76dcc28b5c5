/*
 * Steps a zoom factor along one fixed ascending list, which `in` searches from the low end and
 * `out` from the high end, and words a factor as a whole percentage.
 */
#include "review/editor/reviewzoom.h"

#include <algorithm>
#include <cmath>

namespace ReviewZoom {

const QList<double> &stops()
{
    static const QList<double> all{0.1, 0.25, 0.33, 0.5, 0.67, 0.75, 1, 1.5, 2, 3, 4, 6, 8};
    return all;
}

double in(double current)
{
    // The 0.001 margin keeps a factor standing on a stop from finding itself: 0.67 goes on to
    // 0.75.
    const auto it = std::find_if(stops().cbegin(), stops().cend(), [&](double s) { return s > current + 0.001; });
    return std::clamp(it == stops().cend() ? 8.0 : *it, minimum, maximum);
}

double out(double current)
{
    const auto it = std::find_if(stops().crbegin(), stops().crend(), [&](double s) { return s < current - 0.001; });
    return std::clamp(it == stops().crend() ? 0.1 : *it, minimum, maximum);
}

QString label(const std::optional<double> &zoom, double fitZoom)
{
    const long long percent = std::llround(zoom.value_or(fitZoom) * 100);
    const QString n = QString::number(percent) + QStringLiteral(" %");
    return zoom ? n : QStringLiteral("Fit (") + n + u')';
}

} // namespace ReviewZoom
