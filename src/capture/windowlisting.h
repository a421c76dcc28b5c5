#pragma once

#include "model/windowinfo.h"

#include <QList>
#include <QSet>

#include <cstdint>

class WindowList;
struct PlatformWindow;

// The windows on screen that the overlay offers to pick, front to back:
// ordinary windows (no docks, panels or desktop) that name their application,
// have a frame and are not fully transparent. This application's own windows
// are listed only when their numbers are in `kept`. Never fails: an
// unavailable list gives none.
[[nodiscard]] QList<WindowInfo> onScreenWindows(const WindowList &list, const QSet<std::uint32_t> &kept);
[[nodiscard]] QList<WindowInfo> onScreenWindows(const QList<PlatformWindow> &windows, const QSet<std::uint32_t> &kept);

// Where other programs' windows stand, front to back, by number and frame
// (no names): two equal lists mean a picture of the display taken at either
// time shows the same windows in the same places.
[[nodiscard]] QList<WindowInfo> otherWindowPlaces(const QList<PlatformWindow> &windows);
