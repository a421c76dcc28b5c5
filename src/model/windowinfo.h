#pragma once

#include "model/geometry.h"

#include <QList>
#include <QString>

#include <optional>

// One window on screen, as the overlay lists them when it begins. Never stored.
struct WindowInfo
{
    QString appName;
    Rect frame; // global coordinates: origin at the top left of the main display, y down
    quint32 id = 0; // the window number

    friend bool operator==(const WindowInfo &, const WindowInfo &) = default;
};

// Names the application a captured area shows by a vote over a grid of
// sample points: only one whose windows cover a clear majority wins.
namespace SourceAppResolver {

inline constexpr double minimumShare = 0.8;

// `windows` front to back; `rect` in the same coordinates as their frames.
// The capture result passes a grid of 24.
[[nodiscard]] std::optional<QString> resolve(const QList<WindowInfo> &windows, int grid,
                                             const Rect &rect);

} // namespace SourceAppResolver
