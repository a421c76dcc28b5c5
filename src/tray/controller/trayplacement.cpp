/*
 * Turns displays, layouts and card sizes into measures and rectangles, keeping no state between
 * calls. The rectangles build on one another: cardFrame places the card in its area, withShadow
 * grows it, and panelFrame cuts that to the display. The panel's top height feeds the notch zone,
 * and the strip's width is worked out before the card is placed.
 */
#include "tray/controller/trayplacement.h"

#include <cmath>

namespace TrayPlacement {

double menuBarHeight(const PlatformDisplay &display)
{
    const double below = display.visibleFrame().minY() - display.frame.minY();
    return below > 0 ? below : 24;
}

NotchZone notchZone(const PlatformDisplay &display)
{
    return NotchZone(display.notchSize, display.frame.width(), menuBarHeight(display));
}

double stripWidth(double h, int tiles, bool othersShown, bool selected, double titleRow)
{
    const double thumb = std::round(std::min(h - 56, 84.0) * 134 / 84);
    // For h = 180 and three tiles without a title row: 142 * 3 - 8 + 77 = 495, then 756 with
    // others and 881 with a selection too. Zero tiles take the room of one.
    double width = std::max((thumb + 8) * std::max(tiles, 1) - 8, titleRow) + 77;
    if (othersShown)
        width += 261;
    if (selected)
        width += 125;
    return width;
}

Rect cardFrame(const TrayLayout &layout, const Rect &area, Size card)
{
    const double w = card.width, h = card.height;
    double x = area.midX() - w / 2;
    double y = area.midY() - h / 2;
    switch (layout.edge) {
    case TrayEdge::left:
    case TrayEdge::right:
        // With no corner given, y stays centred.
        x = layout.edge == TrayEdge::left ? area.minX() + margin : area.maxX() - margin - w;
        if (layout.corner == TrayCorner::top)
            y = area.minY() + margin;
        else if (layout.corner == TrayCorner::bottom)
            y = area.maxY() - margin - h;
        break;
    case TrayEdge::top:
        y = area.minY();
        break;
    case TrayEdge::bottom:
        y = area.maxY() - margin - h;
        break;
    }
    return Rect(x, y, w, h);
}

Rect withShadow(const Rect &card)
{
    const Insets i = shadowInsets;
    return Rect(card.minX() - i.left, card.minY() - i.top, card.width() + i.left + i.right,
                card.height() + i.top + i.bottom);
}

Rect panelFrame(const Rect &display, const Rect &cardWithShadow)
{
    const Rect shown = cardWithShadow.intersected(display);
    return shown.isNull() ? cardWithShadow : shown;
}

} // namespace TrayPlacement
