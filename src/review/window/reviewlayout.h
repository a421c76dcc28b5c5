#pragma once

#include "model/geometry.h"
#include "model/settingsenums.h"
#include "review/editor/traylink.h"

// Where the review window and its content go: pure rules, tested as tables.
namespace ReviewLayout {

// The window's frame on the tray's display (y down): the display's x and
// width, from the top of its visible frame down to the display's bottom, so
// that it covers a bottom panel too.
[[nodiscard]] Rect reviewFrame(const TrayScreen &screen);

// Room kept free for the tray on its side: the card's extent plus 24, or 312
// while the tray's layout lies along the top or bottom edge.
[[nodiscard]] double trayInset(bool layoutEdgeIsHorizontal, double cardExtent);

// The content area inside a window of `window` size (window coordinates):
// the window less the tray inset on the tray side (left when the tray is
// held left, else right).
[[nodiscard]] Rect contentArea(Size window, TrayEdge holdEdge, bool layoutEdgeIsHorizontal, double cardExtent);

} // namespace ReviewLayout
