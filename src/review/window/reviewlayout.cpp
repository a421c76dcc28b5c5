/*
 * Works out where the review window and its controls go, as plain arithmetic without widgets or
 * stored state. controls() first takes the content area left beside the tray, then places
 * everything inside it, mirrored by the side the tray is held on. navigationRoom() reads that
 * result, so it comes after controls() and needs the actions' measured width.
 */
#include "review/window/reviewlayout.h"

#include <algorithm>
#include <cmath>

namespace ReviewLayout {

Rect reviewFrame(const TrayScreen &screen)
{
    const Rect frame = screen.display.frame;
    const double top = screen.visibleFrame.minY();
    return Rect{frame.minX(), top, frame.width(), std::max(0.0, frame.maxY() - top)};
}

double trayInset(bool layoutEdgeIsHorizontal, double cardExtent)
{
    return layoutEdgeIsHorizontal ? 312.0 : cardExtent + 24.0;
}

Rect contentArea(Size window, TrayEdge holdEdge, bool layoutEdgeIsHorizontal, double cardExtent)
{
    // A window narrower than the inset gives up all its width: 300 with an inset of 312 leaves 0,
    // and x stays inside the window.
    const double inset = std::min(trayInset(layoutEdgeIsHorizontal, cardExtent), window.width);
    const double width = std::max(0.0, window.width - inset);
    const double x = holdEdge == TrayEdge::left ? inset : 0.0;
    return Rect{x, 0, width, window.height};
}

Controls controls(const Inputs &in)
{
    using C = Controls;
    Controls out;
    out.content = contentArea(in.window, in.holdEdge, in.layoutEdgeIsHorizontal, in.cardExtent);
    const Rect &area = out.content;
    // Only the rows the desktop's panels leave uncovered hold controls.
    const double h = std::max(0.0, area.height() - std::max(0.0, in.coveredBelow));
    const double top = area.minY();
    // The far side is the left edge unless the tray is held on the left.
    const bool farLeft = in.holdEdge != TrayEdge::left;

    const double centred = (h - in.barHeight) * 0.5 - C::columnTop;
    // std::max would let a NaN through. With 800 free rows and a bar of 400, `centred` is 200 - 64
    // = 136.
    out.barTop = std::isnan(centred) ? 0 : std::max(centred, 0.0);
    // 470 rows and a bar of 400 give -10: the bar then spans 54 to 454, 16 above the end.
    const double lowest = h - C::edgeMargin - std::max(in.barHeight, 0.0) - C::columnTop;
    if (out.barTop > lowest)
        out.barTop = std::max(lowest, C::rowTop - C::columnTop);
    const double barX = farLeft ? area.minX() + C::edgeMargin : area.maxX() - C::edgeMargin - C::barWidth;
    out.toolBar = Rect{barX, top + C::columnTop + out.barTop, C::barWidth, std::max(in.barHeight, 0.0)};
    const double inspectorX = farLeft ? barX + C::barWidth + C::columnSpacing
                                      : barX - C::columnSpacing - C::inspectorWidth;
    out.inspectorOrigin = Point{inspectorX, top + C::columnTop};
    out.inspectorMaxHeight = std::max(h - C::columnTop - C::rowTop, 80.0);
    out.inspectorHiddenShift = farLeft ? -C::inspectorHiddenOffset : C::inspectorHiddenOffset;

    out.navigationStartsAtEdge = farLeft;
    // 76 is 16 + 48 + 12, where the inspector starts; the toast's 288 adds its width of 212.
    out.navigationEdge = farLeft ? area.minX() + C::rowFarPadding : area.maxX() - C::rowFarPadding;
    out.actionsEndAtEdge = farLeft;
    out.actionsEdge = farLeft ? area.maxX() : area.minX();

    const double toastFrom = farLeft ? area.minX() + C::toastFarPadding : area.minX();
    const double toastTo = farLeft ? area.maxX() : area.maxX() - C::toastFarPadding;
    out.toastCentreX = (toastFrom + toastTo) / 2;
    return out;
}

double navigationRoom(const Controls &controls, double actionsWidth)
{
    // The two edges swap sides with the tray, hence the absolute value. 1124 between them and
    // actions of 300 leave 800.
    const double row = std::abs(controls.actionsEdge - controls.navigationEdge);
    return std::max(row - actionsWidth - 2 * Controls::rowSpacing, 0.0);
}

} // namespace ReviewLayout
