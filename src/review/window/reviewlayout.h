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

// What the window's controls are laid out from.
struct Inputs
{
    Size window;
    TrayEdge holdEdge = TrayEdge::right;
    bool layoutEdgeIsHorizontal = false;
    double cardExtent = 0;
    double barHeight = 0; // the tool bar's measured height, 0 until measured
    // Rows at the window's bottom that the desktop's panels cover (the
    // window covers a bottom panel): the controls stay above them.
    double coveredBelow = 0;
};

// Where the controls go, in window coordinates (y down). The tool column
// stands on the far side (away from the tray): the tool bar outermost, 16
// from the edge, the inspector between it and the canvas. The top row holds
// the navigation toward the tool column and the actions toward the tray;
// the toast is centred between the tray side and the tool column.
struct Controls
{
    static constexpr double edgeMargin = 16;
    static constexpr double columnTop = 64;
    static constexpr double columnSpacing = 12;
    static constexpr double barWidth = 48;
    static constexpr double inspectorWidth = 212;
    static constexpr double rowTop = 12;
    static constexpr double rowFarPadding = 76;
    // Between the navigation, the spacer and the actions.
    static constexpr double rowSpacing = 12;
    static constexpr double toastFarPadding = 288;
    static constexpr double toastTop = 64;
    static constexpr double inspectorHiddenOffset = 6;

    Rect content;
    // Centres the bar in the area's uncovered rows while it fits; 0 keeps it
    // 64 from the top. A bar that would then reach within 16 of the
    // uncovered rows' bottom goes up as far as needed, at most to the top
    // row's 12 (a negative value).
    double barTop = 0;
    Rect toolBar;
    // Its top left; its height is at most `inspectorMaxHeight`.
    Point inspectorOrigin;
    double inspectorMaxHeight = 0;
    // How far the hidden inspector moves toward the tool bar (x).
    double inspectorHiddenShift = 0;
    // The navigation's far-side end (its left edge with the tray on the
    // right, its right edge with the tray on the left), at `rowTop`.
    double navigationEdge = 0;
    bool navigationStartsAtEdge = true; // true: the edge is its left side
    // The actions' tray-side end (their right edge with the tray on the right).
    double actionsEdge = 0;
    bool actionsEndAtEdge = true; // true: the edge is their right side
    double toastCentreX = 0;
};

[[nodiscard]] Controls controls(const Inputs &in);

// The widest the navigation's surface may be: the top row from its edge to
// the actions' edge, less the actions' surface and the row's spacing on both
// sides of the spacer between them. Never below 0.
[[nodiscard]] double navigationRoom(const Controls &controls, double actionsWidth);

} // namespace ReviewLayout
