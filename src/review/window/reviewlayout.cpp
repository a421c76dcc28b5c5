#include "review/window/reviewlayout.h"

#include <algorithm>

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
    const double inset = std::min(trayInset(layoutEdgeIsHorizontal, cardExtent), window.width);
    const double width = std::max(0.0, window.width - inset);
    const double x = holdEdge == TrayEdge::left ? inset : 0.0;
    return Rect{x, 0, width, window.height};
}

} // namespace ReviewLayout
