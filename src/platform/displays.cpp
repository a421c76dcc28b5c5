#include "platform/displays.h"

std::optional<Display> Displays::display(std::uint32_t id) const
{
    for (const Display &d : displays()) {
        if (d.id == id)
            return d;
    }
    return std::nullopt;
}

std::optional<Display> Displays::mainDisplay() const
{
    const QList<Display> all = displays();
    for (const Display &d : all) {
        if (d.isMain)
            return d;
    }
    if (all.isEmpty())
        return std::nullopt;
    return all.first();
}

std::optional<Display> Displays::displayAt(Point global) const
{
    for (const Display &d : displays()) {
        if (d.frame.contains(global))
            return d;
    }
    return std::nullopt;
}
