#pragma once

#include "model/geometry.h"
#include "model/traygeometry.h"
#include "platform/displays.h"
#include "tray/controller/traytypes.h"

// Where the tray's card and panel go: pure geometry in global coordinates,
// y down. The card keeps 12 points from the edges of the area it is placed
// in (the display's visible frame; the whole frame for the notch tray).
namespace TrayPlacement {

inline constexpr double margin = 12;
inline constexpr double miniThickness = 48;
inline constexpr double widestNotch = 720;

// Room around the card for its shadow (the tray material's: blur 50, 18
// down): 32 above, 50 at either side, 68 below.
struct Insets
{
    double top = 32, left = 50, bottom = 68, right = 50;
};
inline constexpr Insets shadowInsets{};

// The height of the desktop's top panel: how far the visible frame starts
// below the frame, else 24.
[[nodiscard]] double menuBarHeight(const PlatformDisplay &display);
// The display's notch zone (screen-local, y down).
[[nodiscard]] NotchZone notchZone(const PlatformDisplay &display);

// The full bottom strip's natural width for a strip h high; its current
// batch's column is at least `titleRow` wide (the title row laid out whole).
[[nodiscard]] double stripWidth(double h, int tiles, bool othersShown, bool selected, double titleRow = 0);

// The card's rectangle of size `card` in `area` for the layout.
[[nodiscard]] Rect cardFrame(const TrayLayout &layout, const Rect &area, Size card);
// The card grown by the shadow insets.
[[nodiscard]] Rect withShadow(const Rect &card);
// The panel's frame: the card with its shadow room, cut to the display's
// frame. What lies beyond the display would show nothing but still cost a
// window buffer's memory (at 5K a side card's window is 4.5 MB), so the
// window follows the card rather than holding the largest card of its edge.
[[nodiscard]] Rect panelFrame(const Rect &display, const Rect &cardWithShadow);

} // namespace TrayPlacement
