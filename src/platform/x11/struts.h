#pragma once

// Internal to the X11 backend: the room docks and panels keep at the
// screen's edges, for window managers that publish no work area (i3).

#include <QList>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <optional>

namespace x11 {

// What a dock keeps at the root window's edges, in device pixels: each
// edge's depth and the span along it (first and last pixel).
struct Strut
{
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    std::uint32_t top = 0;
    std::uint32_t bottom = 0;
    std::uint32_t leftStartY = 0;
    std::uint32_t leftEndY = 0;
    std::uint32_t rightStartY = 0;
    std::uint32_t rightEndY = 0;
    std::uint32_t topStartX = 0;
    std::uint32_t topEndX = 0;
    std::uint32_t bottomStartX = 0;
    std::uint32_t bottomEndX = 0;

    friend bool operator==(const Strut &, const Strut &) = default;
};

// From a window's _NET_WM_STRUT_PARTIAL (12 values), else its _NET_WM_STRUT
// (4 values, each along the whole edge of a root of `root` size); none when
// neither holds that many values.
[[nodiscard]] std::optional<Strut> strutFrom(const QList<std::uint32_t> &partial, const QList<std::uint32_t> &plain,
                                             QSize root);

// The part of `monitor` (device pixels, on a root of `root` size) that the
// struts leave free: a strut takes its rows or columns off each monitor its
// reserved stretch of the edge overlaps. The whole monitor when they would
// leave nothing (no dock keeps a whole monitor).
[[nodiscard]] QRect freeAreaBeside(const QRect &monitor, QSize root, const QList<Strut> &struts);

} // namespace x11
