#pragma once

#include <QList>
#include <QString>

#include <optional>

// The review's zoom steps and label. A factor is view points per image point.
namespace ReviewZoom {

inline constexpr double minimum = 0.05;
inline constexpr double maximum = 16;

[[nodiscard]] const QList<double> &stops();
// The next stop above (below) the current factor; 8 (0.1) past the last one.
[[nodiscard]] double in(double current);
[[nodiscard]] double out(double current);
// "Fit (67 %)" while fitted, else "150 %".
[[nodiscard]] QString label(const std::optional<double> &zoom, double fitZoom);

} // namespace ReviewZoom
