/*
 * Looks displays up by id, main flag or position, scanning the list that displays() returns at
 * each call.
 */
#include "platform/displays.h"

std::optional<PlatformDisplay> Displays::display(std::uint32_t id) const
{
    for (const PlatformDisplay &d : displays()) {
        if (d.id == id)
            return d;
    }
    return std::nullopt;
}

std::optional<PlatformDisplay> Displays::mainDisplay() const
{
    const QList<PlatformDisplay> all = displays();
    for (const PlatformDisplay &d : all) {
        if (d.isMain)
            return d;
    }
    // With no display marked as main, the first one stands in; only an empty list gives none.
    if (all.isEmpty())
        return std::nullopt;
    return all.first();
}

std::optional<PlatformDisplay> Displays::displayAt(Point global) const
{
    for (const PlatformDisplay &d : displays()) {
        if (d.frame.contains(global))
            return d;
    }
    return std::nullopt;
}
